// Run: start-up, the message loop's order, the inactive wait, and every way out.
#include <atomic>
#include <chrono>
#include <thread>

#include "bsp/bsp_level.h"
#include "tests/app/app_fixture.h"
#include "tests/app/test_level.h"

namespace {

// Run blocks until the loop ends, so the tests act from inside it: a hook on each new device calls
// the test's function at every Present.
class RunTest : public AppTest {
protected:
    // Calls frame(n) after the n-th Present; a run that goes on too long is stopped.
    int RunWithFrames(std::function<void(int)> frame) {
        // The hook must be in place before Run, which creates the device itself. The function is
        // captured by value, so the callbacks own their copy.
        direct3d.onDevice = [this, frame](platform::RecordingDevice& device) {
            device.onPresent = [this, frame] {
                // The count rises before the call, so the first frame is number 1. It is not reset
                // here; a test that runs the loop several times sets it back to 0 itself.
                ++presents;
                if (presents > 200) {
                    ADD_FAILURE() << "the loop did not stop";
                    PostQuitMessage(0);
                    return;
                }
                frame(presents);
            };
        };
        return app.Run(NULL, SW_SHOWNORMAL);
    }

    // This is the shared application object, not a fresh one, so a test that calls Run repeatedly
    // has to reset it in between.
    ViewerApp& app = GetViewerApp();
    int presents = 0;
};

// The window is made 800 x 600 outside; no size is reported before it is fitted, so the back buffer
// and the client area are the wanted 800 x 600.
TEST_F(RunTest, BackBufferAndClientAreaAreTheWantedSize) {
    RECT client{}, outer{};
    bool visible = false;
    EXPECT_EQ(RunWithFrames([&](int) {
                  GetClientRect(app.mainWindow, &client);
                  GetWindowRect(app.mainWindow, &outer);
                  visible = IsWindowVisible(app.mainWindow);
                  PostQuitMessage(0);
              }),
              0);
    EXPECT_EQ(direct3d.lastPresentParameters.BackBufferWidth, 800u);
    EXPECT_EQ(direct3d.lastPresentParameters.BackBufferHeight, 600u);
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);
    EXPECT_GT(outer.bottom - outer.top, 600);  // the menu bar comes on top
    EXPECT_EQ(app.clientWidth, 800);
    EXPECT_EQ(app.clientHeight, 600);
    EXPECT_TRUE(visible);
    EXPECT_EQ(direct3d.lastFocusWindow, app.mainWindow);
    // Run replaces the renderer's initial yellow (1, 1, 0, 1) with cyan (0, 1, 1, 1).
    EXPECT_EQ(app.renderer.textColor[0], 0.0f);
    EXPECT_EQ(app.renderer.textColor[1], 1.0f);
    EXPECT_EQ(app.renderer.textColor[2], 1.0f);
    EXPECT_EQ(app.renderer.textColor[3], 1.0f);
    // The quit posted during the first Present is seen before a second frame is drawn.
    EXPECT_EQ(presents, 1);
}

TEST_F(RunTest, FitWindowToClientGivesTheWantedClientArea) {
    app.CreateMainWindow(NULL);
    // The wanted size goes in through the same fields that WM_SIZE writes, so the fit must not
    // lose it to a size reported on the way.
    app.clientWidth = 800;
    app.clientHeight = 600;
    app.FitWindowToClient();
    RECT client{};
    GetClientRect(app.mainWindow, &client);
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);
    EXPECT_EQ(app.clientWidth, 800);  // the WM_SIZE of the fit reports the same size
    EXPECT_EQ(app.clientHeight, 600);
    EXPECT_FALSE(IsWindowVisible(app.mainWindow));
}

// Everything waiting is handled before the next frame is drawn.
TEST_F(RunTest, WaitingMessagesGoBeforeDrawing) {
    const UINT kMarker = 0x8001;
    for (int i = 0; i < 4; ++i) {
        // Posted without a window before Run starts, the markers wait in the thread's queue until
        // the loop takes them off.
        PostMessageA(NULL, kMarker, i, 0);
    }
    bool markersLeftAtFirstFrame = true;
    D3DXVECTOR3 atSecondFrame{};
    RunWithFrames([&](int frame) {
        if (frame == 1) {
            MSG message;
            markersLeftAtFirstFrame = PeekMessageA(&message, NULL, kMarker, kMarker, PM_NOREMOVE);
            // Each W moves the camera 5 units along z, so z = 30 at the second frame means all six
            // messages were handled in between.
            for (int i = 0; i < 6; ++i) {
                PostMessageA(app.mainWindow, WM_KEYDOWN, 'W', 0);
            }
        } else {
            atSecondFrame = app.renderer.camera.position;
            PostQuitMessage(0);
        }
    });
    EXPECT_FALSE(markersLeftAtFirstFrame);
    ExpectVector(atSecondFrame, 0, 0, 30, 0);
    EXPECT_EQ(presents, 2);
}

// While inactive the loop sleeps: no frame until another thread's message wakes it.
TEST_F(RunTest, NoFrameWhileInactive) {
    std::atomic<bool> reactivated{false};
    std::thread waker;
    bool reactivatedAtSecondFrame = false;
    RunWithFrames([&](int frame) {
        if (frame == 1) {
            PostMessageA(app.mainWindow, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
            HWND window = app.mainWindow;
            waker = std::thread([window, &reactivated] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                // The flag is set before the message is posted, so a frame drawn after waking
                // finds it true, while one drawn during the 300 ms finds it false.
                reactivated = true;
                PostMessageA(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
            });
        } else {
            reactivatedAtSecondFrame = reactivated;
            PostQuitMessage(0);
        }
    });
    // The thread must be joined before it and the flag it refers to go out of scope; destroying a
    // joinable std::thread ends the program.
    waker.join();
    EXPECT_TRUE(reactivatedAtSecondFrame);
    EXPECT_EQ(presents, 2);
}

TEST_F(RunTest, EveryQuitRequestEndsWithItsCode) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {
        {"Exit", WM_COMMAND, 40001},
        {"Escape", WM_KEYDOWN, VK_ESCAPE},
        {"close box", WM_CLOSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presents = 0;
        // One request is posted from the first frame, and a single Present shows that it ended the
        // loop before another was drawn. 40001 in the table is ID_FILE_EXIT.
        EXPECT_EQ(RunWithFrames([&](int) { PostMessageA(app.mainWindow, c.message, c.wParam, 0); }), 0);
        EXPECT_EQ(presents, 1);
        if (c.message == WM_CLOSE) {
            app.mainWindow = NULL;  // already destroyed
        }
        ResetViewerApp();
        // Messages left over from this run would otherwise reach the next case's loop.
        platform::ResetMessageQueue();
    }
    // Run hands back whatever code the quit request carried.
    EXPECT_EQ(RunWithFrames([&](int) { PostQuitMessage(7); }), 7);
}

TEST_F(RunTest, FailedRendererEndsAtOnceWithZeroAndNoWindowShown) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool direct3dMade;
    };
    const Case cases[] = {
        {"no Direct3D", [] { platform::SetDirect3DFactory([] { return (IDirect3D9*)nullptr; }); }, false},
        {"no device", [this] { direct3d.failCreateDevice = true; }, true},
        {"no font", [this] { direct3d.onDevice = [](platform::RecordingDevice& d) { d.faults.createFont = true; }; },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the set-up and the two cleared settings come before arrange, which
        // would otherwise have its fault undone.
        AppTest::SetUp();
        direct3d.failCreateDevice = false;
        direct3d.onDevice = nullptr;
        c.arrange();
        EXPECT_EQ(app.Run(NULL, SW_SHOWNORMAL), 0);
        // The window is created before the renderer, so it exists after the failure but was never
        // shown.
        EXPECT_NE(app.mainWindow, nullptr);
        EXPECT_FALSE(IsWindowVisible(app.mainWindow));
        EXPECT_EQ(app.renderer.direct3d, nullptr);
        EXPECT_EQ(app.renderer.device, nullptr);
        EXPECT_EQ(app.renderer.font, nullptr);
        // Releasing the renderer drops the one reference to 0. When the factory returned null,
        // nothing took the hooked object and its count stays at 1.
        EXPECT_EQ(direct3d.RefCount(), c.direct3dMade ? 0u : 1u);
        if (direct3d.lastDevice != nullptr) {
            EXPECT_EQ(direct3d.lastDevice->RefCount(), 0u);
            EXPECT_EQ(CountCalls("Present("), 0);
        }
        ResetViewerApp();
        // The object is destroyed and rebuilt in place, which gives the next case a fresh count
        // and no old device. The member must hold a live object again because the fixture destroys
        // it at the end.
        direct3d.~HookedDirect3D();
        new (&direct3d) HookedDirect3D();
    }
}

TEST_F(RunTest, StartupLevelOpensInTheOpeningPose) {
    const std::string path = WriteTestLevel("app_run_startup.bsp");
    // startupLevel is a bare pointer into path, so the string has to outlive the run.
    app.startupLevel = path.c_str();
    BspLevel* level = nullptr;
    D3DXVECTOR3 position{};
    RunWithFrames([&](int) {
        level = app.level;
        position = app.cameraPosition;
        PostQuitMessage(0);
    });
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->faceCount, 1);
    ExpectVector(position, 50, 60, 60, 0);
    ExpectVector(app.renderer.camera.look, -1, 0, 0, 1e-6f);
}

TEST_F(RunTest, MissingStartupLevelLeavesNoLevel) {
    const std::string path = ::testing::TempDir() + "not there.bsp";
    app.startupLevel = path.c_str();
    // Starting from true makes the test fail if no frame is ever drawn to set it.
    bool hadLevel = true;
    RunWithFrames([&](int) {
        hadLevel = app.level != nullptr;
        PostQuitMessage(0);
    });
    EXPECT_FALSE(hadLevel);
    // The camera still takes the opening position although the file could not be opened.
    ExpectVector(app.renderer.camera.position, 50, 60, 60, 0);
}

}  // namespace
