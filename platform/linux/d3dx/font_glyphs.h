// A font's faces (the one asked for, and others for characters it lacks) and its rasterised
// glyphs, each kept in the coverage atlas from its first use on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/linux/d3dx/font_atlas.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace platform::d3dx {

struct Glyph {
    int atlasX, atlasY;
    int width, height;  // 0 for glyphs with no ink (space)
    int left;           // from the pen to the bitmap's left edge
    int top;            // from the baseline up to the bitmap's top edge
    int advance;        // whole pixels, as GDI advances
};

class GlyphCache {
public:
    GlyphCache() = default;
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // height as GDI means it: > 0 the cell height (ascent + descent), < 0 the em height.
    bool Open(const char* family, int height, int weight, bool italic);

    // The glyph of c, rasterised now if it is new. Characters no installed face has get the
    // first face's missing-glyph shape.
    Glyph Find(char32_t c);

    // The face of c and its glyph index (0 when no face has it); no rasterising.
    void Resolve(char32_t c, int* face, unsigned* index);

    int ascent() const { return ascent_; }
    int lineHeight() const { return lineHeight_; }
    // Grows each time the atlas is emptied, which moves every glyph found before.
    uint64_t generation() const { return generation_; }
    const CoverageAtlas& atlas() const { return atlas_; }

private:
    struct Face {
        FT_Face face;
        std::string path;
        int index;
        bool emboldenGlyphs;
    };
    bool AddFace(const std::string& path, int index, int* ascent, int* descent);
    Glyph Rasterise(int face, unsigned index);
    void Forget();

    FT_Library library_ = nullptr;
    std::vector<Face> faces_;
    std::string family_;
    int height_ = 0, weight_ = 400;
    bool italic_ = false;
    int ascent_ = 0, lineHeight_ = 0;
    uint64_t generation_ = 0;
    CoverageAtlas atlas_;
    std::vector<Glyph> glyphs_;
    std::array<int, 128> ascii_{};  // index into glyphs_ + 1; 0 for not yet rasterised
    std::unordered_map<char32_t, int> others_;
    std::unordered_set<char32_t> unavailable_;  // characters no installed face covers
};

}  // namespace platform::d3dx
