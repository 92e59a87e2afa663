// Lightmaps packed into a few large images, so an exported level needs one light image per page
// rather than one per lightmap. Each lightmap sits in a cell with a border of its own edge texels
// repeated, so a filtered lookup near its edge never reaches a neighbour.
#pragma once

#include <cstdint>
#include <vector>

// Texels repeated around each lightmap.
const int kAtlasPadding = 2;
// Largest side of an atlas page; more lightmaps go onto further pages.
const int kMaxAtlasSide = 4096;

struct AtlasPlacement {
    int page = -1;  // -1: did not fit (larger than a page)
    int x = 0;      // top-left texel of the lightmap itself, inside its padding
    int y = 0;
};

struct AtlasLayout {
    std::vector<AtlasPlacement> placements;  // one per size given, in their order
    std::vector<int> pageWidths;
    std::vector<int> pageHeights;
};

struct AtlasSize {
    int width;
    int height;
};

// Shelf packing, tallest first. Each page is the smallest power-of-two square (or, last, half of
// one) up to maxSide that holds what is left; a size that cannot fit in maxSide even alone gets page -1.
AtlasLayout PackAtlas(const std::vector<AtlasSize>& sizes, int padding = kAtlasPadding, int maxSide = kMaxAtlasSide);

// One lightmap's texels: width x height RGBA bytes, top row first.
struct LightmapImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The pages of the layout with every placed image copied in and its padding filled from its edges;
// texels outside any cell are black.
std::vector<LightmapImage> ComposeAtlas(const AtlasLayout& layout, const std::vector<LightmapImage>& images,
                                        int padding = kAtlasPadding);

// A coordinate of a width x height lightmap placed at `place` (0..1 across it) in its page's 0..1.
void AtlasCoordinate(const AtlasPlacement& place, int width, int height, int pageWidth, int pageHeight,
                     const float in[2], float out[2]);
