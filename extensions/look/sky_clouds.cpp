/*
 * Builds the cloud dome of a sky shader and gathers the sky meshes of a frame. CloudTexCoords
 * works out the coordinates of each grid point once, through CloudTexCoordOf; they depend on
 * direction and cloud height, not on the far plane. BuildSkyFrame sizes one box from zFar, adds
 * the covered box sides and has AppendCloudLayer put the stored coordinates on a box of that same
 * size.
 */
#include "extensions/look/sky_clouds.h"

#include <algorithm>
#include <cmath>

namespace {

// The box the game had when it computed the coordinates: its zFar stood at 1024 then.
const float kCloudBoxSize = 1024.0f / 1.75f;
const int kBottomSide = 5;

}  // namespace

void CloudTexCoordOf(const D3DXVECTOR3& direction, float height, float out[2]) {
    const double r = kSkyEarthRadius, h = height;
    const double x = direction.x, y = direction.y, z = direction.z;
    const double lengthSquared = x * x + y * y + z * z;
    // Both outputs start at pi/2, the value straight overhead, so the early returns for a zero,
    // NaN or infinite direction still leave usable numbers.
    out[0] = out[1] = static_cast<float>(std::acos(0.0));
    if (!(lengthSquared > 0.0) || !std::isfinite(lengthSquared)) return;
    // |p d + (0, 0, r)| = r + h, the far root.
    const double radicand = z * z * r * r + lengthSquared * (2.0 * r * h + h * h);
    // With d = (1, 0, 0) and h = 512 the radicand is 4456448 and p about 2111; the point is (2111,
    // 0, 4096), 4608 from the centre, and s = acos(0.458), about 1.095.
    const double p = (-z * r + std::sqrt(std::max(radicand, 0.0))) / lengthSquared;
    const double vx = p * x, vy = p * y, vz = p * z + r;
    const double length = std::sqrt(vx * vx + vy * vy + vz * vz);
    if (!(length > 0.0)) return;
    // Rounding can push the quotient just past 1, where acos would give NaN.
    out[0] = static_cast<float>(std::acos(std::clamp(vx / length, -1.0, 1.0)));
    out[1] = static_cast<float>(std::acos(std::clamp(vy / length, -1.0, 1.0)));
}

CloudTexCoords::CloudTexCoords(float cloudHeight) : height_(EffectiveCloudHeight(cloudHeight)) {
    for (int side = 0; side < kSkySides; ++side) {
        for (int t = 0; t <= kSkyGrid; ++t) {
            for (int s = 0; s <= kSkyGrid; ++s) {
                const D3DXVECTOR3 direction =
                    SkyBoxPoint(side, static_cast<float>(s - kSkyHalfGrid) / kSkyHalfGrid,
                                static_cast<float>(t - kSkyHalfGrid) / kSkyHalfGrid, kCloudBoxSize);
                CloudTexCoordOf(direction, height_, coords_[side][t][s]);
            }
        }
    }
}

void AppendCloudLayer(const SkyCoverage& coverage, const CloudTexCoords& coords, float boxSize, SkyMesh& mesh) {
    for (int side = 0; side < kSkySides; ++side) {
        if (side == kBottomSide) continue;  // the game draws no clouds beneath the eye
        const SkySideRange range = coverage.Range(side);
        if (!range.covered) continue;
        const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
        const int width = range.sMax - range.sMin + 1;
        for (int t = range.tMin; t <= range.tMax; ++t) {
            for (int s = range.sMin; s <= range.sMax; ++s) {
                const D3DXVECTOR3 p = SkyBoxPoint(side, static_cast<float>(s) / kSkyHalfGrid,
                                                  static_cast<float>(t) / kSkyHalfGrid, boxSize);
                const float* st = coords.At(side, s + kSkyHalfGrid, t + kSkyHalfGrid);
                mesh.vertices.push_back(SkyVertex{{p.x, p.y, p.z}, {st[0], st[1]}});
            }
        }
        for (int t = 0; t < range.tMax - range.tMin; ++t) {
            for (int s = 0; s < width - 1; ++s) {
                // Indices count from first because the sides share one mesh. With 3 points a row
                // and first = 0, the first cell gives the triangles 0, 3, 1 and 3, 4, 1.
                const uint32_t a = first + t * width + s;
                const uint32_t below = a + width;
                for (uint32_t index : {a, below, a + 1, below, below + 1, a + 1})
                    mesh.indices.push_back(index);
            }
        }
    }
}

void BuildSkyFrame(const SkyCoverage& coverage, bool drawBox, const CloudTexCoords* clouds, float zFar,
                   SkyFrame& frame) {
    const float boxSize = SkyBoxSize(zFar);
    for (int side = 0; side < kSkySides; ++side) {
        // Cleared even when nothing is appended, or a reused frame would keep its earlier
        // geometry.
        frame.box[side].vertices.clear();
        frame.box[side].indices.clear();
        if (drawBox) AppendSkyBoxSide(side, coverage.Range(side), boxSize, frame.box[side]);
    }
    frame.clouds.vertices.clear();
    frame.clouds.indices.clear();
    if (clouds != nullptr) AppendCloudLayer(coverage, *clouds, boxSize, frame.clouds);
}
