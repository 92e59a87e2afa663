// A file image made into texture levels: stretched to power-of-two sides, then a full mip chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::d3dx {

struct TextureLevel {
    size_t offset;  // in texels, into TextureLevels::texels
    int width;
    int height;
};

// Large texel buffers come straight from the kernel and go back to it when freed, rather than into
// the allocator cache of the worker thread that decoded them, where they would stay resident.
struct TexelRelease {
    size_t mappedBytes = 0;  // 0: from new[]
    void operator()(uint32_t* texels) const;
};
using TexelBuffer = std::unique_ptr<uint32_t[], TexelRelease>;
TexelBuffer AllocateTexels(size_t count);

// Every level's texels, level 0 first, each tightly packed (width texels a row). The buffer is
// left uninitialised by LayOutLevels: decoding writes every texel, and a cleared buffer would touch
// each fresh page twice.
struct TextureLevels {
    std::vector<TextureLevel> levels;
    TexelBuffer texels;
    size_t texelCount = 0;
    const uint32_t* Level(size_t i) const { return texels.get() + levels[i].offset; }
    uint32_t* Level(size_t i) { return texels.get() + levels[i].offset; }
};

unsigned RoundUpToPowerOfTwo(unsigned value);

// log2 of the longer side, plus one: 128x64 has 8 levels, down to 1x1.
int FullMipLevelCount(int width, int height);

// Sizes the levels for a texture of (width, height) with levelCount levels and allocates them.
void LayOutLevels(int width, int height, int levelCount, TextureLevels* out);

// Bilinear stretch of a whole image onto a larger (or equal) destination, texel centres aligned.
void StretchBilinear(const uint32_t* src, int srcWidth, int srcHeight, uint32_t* dst, int dstWidth, int dstHeight);

// Fills levels 1.. from level 0, each the 2x2 box mean of the one above (2x1 once a side is 1).
void GenerateMips(TextureLevels* levels);

}  // namespace platform::d3dx
