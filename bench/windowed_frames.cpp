// The viewer's frame rate in its real window: the application's own window, device and frame (the
// level, the overlay, Present) on the X display in DISPLAY, from the level's opening pose.
//   bench_windowed_frames [FRAMES [LEVEL]]   (300, maps/oasago2.bsp under the game data)
// The game data is BSPVIEW_DATA, else what scripts/levels.sh prints. Prints one line:
//   frames=N fps=F frame_ms=M frame_ms_median=D present=native|area
// fps and frame_ms are over the whole run; frame_ms_median is the median time from one frame's
// start to the next's (bsprender's frame_ms is a median too).
// BSPVIEW_GL_NATIVE_WINDOW=0 measures the GtkGLArea path.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "app/viewer_app.h"
#include "platform/linux/gtk_window.h"
#include "platform/linux/headless_device.h"
#include "platform/linux/win32_testing.h"

namespace {

namespace fs = std::filesystem;

std::string DataDir() { return BenchDataFolder(); }

// One pass of the viewer's loop: a waiting message, else a frame. True when a frame was drawn.
bool Pass(ViewerApp& app) {
    MSG message{};
    if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (GetMessageA(&message, nullptr, 0, 0)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        return false;
    }
    if (!app.active) return false;
    app.RenderFrame();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::string level = argc > 2 ? argv[2] : "maps/oasago2.bsp";
    const std::string data = DataDir();
    if (frames <= 0 || data.empty() || chdir(data.c_str()) != 0) {
        std::fprintf(stderr, "usage: %s [FRAMES [LEVEL]], with the game data in BSPVIEW_DATA\n", argv[0]);
        return 2;
    }
    ViewerApp& app = GetViewerApp();
    app.CreateMainWindow(GetModuleHandleA(nullptr));
    if (!platform::HasDisplay()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    if (app.renderer.Initialize(app.mainWindow, app.clientWidth, app.clientHeight, 20) < 0) {
        std::fprintf(stderr, "no windowed device\n");
        return 1;
    }
    app.FitWindowToClient();
    ShowWindow(app.mainWindow, SW_SHOWNORMAL);
    app.renderer.SetTextColor(0.0f, 1.0f, 1.0f, 1.0f);
    app.OpenLevel(level.c_str());
    if (app.level == nullptr) {
        std::fprintf(stderr, "%s did not load\n", level.c_str());
        return 1;
    }
    // Untimed frames first: the textures' first use and the window's first paint.
    for (int drawn = 0; drawn < 20;)
        drawn += Pass(app) ? 1 : 0;
    platform::WaitForDevice(app.renderer.device);
    using Clock = std::chrono::steady_clock;
    std::vector<double> intervals;
    intervals.reserve(static_cast<size_t>(frames));
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    for (int drawn = 0; drawn < frames;) {
        if (!Pass(app)) continue;
        ++drawn;
        const Clock::time_point now = Clock::now();
        intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    platform::WaitForDevice(app.renderer.device);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::nth_element(intervals.begin(), intervals.begin() + frames / 2, intervals.end());
    std::printf("frames=%d fps=%.1f frame_ms=%.3f frame_ms_median=%.3f present=%s\n", frames, frames / seconds,
                1000.0 * seconds / frames, intervals[static_cast<size_t>(frames / 2)],
                platform::NativeClientWindow(app.mainWindow) != 0 ? "native" : "area");
    std::fflush(stdout);
    // Straight out: the level and the device go with the process, as the viewer leaves them.
    std::_Exit(0);
}
