// Lightmaps made into textures, the same way whether they come from the level's lump or from image
// files beside it.
#pragma once

#include <cstdint>

#include "platform/d3dx9_api.h"

const float kLightmapBrightness = 7.0f;

// BrightenLightmap by kLightmapBrightness, byte for byte, on `count` lightmap texels in place (blue,
// green, red, then a byte written as 255), through a table BrightenLightmap made: the scale that
// keeps a pixel's hue depends on its brightest channel alone. For images of many pixels.
void BrightenLightmapTexels(uint8_t* texels, int count);

// A lightmap texture of width x height from r, g, b bytes (top row first, already brightened): full
// mip chain, X8R8G8B8, managed, top level locked once and filled, the rest filtered from it. A texture
// the device can't make, or makes at another size, leaves *texture null.
void UploadLightmap(IDirect3DDevice9* device, const uint8_t* rgb, int width, int height, IDirect3DTexture9** texture);
