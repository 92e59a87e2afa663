#include "bsp/lightmap.h"

// Brightens each r, g, b pixel by the factor; a pixel that would pass full intensity is scaled down as
// a whole so its brightest channel lands at 255 and its hue is kept. The arithmetic is 32-bit float
// throughout, step by step, so results are the same on every compiler.
void BrightenLightmap(uint8_t* rgb, int length, float factor) {
    const float inverse255 = 1.0f / 255.0f;
    const int pixelCount = length / 3;
    for (int p = 0; p < pixelCount; ++p) {
        uint8_t* pixel = rgb + p * 3;
        float scaled[3];
        for (int c = 0; c < 3; ++c) {
            float product = static_cast<float>(pixel[c]) * factor;
            scaled[c] = product * inverse255;
        }
        float scale = 1.0f;
        for (int c = 0; c < 3; ++c) {
            if (scaled[c] > 1.0f) {
                float inverse = 1.0f / scaled[c];
                if (inverse < scale) scale = inverse;
            }
        }
        const float toByte = scale * 255.0f;
        for (int c = 0; c < 3; ++c) {
            pixel[c] = static_cast<uint8_t>(static_cast<int>(scaled[c] * toByte));
        }
    }
}

namespace {

// out[m][c]: channel c of a pixel whose brightest channel is m, brightened.
struct BrightnessTable {
    uint8_t out[256][256];

    BrightnessTable() {
        uint8_t pixels[256 * 3];
        for (int m = 0; m < 256; ++m) {
            for (int c = 0; c <= m; ++c) {
                pixels[c * 3 + 0] = static_cast<uint8_t>(c);
                pixels[c * 3 + 1] = static_cast<uint8_t>(m);
                pixels[c * 3 + 2] = static_cast<uint8_t>(m);
            }
            BrightenLightmap(pixels, (m + 1) * 3, kLightmapBrightness);
            for (int c = 0; c <= m; ++c)
                out[m][c] = pixels[c * 3];
        }
    }
};

const BrightnessTable& Brightness() {
    static const BrightnessTable table;
    return table;
}

// The three colour bytes of one pixel, in any order: the brightest alone sets the scale.
inline void BrightenPixel(const BrightnessTable& table, uint8_t* a, uint8_t* b, uint8_t* c) {
    uint8_t brightest = *a > *b ? *a : *b;
    if (*c > brightest) brightest = *c;
    const uint8_t* row = table.out[brightest];
    *a = row[*a];
    *b = row[*b];
    *c = row[*c];
}

}  // namespace

void BrightenLightmapTexels(uint8_t* texels, int count) {
    const BrightnessTable& table = Brightness();
    for (int t = 0; t < count; ++t) {
        uint8_t* texel = texels + t * 4;
        BrightenPixel(table, texel, texel + 1, texel + 2);
        texel[3] = 255;
    }
}
