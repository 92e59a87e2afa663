// What our options cost on OpenArena's levels: whole frames through the real Renderer and
// ViewerApp::DrawFrame with and without --unmirrored and --patches, and the tessellation of the
// patches alone. Skipped when the game data is absent.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_data.h"
#include "extensions/options/opening_pose.h"
#include "app/viewer_app.h"
#include "bsp/bsp_level.h"
#include "platform/linux/d3d9_factory.h"
#include "platform/linux/device_extensions.h"
#include "platform/linux/headless_device.h"

namespace {

namespace fs = std::filesystem;

// The folder of unpacked levels and textures, or "".
const std::string& DataDir() {
    static const std::string dir = BenchDataFolder();
    return dir;
}

struct FrameCase {
    const char* level;
    bool unmirrored;
    bool patches;
    bool atPatches;  // pul1ctf's hall of arches, else the opening pose
};

// The viewer's frame without the overlay, as bsprender draws it, until the GL has finished it.
void BM_ViewerFrame(benchmark::State& state, FrameCase c) {
    if (DataDir().empty()) {
        state.SkipWithError("OpenArena data not installed");
        return;
    }
    platform::SetDirect3DFactory([] { return platform::CreateHeadlessDirect3D(); });
    {
        ViewerApp app;
        app.options.unmirrored = c.unmirrored;
        app.options.patches = c.patches;
        app.renderer.mirrored = app.options.unmirrored;
        if (app.renderer.Initialize(nullptr, 800, 600, 20) < 0) {
            state.SkipWithError("no headless device (EGL)");
            platform::SetDirect3DFactory({});
            return;
        }
        SetOpeningPose(app.renderer.camera);
        if (c.atPatches) {
            app.renderer.camera.SetPosition(D3DXVECTOR3(0, 154, 203));
            app.renderer.camera.Yaw(1.5707964f);
        }
        app.renderer.UpdateViewTransform();
        auto level = std::make_unique<BspLevel>();
        const fs::path previous = fs::current_path();
        fs::current_path(DataDir());
        level->SetDevice(app.renderer.device);
        ApplyLevelExtensions(app.options, level->extensions);
        const bool loaded = level->Load((DataDir() + "/maps/" + c.level + ".bsp").c_str());
        fs::current_path(previous);
        if (loaded) {
            platform::ExtensionsOf(app.renderer.device)->CompleteDeferredFills();
            app.level = level.get();
            for (int i = 0; i < 10; ++i)
                app.DrawFrame(false);
            platform::WaitForDevice(app.renderer.device);
            for (auto _ : state) {
                app.DrawFrame(false);
                platform::WaitForDevice(app.renderer.device);
            }
            state.counters["patch triangles"] = static_cast<double>(level->patchTable.indices.size() / 3);
        } else {
            state.SkipWithError("level failed to load");
        }
        app.level = nullptr;
        level.reset();
        app.renderer.ReleaseDevice();
    }
    platform::SetDirect3DFactory({});
}
BENCHMARK_CAPTURE(BM_ViewerFrame, oasago2, FrameCase{"oasago2", false, false, false})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ViewerFrame, oasago2_unmirrored, FrameCase{"oasago2", true, false, false})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ViewerFrame, pul1ctf_arches, FrameCase{"pul1ctf", false, false, true})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ViewerFrame, pul1ctf_arches_patches, FrameCase{"pul1ctf", false, true, true})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The tessellation of every patch of a level, on its own (the file already read).
void BM_BuildPatchTable(benchmark::State& state, const char* name) {
    if (DataDir().empty()) {
        state.SkipWithError("OpenArena data not installed");
        return;
    }
    BspLevel level;  // no device: nothing but the arrays
    if (!level.Load((DataDir() + "/maps/" + name + ".bsp").c_str())) {
        state.SkipWithError("level failed to load");
        return;
    }
    level.extensions.patches = true;
    PatchTable table;
    for (auto _ : state) {
        BuildPatchTable(level.Records(), table);
        benchmark::DoNotOptimize(table.vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(table.vertices.size());
    state.counters["indices"] = static_cast<double>(table.indices.size());
}
// The most patch vertices of the OpenArena levels.
BENCHMARK_CAPTURE(BM_BuildPatchTable, pul1ctf, "pul1ctf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildPatchTable, oa_thor, "oa_thor")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
