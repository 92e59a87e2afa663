// The game's fog density: from the depth along the view axis (not the distance to the eye), through
// its square-root table, opaque at the shader's distanceToOpaque, cut at the fog's visible plane while
// the eye is outside it. As texture coordinates of the game's 256 x 32 fog image for the fog pass, and
// as a value for the blended stages it fades.
#pragma once

#include <cstdint>
#include <vector>

#include "extensions/look/fog_lumps.h"
#include "platform/d3dx9_api.h"

// `fogParms ( r g b ) distanceToOpaque` as the script gives it.
struct FogParms {
    float color[3] = {0, 0, 0};
    float distanceToOpaque = 0;
};

const int kFogTableSize = 256;
const int kFogImageWidth = 256;  // s: distance
const int kFogImageHeight = 32;  // t: how much of the way lies in the fog

// sqrt(i / 255), the game's table.
float FogTableEntry(int index);

// 1 / (8 x distanceToOpaque), distanceToOpaque taken as 1 when below 1 (or not a number).
float FogTexScale(const FogParms& parms);

// The game's density of a fog coordinate pair: 0 before the first 1/512 of s and below t = 1/32;
// s cut by the part of the way in the fog while t is below 31/32; then table[min(8 s, 1) x 255].
float FogFactor(float s, float t);

// The fog's colour for the fog pass, times the game's identity light (1 in a window), opaque.
D3DCOLOR FogColor(const FogParms& parms, float identityLight);

// The fog image: white, alpha 255 x FogFactor at each texel's centre; row by row, A8R8G8B8. Sampled
// linear, clamped at the edges.
std::vector<D3DCOLOR> FogImage();

// What one fogged surface needs, set up once a frame from the view's eye and axis.
struct FogSetup {
    float distance[4];  // s = distance . p + distance[3]
    float depth[4];     // t before the cut = depth . p + depth[3]: positive inside the visible plane
    float eyeDepth;     // t of the eye
    bool eyeOutside;    // the eye is on the open side of the visible plane
};

FogSetup MakeFogSetup(const FogVolume& volume, const FogParms& parms, const D3DXVECTOR3& eye,
                      const D3DXVECTOR3& forward);

// The game's fog coordinates of a point (RB_CalcFogTexCoords).
void FogTexCoord(const FogSetup& setup, const D3DXVECTOR3& point, float st[2]);

// The density at a point: FogFactor of its coordinates.
float FogDensity(const FogSetup& setup, const D3DXVECTOR3& point);
