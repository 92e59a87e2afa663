/*
 * Turns characters into positioned coverage bitmaps with FreeType, and keeps the results for later
 * calls. Open must succeed first: it loads the main face and sets the line metrics. Find then
 * returns a stored glyph, or lets Resolve choose a face and Rasterise draw the glyph into the
 * atlas. When the atlas is full at its largest size, Forget drops all stored glyphs together with
 * their texels and raises the generation, so that callers can tell that earlier positions no
 * longer hold.
 */
#include "platform/linux/d3dx/font_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/linux/d3dx/font_face.h"

namespace platform::d3dx {
namespace {

// Larger glyphs would not fit the atlas; nobody reads text this size.
constexpr int kMaxPixelsPerEm = 512;
// Faces opened for missing characters, at most.
constexpr size_t kMaxFaces = 12;

// GDI sizes a font by its cell: a positive height is the Windows ascent plus descent, in pixels.
void CellMetrics(FT_Face face, int* unitsAscent, int* unitsDescent) {
    // The table is absent in some font formats, and FreeType then returns null. The face's
    // descender is normally negative, hence the sign change in the fallback.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        *unitsAscent = os2->usWinAscent;
        *unitsDescent = os2->usWinDescent;
    } else {
        *unitsAscent = face->ascender;
        *unitsDescent = -face->descender;
    }
    // Without usable metrics the em is split 4 to 1, which also keeps AddFace from dividing by
    // zero.
    if (*unitsAscent + *unitsDescent <= 0) {
        *unitsAscent = face->units_per_EM * 4 / 5;
        *unitsDescent = face->units_per_EM / 5;
    }
}

}  // namespace

// The faces go first, because FT_Done_FreeType also destroys the faces still open in the library.
GlyphCache::~GlyphCache() {
    for (Face& f : faces_)
        FT_Done_Face(f.face);
    if (library_) FT_Done_FreeType(library_);
}

bool GlyphCache::Open(const char* family, int height, int weight, bool italic) {
    family_ = family ? family : "";
    weight_ = weight;
    italic_ = italic;
    height_ = height == 0 ? 16 : height;  // GDI picks a default size for 0
    if (FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        return false;
    }
    FontFile file;
    if (!FindFontFile(family_.c_str(), weight_, italic_, 0, &file)) return false;
    int ascent = 0, descent = 0;
    if (!AddFace(file.path, file.index, &ascent, &descent)) return false;
    ascent_ = ascent;
    lineHeight_ = std::max(1, ascent + descent);
    return true;
}

bool GlyphCache::AddFace(const std::string& path, int index, int* ascent, int* descent) {
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path.c_str(), index, &face) != 0) return false;
    if (!face->units_per_EM) {
        FT_Done_Face(face);
        return false;
    }
    int unitsAscent = 0, unitsDescent = 0;
    CellMetrics(face, &unitsAscent, &unitsDescent);
    const double upem = face->units_per_EM;
    // For a cell height of 16, 2048 units per em, ascent 1854 and descent 434, this is 16 * 2048 /
    // 2288 = 14.3, rounded to 14. The ascent then becomes 13 pixels and the descent 3. A negative
    // height is the em size itself, so -16 gives 16.
    double ppem = height_ > 0 ? height_ * upem / (unitsAscent + unitsDescent) : -double(height_);
    ppem = std::clamp(std::round(ppem), 1.0, double(kMaxPixelsPerEm));
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem)) != 0) {
        FT_Done_Face(face);
        return false;
    }
    *ascent = int(std::lround(unitsAscent * ppem / upem));
    *descent = int(std::lround(unitsDescent * ppem / upem));
    const bool wantBold = weight_ >= 600;
    // Emboldening is only for a face that is not bold already; otherwise the strokes would be
    // thickened twice.
    faces_.push_back(Face{face, path, index, wantBold && !(face->style_flags & FT_STYLE_FLAG_BOLD)});
    return true;
}

void GlyphCache::Resolve(char32_t c, int* face, unsigned* index) {
    *face = 0;
    *index = 0;
    // Faces are tried in the order they were added, so the main face wins whenever it has the
    // character.
    for (size_t i = 0; i < faces_.size(); ++i) {
        if (const FT_UInt g = FT_Get_Char_Index(faces_[i].face, FT_ULong(c))) {
            *face = int(i);
            *index = g;
            return;
        }
    }
    // Remembers failed searches, so a character without a face costs one fontconfig query and not
    // one per call.
    if (unavailable_.count(c) || faces_.size() >= kMaxFaces) return;
    FontFile file;
    if (FindFontFile(family_.c_str(), weight_, italic_, c, &file)) {
        // A face already in the list was tried in the loop above and lacks the character, so
        // opening it again would not help.
        const bool known = std::any_of(faces_.begin(), faces_.end(),
                                       [&](const Face& f) { return f.path == file.path && f.index == file.index; });
        int ascent = 0, descent = 0;
        if (!known && AddFace(file.path, file.index, &ascent, &descent)) {
            if (const FT_UInt g = FT_Get_Char_Index(faces_.back().face, FT_ULong(c))) {
                *face = int(faces_.size() - 1);
                *index = g;
                return;
            }
        }
    }
    unavailable_.insert(c);
}

Glyph GlyphCache::Rasterise(int faceNumber, unsigned index) {
    Glyph glyph{};
    const Face& f = faces_[size_t(faceNumber)];
    // Outlines only: embedded bitmaps would be 1-bit, and the text is drawn anti-aliased.
    if (FT_Load_Glyph(f.face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return glyph;
    FT_GlyphSlot slot = f.face->glyph;
    if (f.emboldenGlyphs) FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;
    // The advance is in 1/64 pixel and is rounded to the nearest whole one: 500 gives 532 >> 6 =
    // 8. It is set before the test for an empty bitmap, so a space still moves the pen.
    glyph.advance = int((slot->advance.x + 32) >> 6);
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || !bitmap.buffer) {
        return glyph;
    }
    const int width = int(bitmap.width), height = int(bitmap.rows);
    int x = 0, y = 0;
    if (!atlas_.Place(width, height, &x, &y)) {
        // Full at its largest: start again empty. Glyphs found before this one are gone, which
        // generation() tells the caller.
        Forget();
        if (!atlas_.Place(width, height, &x, &y)) return glyph;
    }
    // With a negative pitch the buffer begins with the bottom row. For 3 rows and a pitch of -8
    // the top row is at offset 16, and Write steps back to 8 and 0.
    const uint8_t* top = bitmap.pitch >= 0 ? bitmap.buffer : bitmap.buffer + size_t(height - 1) * size_t(-bitmap.pitch);
    atlas_.Write(x, y, top, bitmap.pitch, width, height);
    glyph.atlasX = x;
    glyph.atlasY = y;
    glyph.width = width;
    glyph.height = height;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    return glyph;
}

void GlyphCache::Forget() {
    atlas_.Clear();
    glyphs_.clear();
    ascii_.fill(0);
    others_.clear();
    ++generation_;
}

Glyph GlyphCache::Find(char32_t c) {
    if (c < 128 && ascii_[c]) return glyphs_[size_t(ascii_[c] - 1)];
    if (c >= 128) {
        auto it = others_.find(c);
        if (it != others_.end()) return glyphs_[size_t(it->second)];
    }
    int face = 0;
    unsigned index = 0;
    Resolve(c, &face, &index);
    const Glyph glyph = faces_.empty() ? Glyph{} : Rasterise(face, index);
    // Stored only after Rasterise, which may have emptied glyphs_ through Forget; an index taken
    // earlier would be wrong. Blank results of failed rasterising are stored too, and so are not
    // tried again.
    glyphs_.push_back(glyph);
    if (c < 128) {
        ascii_[c] = int(glyphs_.size());
    } else {
        others_[c] = int(glyphs_.size() - 1);
    }
    return glyph;
}

}  // namespace platform::d3dx
