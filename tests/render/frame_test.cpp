/*
 * Renders frames through a ViewerApp on a recording device and compares the recorded call text, in
 * order, with what a frame should send: clear, scene, level, overlay lines, present. The fixture
 * initializes the renderer and then empties the call list, so a test sees only the calls it caused
 * itself. Time comes from testTime through the platform's time source, so frame-rate periods
 * advance exactly as a test says.
 */
#include <iconv.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "app/frame_rate.h"
#include "app/viewer_app.h"
#include "bsp/bsp_level.h"
#include "platform/linux/win32_testing.h"
#include "tests/render/render_fixture.h"
#include "tests/support/call_text.h"

namespace rendertest {
namespace {

// At namespace scope so that the captureless time source can read it. Nothing resets it between
// tests, so a test that depends on the time sets it first.
DWORD testTime = 0;

// The bytes of UTF-8 text in code page 949, as the help lines must be.
std::string InCodePage949(const std::string& utf8) {
    iconv_t convert = iconv_open("CP949", "UTF-8");
    EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1));
    // iconv walks its input through a writable char pointer, so it gets a copy rather than the
    // caller's const string.
    std::string in = utf8;
    char out[256] = {};
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out;
    size_t outLeft = sizeof(out);
    EXPECT_NE(iconv(convert, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
    iconv_close(convert);
    // iconv lowers outLeft by each byte it writes, so the difference is the length: 20 bytes
    // written leave 236, and 256 - 236 = 20.
    return std::string(out, sizeof(out) - outLeft);
}

std::string DrawCall(const std::string& text, const std::string& rect, const std::string& color) {
    return "font#1.DrawTextA(null,\"" + text + "\",-1," + rect + ",0," + color + ")";
}

class FrameTest : public RecordingTest {
protected:
    void SetUp() override {
        // The base installs the recording factory, which has to be in place before Initialize asks
        // for Direct3D.
        RecordingTest::SetUp();
        platform::SetTimeSource([] { return testTime; });
        ASSERT_EQ(app.renderer.Initialize(FakeWindow(), 800, 600, 20), 0);
        app.renderer.SetTextColor(0.0f, 1.0f, 1.0f, 1.0f);
        // Drops the font creation and fixed state that Initialize recorded, so expected lists
        // start at the test's own first call.
        Device().ClearCalls();
    }
    void TearDown() override {
        app.renderer.ReleaseDevice();
        platform::SetTimeSource({});
        RecordingTest::TearDown();
    }

    ViewerApp app;
};

TEST_F(FrameTest, EmptyFrameIsTheClearTheOverlayAndThePresent) {
    app.RenderFrame();

    const std::string cyan = "0xFF00FFFF";
    const std::string move = InCodePage949("[이동] W/A/S/D [Roll] Q/E [↑↓] R/F");
    const std::string turn = InCodePage949("[회전] 마우스 R 버튼");
    // Hangul and the arrows take two bytes each in code page 949 against three in UTF-8. The sizes
    // matter because the rectangles follow bytes, not characters: 36 x 20 = 720 and 20 x 20 = 400
    // below.
    ASSERT_EQ(move.size(), 36u);
    ASSERT_EQ(turn.size(), 20u);
    const std::vector<std::string> expected = {
        calltext::ClearWhole(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF),
        "BeginScene()",
        DrawCall("FPS: 0.000000", "{1,10,260,30}", cyan),
        DrawCall("[CAMERA]X:0.000000, Y:0.000000, Z:0.000000", "{1,30,840,50}", cyan),
        DrawCall(move, "{1,50,720,70}", cyan),
        DrawCall(turn, "{1,70,400,90}", cyan),
        DrawCall("[WIRE/SOLID] SPACE BAR", "{1,90,440,110}", cyan),
        "EndScene()",
        "Present(null,null,null,null)",
    };
    EXPECT_EQ(Device().calls, expected);
    EXPECT_FALSE(Device().InScene());
    // The overlay lines pass through one buffer, so after a frame it holds the last of them.
    EXPECT_STREQ(app.textBuffer, "[WIRE/SOLID] SPACE BAR");
}

// A refused scene skips both the drawing and EndScene, but the frame is still presented and still
// reaches the frame-rate counter, which takes its start time from this call.
TEST_F(FrameTest, FailedBeginScenePresentsAndCountsWithoutDrawing) {
    Device().faults.beginScene = true;
    testTime = 123456;
    app.RenderFrame();
    EXPECT_EQ(Device().calls,
              (std::vector<std::string>{calltext::ClearWhole(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF),
                                        "BeginScene()", "Present(null,null,null,null)"}));
    EXPECT_EQ(app.frameRate.lastTime, 123456u);
    EXPECT_TRUE(app.frameRate.started);
}

TEST_F(FrameTest, LevelIsDrawnFromTheCamerasPositionBeforeTheOverlay) {
    BspLevel* level = new BspLevel();  // empty: binds its state and draws no face
    level->SetDevice(app.renderer.device);
    app.level = level;
    app.renderer.camera.SetPosition(D3DXVECTOR3(1.5f, -2.25f, 1000.0f));

    app.RenderFrame();
    EXPECT_EQ(app.cameraPosition, D3DXVECTOR3(1.5f, -2.25f, 1000.0f));
    std::vector<std::string> calls = Device().calls;
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[1], "BeginScene()");
    EXPECT_EQ(calls[2].rfind("SetTextureStageState(", 0), 0u);  // the level's first call
    std::vector<std::string> overlay = CallsFrom("font#1.DrawTextA");
    // Five overlay lines, then EndScene and Present.
    ASSERT_EQ(overlay.size(), 7u);
    EXPECT_EQ(overlay[1], DrawCall("[CAMERA]X:1.500000, Y:-2.250000, Z:1000.000000", "{1,30,920,50}", "0xFF00FFFF"));

    // Once the level is gone the last position copied stays on show.
    delete app.level;
    // Without a level RenderFrame leaves cameraPosition alone, so the new camera position of 9, 9,
    // 9 must not show up.
    app.level = nullptr;
    app.renderer.camera.SetPosition(D3DXVECTOR3(9.0f, 9.0f, 9.0f));
    Device().ClearCalls();
    app.RenderFrame();
    EXPECT_EQ(app.cameraPosition, D3DXVECTOR3(1.5f, -2.25f, 1000.0f));
    EXPECT_EQ(CallsFrom("font#1.DrawTextA")[1],
              DrawCall("[CAMERA]X:1.500000, Y:-2.250000, Z:1000.000000", "{1,30,920,50}", "0xFF00FFFF"));
}

TEST_F(FrameTest, OverlongPositionLineIsCutToTheBuffer) {
    // Printed in full these need 38, 39 and 46 characters, which with the labels makes a line of
    // 141.
    app.cameraPosition = D3DXVECTOR3(1e30f, -1e30f, 3e38f);
    app.DrawOverlay();
    std::vector<std::string> overlay = CallsFrom("font#1.DrawTextA");
    ASSERT_EQ(overlay.size(), 5u);
    char full[256];
    std::snprintf(full, sizeof(full), "[CAMERA]X:%f, Y:%f, Z:%f", static_cast<double>(1e30f),
                  static_cast<double>(-1e30f), static_cast<double>(3e38f));
    // 127 characters are kept, and the rectangle follows the cut text: 127 x 20 = 2540.
    const std::string kept(full, 127);
    EXPECT_EQ(overlay[1], DrawCall(kept, "{1,30,2540,50}", "0xFF00FFFF"));
}

TEST_F(FrameTest, TextColourIsClampedAndPackedWhenDrawn) {
    struct Case {
        float r, g, b, a;
        const char* packed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Packed as alpha, red, green, blue. Each channel is clamped to 0..1, scaled by 255 and
    // rounded by adding 0.5 before truncation: 0.5 gives 128, or 0x80. NaN comes out as 0.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, 1.0f, "0xFF00FFFF"},
        {1.0f, 1.0f, 0.0f, 1.0f, "0xFFFFFF00"},
        {1.5f, -0.25f, 0.5f, 1.0f, "0xFFFF0080"},
        {0.2f, 0.7f, 0.999f, 0.5f,  // 0.7f x 255 + 0.5 falls just short of 179
         "0x8033B2FF"},
        {nan, 0.0f, 0.0f, 2.0f, "0xFF000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        app.renderer.SetTextColor(c.r, c.g, c.b, c.a);
        // Compared as bytes because NaN never equals itself; r, g, b and a lie next to each other
        // in Case, like the four floats of textColor.
        EXPECT_EQ(std::memcmp(app.renderer.textColor, &c.r, sizeof(float) * 4), 0);  // stored unclamped
        Device().ClearCalls();
        app.renderer.DrawText("ab", 7, 3);
        // The right edge is the byte count times the font height, not offset by x.
        EXPECT_EQ(Device().calls, (std::vector<std::string>{DrawCall("ab", "{7,3,40,23}", c.packed)}));
    }
    // Construction's yellow.
    Renderer fresh;
    // This renderer was never initialized, so it borrows the font and is given the height by hand.
    fresh.font = app.renderer.font;
    fresh.fontHeight = 20;
    Device().ClearCalls();
    // Empty text still reaches the font, with a right edge of 0 x 20 = 0.
    fresh.DrawText("", 1, 10);
    EXPECT_EQ(Device().calls, (std::vector<std::string>{DrawCall("", "{1,10,0,30}", "0xFFFFFF00")}));
}

TEST_F(FrameTest, NullTextDrawsNothing) {
    // Four distinct values, so that a write to any edge of the rectangle would show.
    app.renderer.textRect = RECT{11, 12, 13, 14};
    app.renderer.DrawText(nullptr, 1, 10);
    EXPECT_TRUE(Device().calls.empty());
    EXPECT_EQ(app.renderer.textRect.left, 11);
    EXPECT_EQ(app.renderer.textRect.top, 12);
    EXPECT_EQ(app.renderer.textRect.right, 13);
    EXPECT_EQ(app.renderer.textRect.bottom, 14);
}

TEST_F(FrameTest, FrameRateComesFromTheApplicationsCounterAndTheClock) {
    // Whatever earlier frames left, a frame two seconds on ends the period under way.
    testTime = 50000;
    app.UpdateFrameRate();
    testTime = 52000;
    app.UpdateFrameRate();
    ASSERT_EQ(app.frameRate.frameCount, 0u);

    // Then frames 100 ms apart update every 10th call, each drawn frame showing the last value.
    app.framesPerSecond = 0.0f;
    // Ten steps of 100 ms make up one second, so calls 10 and 20 close a period and the calls
    // before the 10th still show the 0 set above.
    for (int call = 1; call <= 20; ++call) {
        testTime += 100;
        app.RenderFrame();
        if (call == 10 || call == 20) {
            char shown[32];
            std::snprintf(shown, sizeof(shown), "%f", static_cast<double>(app.framesPerSecond));
            EXPECT_STREQ(shown, "9.999999") << call;
        } else if (call < 10) {
            EXPECT_EQ(app.framesPerSecond, 0.0f) << call;
        }
    }

    // No frames while the window is inactive: the value stands still, and the pause counts
    // into the next period.
    const float shown = app.framesPerSecond;
    testTime += 30000;
    EXPECT_EQ(app.framesPerSecond, shown);
    // Call 20 closed a period, so this is the only frame in the next one: 1 frame over 30 s, about
    // 0.0333.
    app.UpdateFrameRate();
    EXPECT_NEAR(app.framesPerSecond, 1.0f / 30.0f, 1e-6f);
}

}  // namespace
}  // namespace rendertest
