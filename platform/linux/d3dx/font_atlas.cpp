/*
 * Packs glyph boxes into one 8-bit image, on horizontal shelves that each fill from left to right.
 * Place finds or opens a shelf and calls Grow until the box fits or the size limit is reached;
 * Write then copies the coverage to the position Place returned. Positions stay valid while the
 * image grows, and only Clear gives them up.
 */
#include "platform/linux/d3dx/font_atlas.h"

#include <algorithm>
#include <cstring>

namespace platform::d3dx {

// A free texel row and column around each glyph keep filtering from bleeding neighbours in.
constexpr int kPadding = 1;

CoverageAtlas::CoverageAtlas(int width, int height, int maxSide)
    : width_(width), height_(height), maxSide_(maxSide), pixels_(size_t(width) * size_t(height), 0) {}

bool CoverageAtlas::Place(int width, int height, int* x, int* y) {
    const int w = width + kPadding, h = height + kPadding;
    // Past this test the loop must end: each failed round either enlarges the image or finds it at
    // its limit.
    if (w > maxSide_ || h > maxSide_) return false;
    for (;;) {
        // The lowest shelf that holds the box without wasting more than a third of its height.
        Shelf* best = nullptr;
        for (Shelf& s : shelves_) {
            // A box 20 high, padding included, may use shelves 20 to 30 high; 31 is refused
            // because 62 exceeds 60.
            if (s.height >= h && s.height * 2 <= h * 3 && s.nextX + w <= width_ && (!best || s.height < best->height)) {
                best = &s;
            }
        }
        if (!best) {
            const int top = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height;
            if (top + h <= height_ && w <= width_) {
                shelves_.push_back(Shelf{top, h, 0});
                best = &shelves_.back();
            }
        }
        if (best) {
            *x = best->nextX;
            *y = best->y;
            best->nextX += w;
            return true;
        }
        if (!Grow()) return false;
    }
}

bool CoverageAtlas::Grow() {
    if (width_ >= maxSide_ && height_ >= maxSide_) return false;
    // Sides double in turn: 256 x 256 becomes 512 x 256, then 512 x 512.
    if (height_ < width_ || width_ >= maxSide_) {
        height_ = std::min(height_ * 2, maxSide_);
        // Rows keep their length, so the old texels stay where they are; a new width changes every
        // row's offset and needs the copy below.
        pixels_.resize(size_t(width_) * size_t(height_), 0);
    } else {
        const int newWidth = std::min(width_ * 2, maxSide_);
        std::vector<uint8_t> wider(size_t(newWidth) * size_t(height_), 0);
        for (int row = 0; row < height_; ++row) {
            std::memcpy(&wider[size_t(row) * size_t(newWidth)], &pixels_[size_t(row) * size_t(width_)], size_t(width_));
        }
        pixels_.swap(wider);
        width_ = newWidth;
    }
    ++version_;
    return true;
}

void CoverageAtlas::Write(int x, int y, const uint8_t* rows, int pitch, int width, int height) {
    for (int row = 0; row < height; ++row) {
        std::memcpy(&pixels_[size_t(y + row) * size_t(width_) + size_t(x)], rows + ptrdiff_t(row) * pitch,
                    size_t(width));
    }
    ++version_;
}

void CoverageAtlas::Clear() {
    shelves_.clear();
    std::fill(pixels_.begin(), pixels_.end(), 0);
    ++version_;
}

}  // namespace platform::d3dx
