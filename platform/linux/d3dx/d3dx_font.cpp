#include "platform/linux/d3dx/d3dx_font.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "platform/linux/d3dx/font_glyphs.h"
#include "platform/linux/d3dx/font_text.h"

namespace platform::d3dx {
namespace {

// DT_NOCLIP: a clip rectangle larger than any back buffer.
constexpr RECT kNoClip = {-(1 << 20), -(1 << 20), 1 << 20, 1 << 20};

class FreeTypeFont final : public ID3DXFont {
public:
    FreeTypeFont(IDirect3DDevice9* device, DeviceExtensions* extensions) : device_(device), extensions_(extensions) {
        if (device_) device_->AddRef();
    }

    bool Open(INT height, UINT weight, BOOL italic, LPCSTR faceName) {
        return glyphs_.Open(faceName, height, int(weight), italic != FALSE);
    }

    ULONG WINAPI AddRef() override { return ++references_; }

    ULONG WINAPI Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    INT WINAPI DrawTextA(LPD3DXSPRITE sprite, LPCSTR text, INT count, LPRECT rect, DWORD format,
                         D3DCOLOR color) override;

protected:
    ~FreeTypeFont() override {
        extensions_->ForgetTextAtlas(this);
        if (device_) device_->Release();
    }

private:
    // One pass of layout into quads_; false when the atlas was emptied under it (the quads laid
    // out before then point at glyphs that have moved).
    bool Layout(DWORD format, const RECT& rect);

    IDirect3DDevice9* device_;
    DeviceExtensions* extensions_;
    std::atomic<ULONG> references_{1};
    GlyphCache glyphs_;
    // Kept between calls so that drawing the same lines every frame allocates nothing.
    std::vector<char32_t> text_;
    std::vector<TextQuad> quads_;
    std::vector<size_t> lineFirstQuad_;
    std::vector<int> lineWidth_;
    int textTop_ = 0;  // where Layout put the first line's top
};

bool FreeTypeFont::Layout(DWORD format, const RECT& rect) {
    const uint64_t generation = glyphs_.generation();
    quads_.clear();
    lineFirstQuad_.assign(1, 0);
    lineWidth_.assign(1, 0);
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    int pen = 0;
    for (char32_t c : text_) {
        if (c == U'\n') {
            if (singleLine) continue;
            lineWidth_.back() = pen;
            lineFirstQuad_.push_back(quads_.size());
            lineWidth_.push_back(0);
            pen = 0;
            continue;
        }
        if (c < 0x20 || c == 0x7F) continue;  // other control characters draw nothing
        const Glyph g = glyphs_.Find(c);
        if (g.width > 0 && g.height > 0) {
            const float x0 = float(pen + g.left), y0 = float(-g.top);
            quads_.push_back(TextQuad{x0, y0, x0 + float(g.width), y0 + float(g.height), float(g.atlasX),
                                      float(g.atlasY), float(g.atlasX + g.width), float(g.atlasY + g.height)});
        }
        pen += g.advance;
    }
    lineWidth_.back() = pen;
    if (glyphs_.generation() != generation) return false;

    // Each line from its own baseline, aligned in the rectangle as the format asks.
    const int lineHeight = glyphs_.lineHeight();
    const int total = lineHeight * int(lineWidth_.size());
    int top = rect.top;
    if (format & DT_BOTTOM) {
        top = rect.bottom - total;
    } else if (format & DT_VCENTER) {
        top = rect.top + (rect.bottom - rect.top - total) / 2;
    }
    textTop_ = top;
    for (size_t line = 0; line < lineWidth_.size(); ++line) {
        int left = rect.left;
        if (format & DT_RIGHT) {
            left = rect.right - lineWidth_[line];
        } else if (format & DT_CENTER) {
            left = rect.left + (rect.right - rect.left - lineWidth_[line]) / 2;
        }
        // Direct3D screen coordinates: a glyph's texels land on its pixels from half a pixel before.
        const float dx = float(left) - 0.5f;
        const float dy = float(top + int(line) * lineHeight + glyphs_.ascent()) - 0.5f;
        const size_t end = line + 1 < lineFirstQuad_.size() ? lineFirstQuad_[line + 1] : quads_.size();
        for (size_t i = lineFirstQuad_[line]; i < end; ++i) {
            quads_[i].x0 += dx;
            quads_[i].x1 += dx;
            quads_[i].y0 += dy;
            quads_[i].y1 += dy;
        }
    }
    return true;
}

INT FreeTypeFont::DrawTextA(LPD3DXSPRITE, LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) {
    if (!text || !rect) return 0;
    const size_t length = count < 0 ? std::strlen(text) : size_t(count);
    if (length == 0) return 0;
    DecodeCp949(text, length, &text_);
    // A text with more glyphs than the largest atlas holds empties it part-way; laid out again,
    // it finds its first glyphs rasterised anew and as many of the rest as fit.
    if (!Layout(format, *rect)) Layout(format, *rect);

    // As GDI: the text's height, or with DT_BOTTOM / DT_VCENTER the offset of its bottom from the
    // rectangle's top.
    int height = glyphs_.lineHeight() * int(lineWidth_.size());
    if ((format & (DT_BOTTOM | DT_VCENTER)) && !(format & DT_CALCRECT)) height += textTop_ - rect->top;
    if (format & DT_CALCRECT) {
        rect->right = rect->left + *std::max_element(lineWidth_.begin(), lineWidth_.end());
        rect->bottom = rect->top + height;
        return height;
    }
    const RECT clip = (format & DT_NOCLIP) ? kNoClip : *rect;
    // Glyphs wholly outside the clip rectangle never reach the device.
    quads_.erase(std::remove_if(quads_.begin(), quads_.end(),
                                [&](const TextQuad& q) {
                                    return q.x1 <= float(clip.left) || q.x0 >= float(clip.right) ||
                                           q.y1 <= float(clip.top) || q.y0 >= float(clip.bottom);
                                }),
                 quads_.end());
    if (!quads_.empty()) {
        const CoverageAtlas& atlas = glyphs_.atlas();
        TextDrawList list{this,          atlas.pixels(), atlas.width(), atlas.height(), atlas.version(), quads_.data(),
                          quads_.size(), color,          clip};
        extensions_->DrawTextQuads(list);
    }
    return height;
}

}  // namespace

HRESULT CreateFreeTypeFont(IDirect3DDevice9* device, DeviceExtensions* extensions, INT height, UINT weight, BOOL italic,
                           LPCSTR faceName, ID3DXFont** font) {
    if (!extensions || !font) return D3DERR_INVALIDCALL;
    *font = nullptr;
    auto* created = new (std::nothrow) FreeTypeFont(device, extensions);
    if (!created) return E_OUTOFMEMORY;
    if (!created->Open(height, weight, italic, faceName)) {
        created->Release();
        return E_FAIL;
    }
    *font = created;
    return D3D_OK;
}

}  // namespace platform::d3dx
