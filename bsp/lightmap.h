// Brightening lightmaps, the same way whether they come from the level's lump or from image files
// beside it.
#pragma once

#include <cstdint>

const float kLightmapBrightness = 7.0f;

// Each r, g, b pixel of `length` bytes times factor, a pixel that would pass 255 scaled down whole.
void BrightenLightmap(uint8_t* rgb, int length, float factor);

// BrightenLightmap by kLightmapBrightness, byte for byte, on `count` lightmap texels in place (blue,
// green, red, then a byte written as 255), through a table BrightenLightmap made: the scale that
// keeps a pixel's hue depends on its brightest channel alone. For images of many pixels.
void BrightenLightmapTexels(uint8_t* texels, int count);
