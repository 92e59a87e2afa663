// The windowed device on a real GTK window. Needs an X display (DISPLAY set, e.g. Xvfb); each
// scenario runs in a child process so GTK starts fresh there.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/d3d9_api.h"
#include "platform/linux/d3d9_factory.h"
#include "platform/linux/gtk_window.h"
#include "platform/linux/headless_device.h"
#include "platform/win32_api.h"

namespace {

#define CHECK(condition)                                                                       \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            return false;                                                                      \
        }                                                                                      \
    } while (0)

HWND MakeWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "device test";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "device test", "device test", WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 320, 240, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window) ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

void Pump(int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 5) {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        usleep(5000);
    }
}

// The area's pixel at its centre, as the X server shows it.
uint32_t ShownCentre(HWND window) {
    GtkWidget* area = platform::GlAreaOf(window);
    const int w = gtk_widget_get_allocated_width(area), h = gtk_widget_get_allocated_height(area);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(area), 0, 0, w, h);
    if (!shot) return 0;
    const guchar* p = gdk_pixbuf_get_pixels(shot) + (h / 2) * gdk_pixbuf_get_rowstride(shot) +
                      (w / 2) * gdk_pixbuf_get_n_channels(shot);
    const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    g_object_unref(shot);
    return rgb;
}

bool PresentShowsTheBackBufferStretched() {
    HWND window = MakeWindow();
    CHECK(window != nullptr);
    Pump(100);
    IDirect3D9* d3d = platform::CreateWindowedDirect3D();
    CHECK(d3d != nullptr);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 160;  // half the client size: the blit stretches it
    p.BackBufferHeight = 120;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    CHECK(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                            &device) == D3D_OK);
    for (D3DCOLOR color : {0xFF00FF00u, 0xFFFF0000u}) {
        CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0) == D3D_OK);
        CHECK(device->BeginScene() == D3D_OK);
        CHECK(device->EndScene() == D3D_OK);
        CHECK(device->Present(nullptr, nullptr, nullptr, nullptr) == D3D_OK);
        Pump(300);
        CHECK(ShownCentre(window) == (color & 0xFFFFFF));
    }
    // Presenting does not wait for the display: many frames take far less than 60 a second would.
    const gint64 start = g_get_monotonic_time();
    for (int i = 0; i < 120; ++i) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        device->Present(nullptr, nullptr, nullptr, nullptr);
        if (i % 10 == 0) Pump(0);
    }
    CHECK(g_get_monotonic_time() - start < 1000000);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    CHECK(platform::ReadBackBuffer(device, pixels, w, h) && w == 160 && pixels[0] == 0xFF0000FFu);
    CHECK(device->Release() == 0);
    DestroyWindow(window);
    Pump(50);
    d3d->Release();
    return true;
}

bool NoWindowOrNoGlMeansNotAvailable() {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    CHECK(d3d != nullptr);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 64;
    p.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    CHECK(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &device) == D3DERR_NOTAVAILABLE);
    CHECK(device == nullptr);
    HWND window = MakeWindow();
    CHECK(window != nullptr);
    const bool glDisabled = std::getenv("GDK_GL") && std::string(std::getenv("GDK_GL")) == "disable";
    const HRESULT made = d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &p, &device);
    CHECK(made == (glDisabled ? D3DERR_NOTAVAILABLE : D3D_OK));
    if (device) device->Release();
    DestroyWindow(window);
    d3d->Release();
    return true;
}

class WindowedDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "needs an X display";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

#define RUN_IN_CHILD(scenario) EXPECT_EXIT(std::_Exit(scenario() ? 0 : 1), ::testing::ExitedWithCode(0), "")

TEST_F(WindowedDeviceTest, PresentShowsTheBackBufferWithoutWaiting) {
    RUN_IN_CHILD(PresentShowsTheBackBufferStretched);
}

TEST_F(WindowedDeviceTest, NullWindowIsRefused) { RUN_IN_CHILD(NoWindowOrNoGlMeansNotAvailable); }

TEST_F(WindowedDeviceTest, DisabledGlIsRefused) {
    EXPECT_EXIT(
        {
            setenv("GDK_GL", "disable", 1);
            std::_Exit(NoWindowOrNoGlMeansNotAvailable() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
