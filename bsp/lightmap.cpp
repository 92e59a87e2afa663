#include "bsp/bsp_level.h"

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
