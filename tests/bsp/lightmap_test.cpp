/*
 * Pins down the arithmetic of lightmap brightening with sample pixels, a sweep of dark ones, and a
 * comparison of the byte version with the texel version over all colours. A pixel that would pass
 * 255 is scaled back as a whole, so its channels keep their ratio, and fractions are dropped.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bsp/bsp_level.h"
#include "bsp/lightmap.h"

namespace {

TEST(BrightenLightmapTest, ScalesBySevenAndKeepsTheHueOfPixelsThatWouldSaturate) {
    // Each row holds r, g, b before and after. 100, 50, 25 times 7 is 700, 350, 175; bringing 700
    // down to 255 leaves 127.5 and 63.75, stored as 127 and 63.
    const uint8_t cases[][6] = {
        {10, 20, 30, 70, 140, 210}, {1, 2, 3, 7, 14, 21},        {100, 50, 25, 255, 127, 63},
        {200, 100, 0, 255, 127, 0}, {37, 37, 37, 254, 254, 254}, {255, 255, 255, 255, 255, 255},
        {0, 0, 0, 0, 0, 0},         {36, 36, 36, 252, 252, 252}, {0, 0, 255, 0, 0, 255},
    };
    std::vector<uint8_t> pixels;
    for (const auto& c : cases)
        pixels.insert(pixels.end(), c, c + 3);
    BrightenLightmap(pixels.data(), static_cast<int>(pixels.size()), 7.0f);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const uint8_t* out = &pixels[i * 3];
        EXPECT_EQ(out[0], cases[i][3]) << "pixel " << i;
        EXPECT_EQ(out[1], cases[i][4]) << "pixel " << i;
        EXPECT_EQ(out[2], cases[i][5]) << "pixel " << i;
    }
}

TEST(BrightenLightmapTest, EveryDarkPixelBecomesExactlySevenTimesItself) {
    // 36 is the last value whose sevenfold fits a byte (252; 37 would give 259), so no pixel here
    // is scaled back.
    for (int r = 0; r <= 36; ++r) {
        for (int g = 0; g <= 36; ++g) {
            uint8_t pixel[3] = {uint8_t(r), uint8_t(g), uint8_t(36 - g)};
            BrightenLightmap(pixel, 3, 7.0f);
            ASSERT_EQ(pixel[0], 7 * r);
            ASSERT_EQ(pixel[1], 7 * g);
            ASSERT_EQ(pixel[2], 7 * (36 - g));
        }
    }
}

TEST(BrightenLightmapTest, ATrailingPartialPixelIsLeftAlone) {
    uint8_t bytes[5] = {1, 2, 3, 4, 5};
    BrightenLightmap(bytes, 5, 7.0f);
    EXPECT_EQ(bytes[2], 21);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(bytes[4], 5);
}

// Every one of the 2^24 pixels, one row of 256 blues at a time, as r, g, b bytes and as texels.
TEST(BrightenLightmapTest, TheTableGivesTheSameBytesForEveryPixel) {
    std::vector<uint8_t> rgb(256 * 3), texels(256 * 4);
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                rgb[b * 3 + 0] = uint8_t(r), rgb[b * 3 + 1] = uint8_t(g), rgb[b * 3 + 2] = uint8_t(b);
                // Texels lie blue first. Their alpha starts at 0, so the 255 expected below must
                // come from the call itself.
                texels[b * 4 + 0] = uint8_t(b), texels[b * 4 + 1] = uint8_t(g), texels[b * 4 + 2] = uint8_t(r);
                texels[b * 4 + 3] = 0;
            }
            // This call takes a count of bytes (768), the next a count of texels (256) and no
            // factor: its results must match kLightmapBrightness.
            BrightenLightmap(rgb.data(), int(rgb.size()), kLightmapBrightness);
            BrightenLightmapTexels(texels.data(), 256);
            for (int b = 0; b < 256; ++b) {
                const uint8_t expected[4] = {rgb[b * 3 + 2], rgb[b * 3 + 1], rgb[b * 3 + 0], 255};
                ASSERT_EQ(std::memcmp(&texels[b * 4], expected, 4), 0) << "r " << r << ", g " << g << ", b " << b;
            }
        }
    }
}

}  // namespace
