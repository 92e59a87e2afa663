// How the game puts fog on a shader's surfaces: an extra pass over the surface for opaque shaders
// (depth equal) and for fog shaders' own surfaces, and blended stages faded by the density instead,
// where their blend lets a colour fade to nothing.
#pragma once

#include <cstdint>

#include "platform/d3d9_api.h"

enum class FogFade {
    kNone,   // the stage is drawn unfaded (opaque stages; blends the game cannot fade correctly)
    kRgb,    // add (one, one) and (zero, one minus source colour): colour times 1 - density
    kAlpha,  // blend (source alpha, one minus source alpha): alpha times 1 - density
    kRgba,   // premultiplied (one, one minus source alpha): all four
};

// A stage's fade from its blend factors (D3DBLEND numbers, 0 when the stage does not blend) and
// whether the shader's first stage blends: the game fades only stages of shaders whose first stage
// blends.
FogFade FogFadeOfStage(uint32_t source, uint32_t destination, bool firstStageBlends);

enum class FogPass {
    kNone,
    kEqual,      // shaders sorted opaque or before: over the drawn surface, depth test equal
    kLessEqual,  // the fog shader's own surfaces (surfaceparm fog): depth test less or equal
};

// The game's opaque sort is 3; portals 1 and the sky 2 come before it.
const float kSortOpaque = 3.0f;

FogPass FogPassOfShader(float sort, bool surfaceparmFog);

// The stage's colour faded by a density (0..1), in place, as the game fades its vertex colours.
void FadeByFog(FogFade fade, float density, uint8_t rgba[4]);
