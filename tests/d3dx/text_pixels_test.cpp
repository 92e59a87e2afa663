// Overlay text as it lands in the back buffer of the headless device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/d3dx9_api.h"
#include "platform/linux/headless_device.h"
#include "tests/support/device_setup.h"

namespace d3dx_test {
namespace {

// The high bytes are hex escapes, so the string does not depend on the encoding of the source
// file. An escape takes in every hex digit after it, so a letter a to f placed right behind one
// would change the byte.
const char kMoveHelp[] = "[\xc0\xcc\xb5\xbf] W/A/S/D [Roll] Q/E [\xa1\xe8\xa1\xe9] R/F";

// Blue without red or green: cyan text over it changes the green channel alone, so green measures
// how much of a pixel the text covers.
constexpr uint32_t kBlue = 0xFF0000FFu;

class TextPixelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        direct3d_ = platform::CreateHeadlessDirect3D();
        if (!direct3d_) GTEST_SKIP() << "no EGL";
        device_ = devicesetup::CreateViewerDevice(direct3d_, 800, 600);
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(D3DXCreateFontA(device_, 20, 0, FW_BOLD, 1, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial", &font_),
                  D3D_OK);
    }
    // Runs after a skipped or failed SetUp too, when some of the pointers are still null. The
    // device goes after its font and before the interface that made it.
    void TearDown() override {
        if (font_) font_->Release();
        if (device_) device_->Release();
        if (direct3d_) direct3d_->Release();
    }

    // Draws one line over the blue clear and reads the picture back.
    void Draw(const char* text, RECT rect, DWORD format, D3DCOLOR color) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
        device_->BeginScene();
        // The call returns the height of the text, one line of the 20-pixel font, and is expected
        // to do so even where the rectangle is only 10 pixels tall.
        EXPECT_EQ(font_->DrawTextA(nullptr, text, -1, &rect, format, color), 20);
        device_->EndScene();
        ASSERT_TRUE(platform::ReadBackBuffer(device_, pixels_, width_, height_));
    }

    uint32_t At(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }

    // Pixels other than the clear colour inside [x0, x1) x [y0, y1).
    int InkIn(int x0, int y0, int x1, int y1) const {
        int ink = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                ink += At(x, y) != kBlue;
        }
        return ink;
    }

    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    ID3DXFont* font_ = nullptr;
    std::vector<uint32_t> pixels_;
    int width_ = 0, height_ = 0;
};

TEST_F(TextPixelsTest, CyanAntiAliasedTextStaysInsideItsRectangle) {
    const char* text = "[WIRE/SOLID] SPACE BAR";
    Draw(text, RECT{1, 90, LONG(std::strlen(text)) * 20, 110}, 0, 0xFF00FFFF);
    int cyan = 0, blended = 0;
    for (uint32_t p : pixels_) {
        cyan += p == 0xFF00FFFFu;
        const uint32_t g = (p >> 8) & 0xFF;
        // Partly covered edge pixels: red 0, blue full, green strictly between, such as 0xFF0080FF
        // at half coverage.
        blended += ((p >> 16) & 0xFF) == 0 && (p & 0xFF) == 0xFF && g > 0 && g < 0xFF;
    }
    EXPECT_GT(cyan, 100);
    EXPECT_GT(blended, 20);
    EXPECT_GT(InkIn(1, 90, 440, 110), 200);
    EXPECT_EQ(InkIn(0, 0, width_, 90) + InkIn(0, 110, width_, height_), 0);
}

TEST_F(TextPixelsTest, TextIsClippedAtTheRectangleUnlessNoClip) {
    const char* text = "[WIRE/SOLID] SPACE BAR";
    // Cuts the line both ways: 59 of its columns and 10 of its 20 rows remain.
    Draw(text, RECT{1, 90, 60, 100}, 0, 0xFF00FFFF);
    EXPECT_GT(InkIn(1, 90, 60, 100), 20);
    EXPECT_EQ(InkIn(60, 0, width_, height_), 0);
    EXPECT_EQ(InkIn(0, 100, width_, height_), 0);
    // Draw clears first, so ink past x = 60 can come only from this unclipped call.
    Draw(text, RECT{1, 90, 60, 100}, DT_NOCLIP, 0xFF00FFFF);
    EXPECT_GT(InkIn(60, 90, width_, 110), 100);
}

TEST_F(TextPixelsTest, AlphaScalesTheText) {
    Draw("WWWW", RECT{1, 10, 200, 30}, 0, 0x8000FFFF);
    uint32_t greenest = 0;
    for (uint32_t p : pixels_)
        greenest = std::max(greenest, (p >> 8) & 0xFF);
    // Alpha 0x80 over zero green gives about 128 where a glyph covers the whole pixel; ignored
    // alpha would give 255. The maximum passes over the fainter edge pixels.
    EXPECT_GT(greenest, 100u);
    EXPECT_LT(greenest, 140u);
}

TEST_F(TextPixelsTest, HangulGlyphsHaveInk) {
    // "[이동]": the two syllables stand between the brackets, about 18 px each at this size.
    Draw(kMoveHelp, RECT{1, 50, 36 * 20, 70}, 0, 0xFF00FFFF);
    int bracket = 0;
    // Finds the leftmost column with ink. The search starts at 1, so 0 can stand for none found.
    for (int x = 1; x < 20 && !bracket; ++x)
        bracket = InkIn(x, 50, x + 1, 70) ? x : 0;
    ASSERT_GT(bracket, 0);
    // Skips 8 columns for the bracket, then takes 18 per syllable: a bracket at 3 gives columns 11
    // to 28 and 29 to 46.
    EXPECT_GT(InkIn(bracket + 8, 52, bracket + 26, 68), 40);
    EXPECT_GT(InkIn(bracket + 26, 52, bracket + 44, 68), 40);
}

}  // namespace
}  // namespace d3dx_test
