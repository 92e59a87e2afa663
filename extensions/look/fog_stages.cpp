/*
 * Picks from blend factors, the sort and the fog parm whether a surface gets a fog pass or has its
 * stages faded, and scales a single colour by a density.
 */
#include "extensions/look/fog_stages.h"

#include <algorithm>

FogFade FogFadeOfStage(uint32_t source, uint32_t destination, bool firstStageBlends) {
    if (source == 0 || !firstStageBlends) return FogFade::kNone;
    if ((source == D3DBLEND_ONE && destination == D3DBLEND_ONE) ||
        (source == D3DBLEND_ZERO && destination == D3DBLEND_INVSRCCOLOR)) {
        return FogFade::kRgb;
    }
    if (source == D3DBLEND_SRCALPHA && destination == D3DBLEND_INVSRCALPHA) return FogFade::kAlpha;
    if (source == D3DBLEND_ONE && destination == D3DBLEND_INVSRCALPHA) return FogFade::kRgba;
    return FogFade::kNone;
}

FogPass FogPassOfShader(float sort, bool surfaceparmFog) {
    if (sort <= kSortOpaque) return FogPass::kEqual;
    return surfaceparmFog ? FogPass::kLessEqual : FogPass::kNone;
}

void FadeByFog(FogFade fade, float density, uint8_t rgba[4]) {
    if (fade == FogFade::kNone) return;
    // A density below 0 or not a number counts as 0 and one above 1 as 1; a density of 0.25 keeps
    // 0.75 and turns a channel of 200 into 150.
    const float keep = 1.0f - (density >= 0.0f ? std::min(density, 1.0f) : 0.0f);
    const int first = fade == FogFade::kAlpha ? 3 : 0;
    const int last = fade == FogFade::kRgb ? 2 : 3;
    for (int k = first; k <= last; ++k)
        rgba[k] = static_cast<uint8_t>(rgba[k] * keep);
}
