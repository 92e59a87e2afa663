// The CPU half of D3DXCreateTextureFromFileA: file bytes to texture levels, without a device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/linux/d3dx/image_decode.h"
#include "platform/linux/d3dx/image_resample.h"

namespace platform::d3dx {

// The texture a probed image becomes: power-of-two sides that hold the image, a full mip chain.
struct TextureShape {
    int width;
    int height;
    int levelCount;
};
TextureShape ShapeFor(const ImageInfo& info);

// Decodes probed bytes into every level of that shape. Safe on any number of threads at once.
void BuildLevels(const uint8_t* data, size_t size, const ImageInfo& info, TextureLevels* out);

// Frees the buffers BuildLevels keeps between images (once no decode is in flight).
void ReleaseScratchBuffers();

}  // namespace platform::d3dx
