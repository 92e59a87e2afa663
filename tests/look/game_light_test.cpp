// The game's light: channels shifted left by 2, a colour past 255 scaled down whole in integers.
#include <gtest/gtest.h>

#include <cstdint>

#include "extensions/look/game_light.h"

namespace {

TEST(GameLight, ShiftsByTwoAndKeepsTheHueInIntegers) {
    struct Case {
        uint8_t in[3];
        uint8_t out[3];
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},          {{32, 16, 63}, {128, 64, 252}},
        {{64, 0, 0}, {255, 0, 0}},        // 256 scaled by 255/256
        {{255, 128, 1}, {255, 128, 1}},   // 1020, 512, 4: each times 255, over 1020
        {{100, 80, 10}, {255, 204, 25}},  // 400, 320, 40 over 400: 255, 204, 25 (truncated)
    };
    for (const Case& c : cases) {
        uint8_t rgb[3] = {c.in[0], c.in[1], c.in[2]};
        GameLightColor(rgb);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rgb[i], c.out[i]) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
    }
    // Vertex colours: four bytes apart, alpha left as it is.
    uint8_t colors[8] = {10, 20, 30, 77, 70, 0, 0, 5};
    GameLightColors(colors, 2, 4);
    const uint8_t want[8] = {40, 80, 120, 77, 255, 0, 0, 5};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(colors[i], want[i]) << i;
}

}  // namespace
