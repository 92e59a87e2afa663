/*
 * Packs rectangles onto as few texels of page as a shelf packer easily finds, then paints images
 * into the places chosen. PackAtlas picks page sizes by trial and PackShelves does one trial at a
 * given size, writing corners straight into the placement list it is handed. ComposeAtlas and
 * AtlasCoordinate then work from the resulting layout. They need the same image order, image sizes
 * and padding that PackAtlas was given, since the layout records none of these.
 */
#include "tools/bsprender/lightmap_atlas.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// One rectangle still to be placed. The item index leads back to the caller's size, because
// sorting and leftovers break the original order.
struct Cell {
    size_t item;
    int width;  // with the padding on both sides
    int height;
};

// Places what fits of `cells` (tallest first) on a width x height page, shelf by shelf; `placed`
// gets each placed cell's top-left corner, the rest are returned.
std::vector<Cell> PackShelves(const std::vector<Cell>& cells, int width, int height, int padding, int page,
                              std::vector<AtlasPlacement>& placements) {
    // Leftovers keep their incoming order, so they are still tallest first when they go on to the
    // next page.
    std::vector<Cell> left;
    int x = 0;
    int y = 0;
    int shelf = 0;
    for (const Cell& cell : cells) {
        // A full shelf is closed and the next starts below its tallest cell. On a 64 wide page, a
        // 40x20 cell followed by a 30x10 one gives 70 > 64, so the second starts at x 0, y 20.
        if (x + cell.width > width) {
            y += shelf;
            x = 0;
            shelf = 0;
        }
        // Only this cell is passed over: the cursor stays put, so a shorter one later in the list
        // may still fit.
        if (cell.width > width || y + cell.height > height) {
            left.push_back(cell);
            continue;
        }
        // The stored corner is inside the border: a cell at (0, 20) with padding 2 is recorded as
        // (2, 22).
        placements[cell.item] = AtlasPlacement{page, x + padding, y + padding};
        x += cell.width;
        shelf = std::max(shelf, cell.height);
    }
    return left;
}

int PowerOfTwoAtLeast(int value) {
    int side = 1;
    while (side < value)
        side *= 2;
    return side;
}

}  // namespace

AtlasLayout PackAtlas(const std::vector<AtlasSize>& sizes, int padding, int maxSide) {
    AtlasLayout layout;
    layout.placements.assign(sizes.size(), AtlasPlacement{});
    std::vector<Cell> cells;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const Cell cell{i, sizes[i].width + 2 * padding, sizes[i].height + 2 * padding};
        // Empty sizes and those too large with their padding keep the default page of -1. The loop
        // below also relies on this filter: each remaining cell fits a full page alone, so every
        // page takes at least one and the loop ends.
        if (sizes[i].width <= 0 || sizes[i].height <= 0 || cell.width > maxSide || cell.height > maxSide) continue;
        cells.push_back(cell);
    }
    // The shelf packer needs this order, since the first cell of a shelf then sets its height.
    // Being stable, the sort gives the same layout for the same input when sizes tie.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return a.height != b.height ? a.height > b.height : a.width > b.width;
    });
    while (!cells.empty()) {
        int widest = 0;
        int area = 0;
        for (const Cell& cell : cells) {
            // Takes in heights too, so a side of at least this value holds any one cell in both
            // directions.
            widest = std::max({widest, cell.width, cell.height});
            area += cell.width * cell.height;
        }
        // The smallest page that takes all that is left, else a full page and the rest on the next.
        int side = PowerOfTwoAtLeast(std::max(widest, 1));
        // Total area is only a lower bound on the side, as shelves waste space; the loop below
        // grows it when a trial fails. Two 16x16 lightmaps with padding 2 are 20x20 cells of area
        // 800, so side 32 passes here (1024) but holds just one of them. At 64 the half page,
        // 64x32, takes both.
        while (side < maxSide && side * side < area)
            side *= 2;
        side = std::min(side, maxSide);
        const int page = static_cast<int>(layout.pageWidths.size());
        std::vector<AtlasPlacement> trial = layout.placements;
        for (;;) {
            // PackShelves writes corners even for a trial that leaves cells over, so each trial
            // works on a copy and only the accepted one replaces the layout.
            std::vector<AtlasPlacement> half = layout.placements;
            if (side / 2 >= widest && PackShelves(cells, side, side / 2, padding, page, half).empty()) {
                layout.placements = half;
                layout.pageWidths.push_back(side);
                layout.pageHeights.push_back(side / 2);
                cells.clear();
                break;
            }
            trial = layout.placements;
            std::vector<Cell> left = PackShelves(cells, side, side, padding, page, trial);
            // At the largest side a partly successful trial is accepted, and what is left starts
            // another page.
            if (left.empty() || side >= maxSide) {
                layout.placements = trial;
                layout.pageWidths.push_back(side);
                layout.pageHeights.push_back(side);
                cells = left;
                break;
            }
            side *= 2;
        }
    }
    return layout;
}

std::vector<LightmapImage> ComposeAtlas(const AtlasLayout& layout, const std::vector<LightmapImage>& images,
                                        int padding) {
    std::vector<LightmapImage> pages(layout.pageWidths.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        pages[p].width = layout.pageWidths[p];
        pages[p].height = layout.pageHeights[p];
        // Zeroed bytes would be transparent, so alpha is then set to 255 on each texel to make the
        // background opaque black.
        pages[p].rgba.assign(static_cast<size_t>(pages[p].width) * pages[p].height * 4, 0);
        for (size_t t = 3; t < pages[p].rgba.size(); t += 4)
            pages[p].rgba[t] = 255;
    }
    for (size_t i = 0; i < images.size() && i < layout.placements.size(); ++i) {
        const AtlasPlacement& place = layout.placements[i];
        const LightmapImage& image = images[i];
        // An unplaced image, or one with fewer bytes than its size calls for, is skipped; its
        // cell, if it has one, stays black.
        if (place.page < 0 || image.width <= 0 || image.height <= 0 ||
            image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
            continue;
        }
        LightmapImage& page = pages[static_cast<size_t>(place.page)];
        // Every texel of the cell, padding included, takes the nearest texel of the image.
        for (int y = -padding; y < image.height + padding; ++y) {
            const int sourceY = std::clamp(y, 0, image.height - 1);
            // Points at the lightmap's own first column, not the cell's. The negative x of the
            // left border stays inside the row because the placement was moved in by the same
            // padding.
            uint8_t* row = page.rgba.data() + (static_cast<size_t>(place.y + y) * page.width + place.x) * 4;
            const uint8_t* source = image.rgba.data() + static_cast<size_t>(sourceY) * image.width * 4;
            for (int x = -padding; x < image.width + padding; ++x) {
                const int sourceX = std::clamp(x, 0, image.width - 1);
                std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, source + static_cast<size_t>(sourceX) * 4, 4);
            }
        }
    }
    return pages;
}

void AtlasCoordinate(const AtlasPlacement& place, int width, int height, int pageWidth, int pageHeight,
                     const float in[2], float out[2]) {
    // The placement already excludes the border, so 0 and 1 land on the lightmap's own edges. At x
    // 2, 16 wide on a 64 wide page, 0 gives 2/64 and 1 gives 18/64.
    out[0] = (static_cast<float>(place.x) + in[0] * static_cast<float>(width)) / static_cast<float>(pageWidth);
    out[1] = (static_cast<float>(place.y) + in[1] * static_cast<float>(height)) / static_cast<float>(pageHeight);
}
