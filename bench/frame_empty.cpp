// One empty frame of the viewer: the blue clear, the five overlay lines and the present, through
// the real Renderer and ViewerApp::RenderFrame with no level, on the headless device at 800x600.
#include <benchmark/benchmark.h>

#include "app/viewer_app.h"
#include "platform/linux/d3d9_factory.h"
#include "platform/linux/headless_device.h"

namespace {

void EmptyFrame(benchmark::State& state) {
    platform::SetDirect3DFactory([] { return platform::CreateHeadlessDirect3D(); });
    ViewerApp app;
    if (app.renderer.Initialize(nullptr, 800, 600, 20) < 0) {
        state.SkipWithError("no headless device (EGL)");
        platform::SetDirect3DFactory({});
        return;
    }
    app.renderer.SetTextColor(0.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < 10; ++i) {
        app.RenderFrame();  // glyph atlas and GL objects made here, not in the timed frames
    }
    platform::WaitForDevice(app.renderer.device);

    for (auto _ : state) {
        app.RenderFrame();
        platform::WaitForDevice(app.renderer.device);
    }
    state.SetItemsProcessed(state.iterations());
    app.renderer.ReleaseDevice();
    platform::SetDirect3DFactory({});
}

BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
