// The game's light in a window: with no hardware gamma it shifts lightmaps and vertex colours left by
// its overbright bits (2), and a colour that passes 255 is scaled down whole, keeping its hue, in
// integers.
#pragma once

#include <cstdint>

const int kGameLightShift = 2;

// One colour's three channels, in place.
void GameLightColor(uint8_t* rgb);

// `count` colours `stride` bytes apart (3 for a lightmap's rgb, 4 for vertex colours, whose alpha
// stays).
void GameLightColors(uint8_t* colors, int count, int stride);
