// Small image files written by the tests themselves: TGA by hand, JPEG through TurboJPEG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3dx_test {

// An image as texels 0xAARRGGBB, top row first.
struct Picture {
    int width, height;
    std::vector<uint32_t> texels;
    uint32_t At(int x, int y) const { return texels[size_t(y) * width + x]; }
};

// Quadrants: red top left, green top right, blue bottom left, white bottom right; alpha varies
// by quadrant (255, 192, 128, 64).
Picture Quadrants(int width, int height);

enum class TgaOrigin { BottomLeft, TopLeft, BottomRight };

struct TgaOptions {
    int imageType = 2;  // 1, 2, 3, 9, 10, 11
    int bits = 24;      // pixel bits (8 for grey and colour-mapped)
    int paletteBits = 24;
    TgaOrigin origin = TgaOrigin::BottomLeft;
    int alphaBits = -1;  // -1: 8 for 32-bit pixels, 0 otherwise
};

// For colour-mapped types the picture must hold at most 256 colours.
std::vector<uint8_t> EncodeTga(const Picture& picture, const TgaOptions& options);

std::vector<uint8_t> EncodeJpeg(const Picture& picture, bool progressive, int quality = 95);

}  // namespace d3dx_test
