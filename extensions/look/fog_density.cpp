/*
 * Turns a point's depth along the view axis into a fog density. MakeFogSetup builds two plane
 * equations from the view and the volume, FogTexCoord evaluates them at a point and folds the
 * plane cut into t, and FogFactor maps the pair to a density. FogImage bakes FogFactor into
 * texels, so the image and FogDensity share one formula and differ only by the image's sampling
 * and rounding.
 */
#include "extensions/look/fog_density.h"

#include <algorithm>
#include <cmath>

namespace {

uint32_t ColorByte(float value) {
    // Written as a negated test so that a NaN also gives 0 and does not reach the integer cast.
    if (!(value > 0.0f)) return 0;
    return static_cast<uint32_t>(std::min(value, 1.0f) * 255.0f);
}

float Dot3(const float* a, const D3DXVECTOR3& b) { return a[0] * b.x + a[1] * b.y + a[2] * b.z; }

}  // namespace

float FogTableEntry(int index) {
    const int i = std::clamp(index, 0, kFogTableSize - 1);
    const float x = static_cast<float>(i) / (kFogTableSize - 1);
    return static_cast<float>(std::pow(double{x}, 0.5));
}

float FogTexScale(const FogParms& parms) {
    const float d = parms.distanceToOpaque >= 1.0f ? parms.distanceToOpaque : 1.0f;
    // The 8 pairs with the 8 in FogFactor: s gains 1/8 over distanceToOpaque, which is scaled back
    // to 1 there. Change both together.
    return 1.0f / (d * 8.0f);
}

float FogFactor(float s, float t) {
    s -= 1.0f / 512;
    if (!(s >= 0.0f)) return 0.0f;
    if (!(t >= 1.0f / 32)) return 0.0f;
    // With s = 1/16 after the offset and t = 0.5, half the way counts: s becomes 1/32, times 8 is
    // 0.25, entry 63, density about 0.497.
    if (t < 31.0f / 32) s *= (t - 1.0f / 32) / (30.0f / 32);
    if (!(s >= 0.0f)) return 0.0f;  // an infinite distance cut to none of the way
    s = s * 8.0f < 1.0f ? s * 8.0f : 1.0f;
    return FogTableEntry(static_cast<int>(s * (kFogTableSize - 1)));
}

D3DCOLOR FogColor(const FogParms& parms, float identityLight) {
    return 0xFF000000u | ColorByte(parms.color[0] * identityLight) << 16 |
           ColorByte(parms.color[1] * identityLight) << 8 | ColorByte(parms.color[2] * identityLight);
}

std::vector<D3DCOLOR> FogImage() {
    std::vector<D3DCOLOR> image(kFogImageWidth * kFogImageHeight);
    for (int y = 0; y < kFogImageHeight; ++y) {
        for (int x = 0; x < kFogImageWidth; ++x) {
            // Column 0 has its centre at s = 1/512 and row 0 at t = 1/64, so both come out with
            // alpha 0 and clamped sampling before them stays unfogged.
            const float d = FogFactor((x + 0.5f) / kFogImageWidth, (y + 0.5f) / kFogImageHeight);
            image[y * kFogImageWidth + x] = static_cast<D3DCOLOR>(static_cast<uint32_t>(255 * d) << 24) | 0x00FFFFFFu;
        }
    }
    return image;
}

FogSetup MakeFogSetup(const FogVolume& volume, const FogParms& parms, const D3DXVECTOR3& eye,
                      const D3DXVECTOR3& forward) {
    FogSetup setup{};
    const float scale = FogTexScale(parms);
    // Depth along the view axis from the eye, in units of 8 x distanceToOpaque, plus the game's 1/512.
    setup.distance[0] = forward.x * scale;
    setup.distance[1] = forward.y * scale;
    setup.distance[2] = forward.z * scale;
    setup.distance[3] = -(forward.x * eye.x + forward.y * eye.y + forward.z * eye.z) * scale + 1.0f / 512;
    if (volume.hasSurface) {
        for (int k = 0; k < 3; ++k)
            setup.depth[k] = volume.surface[k];
        setup.depth[3] = -volume.surface[3];
        setup.eyeDepth = Dot3(setup.depth, eye) + setup.depth[3];
    } else {
        // The depth row stays zero here, so t is 0 at each point and FogTexCoord takes its uncut
        // 31/32 branch.
        setup.eyeDepth = 1.0f;  // a fog without a surface has the eye always inside
    }
    setup.eyeOutside = setup.eyeDepth < 0.0f;
    return setup;
}

void FogTexCoord(const FogSetup& setup, const D3DXVECTOR3& point, float st[2]) {
    const float s = Dot3(setup.distance, point) + setup.distance[3];
    float t = Dot3(setup.depth, point) + setup.depth[3];
    if (setup.eyeOutside) {
        // The part of the way from the eye that lies past the fog's plane.
        t = t < 1.0f ? 1.0f / 32 : 1.0f / 32 + 30.0f / 32 * t / (t - setup.eyeDepth);
    } else {
        // From inside, a point is either beyond the plane, where 1/32 cuts its density to 0, or
        // fogged over the whole way.
        t = t < 0.0f ? 1.0f / 32 : 31.0f / 32;
    }
    st[0] = s;
    st[1] = t;
}

float FogDensity(const FogSetup& setup, const D3DXVECTOR3& point) {
    float st[2];
    FogTexCoord(setup, point, st);
    return FogFactor(st[0], st[1]);
}
