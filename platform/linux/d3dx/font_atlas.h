// The 8-bit coverage atlas that a font's glyphs are rasterised into once and drawn from every
// frame. Glyphs are packed on shelves; the atlas grows when full, up to a limit, after which it
// is emptied and refilled. Every change bumps the version, so a device uploads it only then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::d3dx {

class CoverageAtlas {
public:
    CoverageAtlas(int width = 256, int height = 256, int maxSide = 4096);

    // Room for a width x height box; false when it cannot fit even at the largest size.
    bool Place(int width, int height, int* x, int* y);
    // Copies coverage rows (pitch bytes apart) into a placed box.
    void Write(int x, int y, const uint8_t* rows, int pitch, int width, int height);
    // Forgets every glyph; their places become free.
    void Clear();

    const uint8_t* pixels() const { return pixels_.data(); }
    int width() const { return width_; }
    int height() const { return height_; }
    uint64_t version() const { return version_; }

private:
    struct Shelf {
        int y;
        int height;
        int nextX;
    };
    bool Grow();

    int width_, height_, maxSide_;
    uint64_t version_ = 1;
    std::vector<uint8_t> pixels_;
    std::vector<Shelf> shelves_;
};

}  // namespace platform::d3dx
