// The windowed device on a real GTK window. Needs an X display (DISPLAY set, e.g. Xvfb); each
// scenario runs in a child process so GTK starts fresh there.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d9_api.h"
#include "platform/linux/d3d9_factory.h"
#include "platform/linux/gtk_window.h"
#include "platform/linux/headless_device.h"
#include "platform/win32_api.h"
#include "tests/support/device_setup.h"

// Last: Xlib's macros must not reach the headers above.
#include <epoxy/gl.h>
#include <gdk/gdkx.h>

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

// A width or height of 0: the client area's.
IDirect3DDevice9* MakeDevice(IDirect3D9* d3d, HWND window, UINT width, UINT height) {
    return devicesetup::CreateViewerDevice(d3d, width, height, window);
}

bool PresentColor(IDirect3DDevice9* device, D3DCOLOR color) {
    CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0) == D3D_OK);
    CHECK(device->BeginScene() == D3D_OK);
    CHECK(device->EndScene() == D3D_OK);
    CHECK(device->Present(nullptr, nullptr, nullptr, nullptr) == D3D_OK);
    return true;
}

Display* XDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// The native window's own pixels as the X server holds them once it has done every request so far
// (the frame presented last included), as 0xRRGGBB.
std::vector<uint32_t> NativePixels(HWND window, int* width, int* height) {
    const ::Window xid = platform::NativeClientWindow(window);
    if (xid == 0) return {};
    XSync(XDisplay(), False);
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(XDisplay(), xid, &root, &x, &y, &w, &h, &border, &depth)) return {};
    XImage* image = XGetImage(XDisplay(), xid, 0, 0, w, h, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (unsigned row = 0; row < h; ++row)
        for (unsigned column = 0; column < w; ++column)
            pixels[row * w + column] = static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF;
    XDestroyImage(image);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return pixels;
}

// Every pixel of the native window is the colour.
bool NativeWindowIs(HWND window, uint32_t rgb) {
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = NativePixels(window, &w, &h);
    CHECK(!pixels.empty());
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] != rgb) {
            std::fprintf(stderr, "pixel %zu of %dx%d is %06x, not %06x\n", i, w, h, pixels[i], rgb);
            return false;
        }
    }
    return true;
}

// Each frame is in the native window as soon as Present has returned, with no GTK paint between;
// both when frames go straight into the window (the back buffer has its size) and when the back
// buffer is stretched over it, also after the window has changed size. Until the first frame the
// window is white, and the last frame stays there while nothing is presented.
bool FramesReachTheNativeWindowInOrder() {
    HWND window = MakeWindow();
    CHECK(window != nullptr);
    Pump(100);
    IDirect3D9* d3d = platform::CreateWindowedDirect3D();
    CHECK(d3d != nullptr);
    const struct { UINT width, height; } sizes[] = {{0, 0}, {160, 120}};
    for (const auto& size : sizes) {
        IDirect3DDevice9* device = MakeDevice(d3d, window, size.width, size.height);
        CHECK(device != nullptr);
        CHECK(platform::NativeClientWindow(window) != 0);
        CHECK(NativeWindowIs(window, 0xFFFFFF));
        for (D3DCOLOR color : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF123456u, 0xFF000000u, 0xFFFEDCBAu}) {
            CHECK(PresentColor(device, color));
            CHECK(NativeWindowIs(window, color & 0xFFFFFF));
        }
        Pump(300);
        CHECK(NativeWindowIs(window, 0xFEDCBA));
        // A larger client area, then the first size again: the back buffer is spread over the
        // larger one, and each frame still fills the window.
        for (int outer : {480, 320}) {
            CHECK(SetWindowPos(window, nullptr, 0, 0, outer, outer * 3 / 4, SWP_NOMOVE | SWP_NOZORDER));
            Pump(100);
            for (D3DCOLOR color : {0xFF00FFFFu, 0xFFFF00FFu}) {
                CHECK(PresentColor(device, color));
                int w = 0, h = 0;
                CHECK(!NativePixels(window, &w, &h).empty() && w == outer);
                CHECK(NativeWindowIs(window, color & 0xFFFFFF));
            }
        }
        CHECK(device->Release() == 0);
        // The window is GTK's again.
        CHECK(platform::NativeClientWindow(window) == 0);
    }
    DestroyWindow(window);
    Pump(50);
    d3d->Release();
    return true;
}

// A client area of no size, and a window destroyed between the start of a frame and its Present:
// no crash, no X error (GDK would end the process), no GL error, and the device refuses to go on.
bool VanishingWindowsAreSurvived() {
    HWND window = MakeWindow();
    CHECK(window != nullptr);
    Pump(100);
    IDirect3D9* d3d = platform::CreateWindowedDirect3D();
    CHECK(d3d != nullptr);
    IDirect3DDevice9* device = MakeDevice(d3d, window, 0, 0);
    CHECK(device != nullptr);
    CHECK(PresentColor(device, 0xFF00FF00u));
    CHECK(SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER));
    Pump(100);
    for (int i = 0; i < 3; ++i)
        CHECK(PresentColor(device, 0xFFFF0000u));
    CHECK(glGetError() == GL_NO_ERROR);
    CHECK(SetWindowPos(window, nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER));
    Pump(100);
    CHECK(PresentColor(device, 0xFF0000FFu));
    CHECK(NativeWindowIs(window, 0x0000FF));
    CHECK(glGetError() == GL_NO_ERROR);

    CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFF00u, 1.0f, 0) == D3D_OK);
    CHECK(device->BeginScene() == D3D_OK);
    DestroyWindow(window);
    Pump(50);
    device->EndScene();
    CHECK(device->Present(nullptr, nullptr, nullptr, nullptr) != D3D_OK);
    CHECK(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFF00u, 1.0f, 0) != D3D_OK);
    XSync(XDisplay(), False);
    Pump(50);
    CHECK(device->Release() == 0);
    d3d->Release();
    return true;
}

bool PresentShowsTheBackBufferStretched() {
    HWND window = MakeWindow();
    CHECK(window != nullptr);
    Pump(100);
    IDirect3D9* d3d = platform::CreateWindowedDirect3D();
    CHECK(d3d != nullptr);
    // Half the client size: the blit stretches it.
    IDirect3DDevice9* device = MakeDevice(d3d, window, 160, 120);
    CHECK(device != nullptr);
    const char* native = std::getenv("BSPVIEW_GL_NATIVE_WINDOW");
    CHECK((platform::NativeClientWindow(window) != 0) == !(native && std::string(native) == "0"));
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

// The GtkGLArea path, kept for displays with no native X windows.
TEST_F(WindowedDeviceTest, GlAreaPathShowsTheBackBufferWithoutWaiting) {
    EXPECT_EXIT(
        {
            setenv("BSPVIEW_GL_NATIVE_WINDOW", "0", 1);
            std::_Exit(PresentShowsTheBackBufferStretched() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(WindowedDeviceTest, FramesReachTheNativeWindowInOrder) { RUN_IN_CHILD(FramesReachTheNativeWindowInOrder); }

TEST_F(WindowedDeviceTest, VanishingWindowsAreSurvived) { RUN_IN_CHILD(VanishingWindowsAreSurvived); }

TEST_F(WindowedDeviceTest, NullWindowIsRefused) { RUN_IN_CHILD(NoWindowOrNoGlMeansNotAvailable); }

TEST_F(WindowedDeviceTest, DisabledGlIsRefused) {
    for (const char* native : {"1", "0"}) {
        EXPECT_EXIT(
            {
                setenv("GDK_GL", "disable", 1);
                setenv("BSPVIEW_GL_NATIVE_WINDOW", native, 1);
                std::_Exit(NoWindowOrNoGlMeansNotAvailable() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "BSPVIEW_GL_NATIVE_WINDOW=" << native;
    }
}

}  // namespace
