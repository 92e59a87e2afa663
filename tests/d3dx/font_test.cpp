/*
 * Checks text drawing from bytes to quads: CP949 decoding, packing glyphs into the coverage atlas,
 * finding glyphs across faces, and whole fonts made through D3DXCreateFontA. The font tests draw
 * on a FakeDevice and read back the runs and atlas it recorded instead of pixels. The Korean
 * sample lines are held as UTF-8 and pass through iconv to become the CP949 bytes that are decoded
 * or drawn.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/linux/d3dx/d3dx_font.h"
#include "platform/linux/d3dx/font_atlas.h"
#include "platform/linux/d3dx/font_glyphs.h"
#include "platform/linux/d3dx/font_text.h"
#include "tests/d3dx/fake_device.h"

namespace d3dx_test {
namespace {

using platform::d3dx::CoverageAtlas;
using platform::d3dx::DecodeCp949;
using platform::d3dx::GlyphCache;

const char* const kMoveHelpUtf8 = "[이동] W/A/S/D [Roll] Q/E [↑↓] R/F";
const char* const kTurnHelpUtf8 = "[회전] 마우스 R 버튼";

std::string ToCp949(const std::string& utf8) {
    iconv_t cd = iconv_open("CP949", "UTF-8");
    // Twice the input is ample: a Hangul syllable takes three bytes in UTF-8 and two in CP949.
    // iconv lowers outLeft as it writes, so what remains of it is the unused tail cut off below.
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* o = out.data();
    size_t inLeft = utf8.size(), outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::string MoveHelp() { return ToCp949(kMoveHelpUtf8); }
std::string TurnHelp() { return ToCp949(kTurnHelpUtf8); }

std::u32string Decode(const std::string& bytes) {
    std::vector<char32_t> out;
    // The length is passed along, so a zero byte inside the text does not end it.
    DecodeCp949(bytes.data(), bytes.size(), &out);
    return std::u32string(out.begin(), out.end());
}

TEST(Cp949Test, OverlayHelpLinesDecodeToTheirHangul) {
    const std::string move = MoveHelp(), turn = TurnHelp();
    // 32 characters, four of them double-byte, make 36 bytes; the other line has 13 with seven
    // double-byte, which makes 20.
    EXPECT_EQ(move.size(), 36u);
    EXPECT_EQ(turn.size(), 20u);
    EXPECT_EQ(Decode(move), U"[이동] W/A/S/D [Roll] Q/E [↑↓] R/F");
    EXPECT_EQ(Decode(turn), U"[회전] 마우스 R 버튼");
}

TEST(Cp949Test, InvalidBytesBecomeQuestionMarks) {
    // A bad lead byte costs one question mark and decoding resumes at the very next byte, so the
    // space after \xB0 survives. The first literal is split because a hex escape would take the
    // following 'a' as another digit; the one with a zero byte needs its explicit length of 3.
    const struct {
        std::string bytes;
        std::u32string expected;
    } cases[] = {
        {"\x80"
         "a",
         U"?a"},
        {"a\xFF", U"a?"},
        {"ab\xB0", U"ab?"},     // lead byte cut off by the end
        {"\xB0\x20x", U"? x"},  // trail byte outside the trail range
        {std::string("\xB0\x00y", 3), std::u32string(U"?") + char32_t(0) + U"y"},
        {"\xC9\xA1", U"?\uFFFD"},  // user-defined area, if iconv refuses it
        {"\xB0\xA1\xB0", U"가?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::u32string got = Decode(c.bytes);
        // U+FFFD marks a case whose result depends on the iconv in use; it is not the expected
        // output, and the case is checked by length alone.
        if (c.expected.find(U'\uFFFD') != std::u32string::npos) {
            EXPECT_FALSE(got.empty());  // whatever iconv makes of it, one or two characters
            EXPECT_LE(got.size(), 2u);
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(CoverageAtlasTest, GrowsKeepingGlyphsThenRefusesWhenFullAtItsLargest) {
    // Starts at 16x16 and may grow to 32x32.
    CoverageAtlas atlas(16, 16, 32);
    const uint8_t ink[4] = {9, 9, 9, 9};
    int x = -1, y = -1;
    ASSERT_TRUE(atlas.Place(2, 2, &x, &y));
    atlas.Write(x, y, ink, 2, 2, 2);
    // Kept because the loop below overwrites x and y.
    const int firstX = x, firstY = y;
    const uint64_t version = atlas.version();
    int placed = 1;
    while (atlas.Place(7, 7, &x, &y))
        ++placed;
    EXPECT_EQ(atlas.width(), 32);
    EXPECT_EQ(atlas.height(), 32);
    EXPECT_GT(atlas.version(), version);
    // A side of 32 holds 32 / 8 = 4 cells. A fourth shelf would need the full height of 32, part
    // of which the small glyph's shelf has taken.
    EXPECT_EQ(placed, 1 + 12);  // 8x8 cells with padding: 3 shelves of 4 below the small glyph's
    // The row stride is 32 by now, not 16, so finding the ink at its old position shows that
    // growth moved the rows along with it.
    EXPECT_EQ(atlas.pixels()[size_t(firstY + 1) * 32 + size_t(firstX + 1)], 9);
    atlas.Clear();
    EXPECT_TRUE(atlas.Place(7, 7, &x, &y));
    // 40 exceeds the largest side, so even a nearly empty atlas refuses it.
    EXPECT_FALSE(atlas.Place(40, 2, &x, &y));
}

// Fonts hold a reference to device_, so a test releases its font before the fixture goes away.
class FontTest : public ::testing::Test {
protected:
    // A positive height asks for the cell height, line spacing included, which is why one line
    // measures 20.
    ID3DXFont* MakeFont(INT height = 20, UINT weight = FW_BOLD, const char* face = "Arial") {
        ID3DXFont* font = nullptr;
        EXPECT_EQ(D3DXCreateFontA(&device_, height, 0, weight, 1, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face, &font),
                  D3D_OK);
        return font;
    }

    FakeDevice device_;
};

TEST_F(FontTest, DrawsFromTheRectanglesTopLeftInTheGivenColourClippedToIt) {
    ID3DXFont* font = MakeFont();
    ASSERT_NE(font, nullptr);
    RECT rect = {1, 10, 260, 30};
    EXPECT_EQ(font->DrawTextA(nullptr, "FPS: 0.000000", -1, &rect, 0, 0xFF00FFFF), 20);
    ASSERT_EQ(device_.runs.size(), 1u);
    const RecordedRun& run = device_.runs[0];
    EXPECT_EQ(run.list.color, 0xFF00FFFFu);
    EXPECT_EQ(run.list.clip.left, 1);
    EXPECT_EQ(run.list.clip.top, 10);
    EXPECT_EQ(run.list.clip.right, 260);
    EXPECT_EQ(run.list.clip.bottom, 30);
    EXPECT_EQ(run.list.atlasKey, font);
    // 13 characters less the space.
    ASSERT_EQ(run.quads.size(), 12u);  // the space has no ink
    // 'F' starts at the left edge and sits on the baseline, top + ascent (16 of the 20 px).
    const platform::TextQuad& f = run.quads[0];
    EXPECT_GE(f.x0, 0.5f);
    EXPECT_LE(f.x0, 2.5f);
    // The baseline edge is 10 + 16 = 26; Direct3D 9 puts pixel centres on whole coordinates, which
    // shifts edges by half a pixel to 25.5.
    EXPECT_EQ(f.y1, 25.5f);  // Direct3D coordinates: the last row's pixel centre is 25
    EXPECT_GE(f.y0, 10.5f);
    for (const platform::TextQuad& q : run.quads) {
        EXPECT_LT(q.x1, 260.0f);
        EXPECT_GE(q.y0, 9.5f);
        EXPECT_LE(q.y1, 30.0f);
        EXPECT_GT(q.u1, q.u0);
        // Texture coordinates count texels here instead of running from 0 to 1, hence the
        // comparison with the atlas size.
        EXPECT_LE(q.u1, float(run.list.atlasWidth));
        EXPECT_LE(q.v1, float(run.list.atlasHeight));
    }
    // The glyphs carry anti-aliased coverage: full ink and partial ink both occur.
    bool full = false, partial = false;
    for (uint8_t a : device_.atlas) {
        full |= a == 255;
        partial |= a > 0 && a < 255;
    }
    EXPECT_TRUE(full);
    EXPECT_TRUE(partial);

    // Glyphs past the right edge are left out; DT_NOCLIP keeps them.
    RECT narrow = {1, 10, 40, 30};
    font->DrawTextA(nullptr, "FPS: 0.000000", -1, &narrow, 0, 0xFF00FFFF);
    EXPECT_LT(device_.runs[1].quads.size(), 12u);
    for (const platform::TextQuad& q : device_.runs[1].quads)
        EXPECT_LT(q.x0, 40.0f);
    font->DrawTextA(nullptr, "FPS: 0.000000", -1, &narrow, DT_NOCLIP, 0xFF00FFFF);
    EXPECT_EQ(device_.runs[2].quads.size(), 12u);
    // Without clipping, the run carries a clip rectangle far wider than the text.
    EXPECT_GT(device_.runs[2].list.clip.right, 10000);
    font->Release();
}

TEST_F(FontTest, LinesAreTheCellHeightApartAndCountLimitsTheText) {
    ID3DXFont* font = MakeFont();
    RECT rect = {0, 0, 400, 400};
    // The return value is the height of the text: two lines of 20.
    EXPECT_EQ(font->DrawTextA(nullptr, "A\nA", -1, &rect, 0, 0xFFFFFFFF), 40);
    ASSERT_EQ(device_.runs.back().quads.size(), 2u);
    // The same letter on both lines cancels its own offset within the cell and leaves the line
    // distance.
    EXPECT_EQ(device_.runs.back().quads[1].y0 - device_.runs.back().quads[0].y0, 20.0f);
    EXPECT_EQ(font->DrawTextA(nullptr, "AAAA", 2, &rect, 0, 0xFFFFFFFF), 20);
    EXPECT_EQ(device_.runs.back().quads.size(), 2u);
    RECT calc = {5, 5, 5, 5};
    EXPECT_EQ(font->DrawTextA(nullptr, "AA", -1, &calc, DT_CALCRECT, 0xFFFFFFFF), 20);
    // DT_CALCRECT moves the right and bottom edges to fit the text: the bottom becomes 5 + 20 =
    // 25, and two letters come out wider than 20 pixels.
    EXPECT_GT(calc.right, 5 + 20);
    EXPECT_EQ(calc.bottom, 25);
    const size_t runs = device_.runs.size();
    EXPECT_EQ(font->DrawTextA(nullptr, "", -1, &rect, 0, 0xFFFFFFFF), 0);
    EXPECT_EQ(font->DrawTextA(nullptr, nullptr, -1, &rect, 0, 0xFFFFFFFF), 0);
    EXPECT_EQ(font->DrawTextA(nullptr, "A", -1, nullptr, 0, 0xFFFFFFFF), 0);
    // Empty text, null text and a null rectangle return 0 and must not reach the device.
    EXPECT_EQ(device_.runs.size(), runs);
    font->Release();
}

TEST_F(FontTest, RepeatedTextReusesTheAtlasAndNewGlyphsExtendIt) {
    ID3DXFont* font = MakeFont();
    RECT rect = {1, 50, 800, 70};
    const std::string move = MoveHelp();
    font->DrawTextA(nullptr, move.c_str(), -1, &rect, 0, 0xFF00FFFF);
    font->DrawTextA(nullptr, move.c_str(), -1, &rect, 0, 0xFF00FFFF);
    ASSERT_EQ(device_.runs.size(), 2u);
    // An equal version means the second draw added no glyph. Neither 'Z' nor 'z' occurs in the
    // line, so drawing them later must raise it.
    EXPECT_EQ(device_.runs[0].list.atlasVersion, device_.runs[1].list.atlasVersion);
    EXPECT_EQ(device_.runs[0].quads.size(), device_.runs[1].quads.size());
    font->DrawTextA(nullptr, "Zz", -1, &rect, 0, 0xFF00FFFF);
    EXPECT_GT(device_.runs[2].list.atlasVersion, device_.runs[1].list.atlasVersion);
    font->Release();
}

TEST_F(FontTest, ReleaseForgetsTheAtlasAndTheDevice) {
    const ULONG before = device_.refs;
    ID3DXFont* font = MakeFont();
    EXPECT_GT(device_.refs, before);
    EXPECT_EQ(font->Release(), 0u);
    ASSERT_EQ(device_.forgotten.size(), 1u);
    // The font has been released by now; its address is merely compared.
    EXPECT_EQ(device_.forgotten[0], font);
    EXPECT_EQ(device_.refs, before);
}

TEST_F(FontTest, InvalidCodePageBytesDrawWithoutHarm) {
    ID3DXFont* font = MakeFont();
    RECT rect = {0, 0, 400, 20};
    std::string bytes;
    // Zero is left out because it would end the string, and the newline because a second line
    // would make the height 40.
    for (int b = 1; b < 256; ++b) {
        if (b != '\n') bytes.push_back(char(b));
    }
    EXPECT_EQ(font->DrawTextA(nullptr, bytes.c_str(), -1, &rect, 0, 0xFFFFFFFF), 20);
    // The count cuts off the trail byte, yet the text still takes up a line.
    EXPECT_EQ(font->DrawTextA(nullptr, "\xB0", 1, &rect, 0, 0xFFFFFFFF), 20);
    font->Release();
}

// Supplies the font itself through the extension hook. With given left null the hook fails, which
// covers the error path.
class DeviceWithItsOwnFont : public FakeDevice {
public:
    HRESULT CreateDeviceFont(INT, UINT, LPCSTR, ID3DXFont** font) override {
        *font = given;
        return given ? D3D_OK : E_OUTOFMEMORY;
    }
    ID3DXFont* given = nullptr;
};

TEST(CreateFontTest, DeviceFontsAndFailuresComeBackAsTheDeviceGivesThem) {
    DeviceWithItsOwnFont device;
    // Starts as a non-null value, so the null check after the failed call shows that the output
    // was cleared.
    ID3DXFont* font = reinterpret_cast<ID3DXFont*>(1);
    EXPECT_EQ(D3DXCreateFontA(&device, 20, 0, FW_BOLD, 1, FALSE, DEFAULT_CHARSET, 0, 0, 0, "Arial", &font),
              E_OUTOFMEMORY);
    EXPECT_EQ(font, nullptr);
    ID3DXFont* own = reinterpret_cast<ID3DXFont*>(&device);  // never called
    device.given = own;
    EXPECT_EQ(D3DXCreateFontA(&device, 20, 0, FW_BOLD, 1, FALSE, DEFAULT_CHARSET, 0, 0, 0, "Arial", &font), D3D_OK);
    EXPECT_EQ(font, own);
    // Failure codes are negative as HRESULTs, so any error passes.
    EXPECT_LT(D3DXCreateFontA(nullptr, 20, 0, FW_BOLD, 1, FALSE, DEFAULT_CHARSET, 0, 0, 0, "Arial", &font), 0);
    EXPECT_LT(D3DXCreateFontA(&device, 20, 0, FW_BOLD, 1, FALSE, DEFAULT_CHARSET, 0, 0, 0, "Arial", nullptr), 0);
}

TEST(GlyphCacheTest, ArialBoldHasCellHeightTwentyAndHangulComesFromAnotherFace) {
    GlyphCache cache;
    ASSERT_TRUE(cache.Open("Arial", 20, FW_BOLD, false));
    EXPECT_EQ(cache.lineHeight(), 20);
    EXPECT_GE(cache.ascent(), 15);
    EXPECT_LE(cache.ascent(), 17);
    for (const std::string& line : {MoveHelp(), TurnHelp()}) {
        for (char32_t c : Decode(line)) {
            int face = -1;
            unsigned index = 0;
            cache.Resolve(c, &face, &index);
            // Index 0 is the missing-glyph box in a font face.
            EXPECT_NE(index, 0u) << "no glyph for U+" << std::hex << uint32_t(c);
            // The range of Hangul syllables in Unicode. Face 0 is the one opened by name, so these
            // must come from a fallback while ASCII stays with face 0.
            if (c >= 0xAC00 && c <= 0xD7A3) {
                EXPECT_NE(face, 0);
            }
            if (c < 128) {
                EXPECT_EQ(face, 0);
            }
        }
    }
    // A Hangul glyph has ink and a Hangul-sized advance.
    const platform::d3dx::Glyph g = cache.Find(U'이');
    EXPECT_GT(g.width, 5);
    EXPECT_GT(g.advance, 10);
}

}  // namespace
}  // namespace d3dx_test
