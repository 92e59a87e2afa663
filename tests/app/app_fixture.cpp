/*
 * Runs each application test against a recording Direct3D and virtual windows, and undoes what
 * would outlive the test. SetUp installs a factory that hands out the fixture's own direct3d, so a
 * renderer can be initialised only after it, and Device() needs a device already made. TearDown
 * resets the static application object while the factory and direct3d still exist. ScriptedDialog
 * stands in for the open-file dialog and answers from its members.
 */
#include "tests/app/app_fixture.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "bsp/bsp_level.h"

namespace {

// Virtual windows whatever the environment: no display is opened, no real focus or size event
// reaches the tests.
const bool kVirtualWindows = [] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    return true;
}();

}  // namespace

void AppTest::SetUp() {
    ASSERT_TRUE(kVirtualWindows);
    ASSERT_FALSE(platform::HasDisplay());
    platform::ResetMessageQueue();
    platform::SetDirect3DFactory([this] { return static_cast<IDirect3D9*>(&direct3d); });
}

void AppTest::TearDown() {
    ResetViewerApp();
    if (window != NULL) {
        DestroyWindow(window);
        window = NULL;
    }
    // The factory captured this fixture and the dialog handler its ScriptedDialog, both about to
    // be destroyed, so empty functions replace them.
    platform::SetOpenFileNameHandler({});
    platform::SetDirect3DFactory({});
    platform::ResetMessageQueue();
}

// A class name can be registered only once per process, hence the static flag; the window is new
// on each call.
HWND AppTest::MakeWindow() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "bspview app test";
        RegisterClassA(&windowClass);
        registered = true;
    }
    window = CreateWindowExA(0, "bspview app test", "test", WS_CAPTION, 0, 0, 800, 600, NULL, NULL, NULL, NULL);
    return window;
}

void AppTest::Initialize(ViewerApp& app) {
    if (window == NULL) {
        MakeWindow();
    }
    ASSERT_EQ(app.renderer.Initialize(window, 800, 600, 20), 0);
    ASSERT_NE(direct3d.lastDevice, nullptr);
    // Setup calls are dropped, so a test counts only what it causes itself.
    Device().ClearCalls();
}

D3DMATRIX AppTest::DeviceView() {
    D3DMATRIX view{};
    Device().GetTransform(D3DTS_VIEW, &view);
    return view;
}

int AppTest::CountCalls(const std::string& prefix) {
    int count = 0;
    for (const std::string& call : Device().calls) {
        count += call.compare(0, prefix.size(), prefix) == 0;
    }
    return count;
}

bool AppTest::TakeQuit(int* code) {
    bool quit = false;
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = true;
            if (code != nullptr) {
                *code = (int)message.wParam;
            }
        }
    }
    return quit;
}

// The object is static, so it is destroyed and rebuilt in place. Its window goes first, while the
// object is still alive for the messages that sends.
void AppTest::ResetViewerApp() {
    ViewerApp& app = GetViewerApp();
    if (app.mainWindow != NULL) {
        DestroyWindow(app.mainWindow);
    }
    app.~ViewerApp();
    new (&app) ViewerApp();
}

void ScriptedDialog::Install() {
    platform::SetOpenFileNameHandler([this](OPENFILENAMEA* ofn) -> BOOL {
        ++calls;
        last = *ofn;
        filter.clear();
        if (ofn->lpstrFilter != nullptr) {
            const char* p = ofn->lpstrFilter;
            // A single zero only separates two strings; the pair ends the list, and p + 2 keeps
            // both zeros.
            while (p[0] != '\0' || p[1] != '\0') {
                ++p;
            }
            filter.assign(ofn->lpstrFilter, p + 2);
        }
        // Equal length is refused too, as strcpy adds a zero: 260 allows 259 characters.
        if (answer.empty() || answer.size() >= ofn->nMaxFile) {
            return FALSE;
        }
        std::strcpy(ofn->lpstrFile, answer.c_str());
        return TRUE;
    });
}

void ExpectVector(const D3DXVECTOR3& actual, float x, float y, float z, float tolerance) {
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}
