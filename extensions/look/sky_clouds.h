// The game's cloud layers: a sky shader's stages drawn on a dome over the eye at the shader's cloud
// height, on the parts of the box its faces cover, except the bottom side.
#pragma once

#include <array>

#include "extensions/look/sky_box.h"

// The game's earth: a sphere of this radius under the eye; the clouds are its shell at radius +
// height.
const float kSkyEarthRadius = 4096.0f;

// Texture coordinates of the cloud layer at each grid point of each side, as the game computes them
// once per sky shader: the ray from the eye through the point of a box of half size 1024 / 1.75
// meets the shell; s and t are the arc cosines of the unit vector from the earth's centre to that
// point along x and y. Where a ray misses the shell (a negative height), it is taken to graze it.
class CloudTexCoords {
public:
    explicit CloudTexCoords(float cloudHeight);      // as read; EffectiveCloudHeight applies
    const float* At(int side, int s, int t) const {  // s, t grid indices 0..kSkyGrid
        return coords_[side][t][s];
    }
    float height() const { return height_; }

private:
    float height_;
    float coords_[kSkySides][kSkyGrid + 1][kSkyGrid + 1][2];
};

// The cloud coordinates of one direction from the eye (any length), for tests and probes.
void CloudTexCoordOf(const D3DXVECTOR3& direction, float height, float out[2]);

// The dome's mesh for one sky shader: for each side but the bottom that the coverage reaches, its
// covered cells on the box of half size `boxSize`, with the cloud coordinates. Drawn once per stage.
void AppendCloudLayer(const SkyCoverage& coverage, const CloudTexCoords& coords, float boxSize, SkyMesh& mesh);

// What one sky shader draws this frame, relative to the eye: each side's part of the far box (for
// its image, SkySideImage) and the cloud layer that each of its stages is drawn on.
struct SkyFrame {
    SkyMesh box[kSkySides];
    SkyMesh clouds;
};

// From the coverage of the shader's faces seen this frame and the far plane: the box when `drawBox`
// (its first image was found), the clouds when `clouds` is given (the shader has stages).
void BuildSkyFrame(const SkyCoverage& coverage, bool drawBox, const CloudTexCoords* clouds, float zFar,
                   SkyFrame& frame);
