// Level benchmarks on OpenArena's levels: loading with every texture, the per-frame visibility and
// face walk, and whole frames on the headless GL device. Skipped when the game data is absent.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_data.h"
#include "bench/bsp_null_device.h"
#include "bsp/bsp_level.h"
#include "platform/linux/device_extensions.h"
#include "platform/linux/recording_device.h"
#include "tests/support/headless_scene.h"

namespace {

namespace fs = std::filesystem;

// The folder of unpacked levels and textures, or "".
const std::string& DataDir() {
    static const std::string dir = BenchDataFolder();
    return dir;
}

std::string LevelPath(const char* name) { return DataDir() + "/maps/" + name + ".bsp"; }

// Inside oasago2, at a deathmatch start, eye height above the floor, facing down its corridor.
const D3DXVECTOR3 kOasago2Pose(1828, 808, 88);
const D3DXVECTOR3 kOasago2Look(-1, 0, 0);

// Runs the body with the current directory at the data folder (texture names are relative to it).
class InDataDir {
public:
    InDataDir() : previous_(fs::current_path()) { fs::current_path(DataDir()); }
    ~InDataDir() {
        std::error_code error;
        fs::current_path(previous_, error);
    }

private:
    fs::path previous_;
};

// Load with every texture finished: the file, the texture files found and decoded, the lightmaps
// brightened and uploaded, both buffers filled. Destruction is outside the timing.
void BM_LoadWithTextures(benchmark::State& state, const char* name) {
    if (DataDir().empty()) {
        state.SkipWithError("OpenArena data not installed");
        return;
    }
    bsptest::HeadlessScene scene;
    if (!scene.Create(800, 600)) {
        state.SkipWithError("no headless GL device");
        return;
    }
    InDataDir inside;
    const std::string path = LevelPath(name);
    int texturesFound = 0;
    int textureCount = 0;
    for (auto _ : state) {
        auto level = std::make_unique<BspLevel>();
        level->SetDevice(scene.device);
        if (!level->Load(path.c_str())) {
            state.SkipWithError("level failed to load");
            return;
        }
        platform::ExtensionsOf(scene.device)->CompleteDeferredFills();
        state.PauseTiming();
        textureCount = level->textureCount;
        texturesFound = 0;
        for (int32_t i = 0; i < level->textureCount; ++i)
            texturesFound += level->textures[i] != nullptr;
        level.reset();
        platform::WaitForDevice(scene.device);
        state.ResumeTiming();
    }
    state.counters["textures"] = textureCount;
    state.counters["found"] = texturesFound;
}
BENCHMARK_CAPTURE(BM_LoadWithTextures, oasago2, "oasago2")->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The largest OpenArena level: 8.2 MB, 11,211 faces.
BENCHMARK_CAPTURE(BM_LoadWithTextures, oa_thor, "oa_thor")->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One whole frame at 800x600 on llvmpipe: clear, scene, the level, present, and the wait for the GL
// to finish it.
void BM_Frame(benchmark::State& state, const char* name) {
    if (DataDir().empty()) {
        state.SkipWithError("OpenArena data not installed");
        return;
    }
    bsptest::HeadlessScene scene;
    if (!scene.Create(800, 600)) {
        state.SkipWithError("no headless GL device");
        return;
    }
    auto level = std::make_unique<BspLevel>();
    {
        InDataDir inside;
        level->SetDevice(scene.device);
        if (!level->Load(LevelPath(name).c_str())) {
            state.SkipWithError("level failed to load");
            return;
        }
    }
    platform::ExtensionsOf(scene.device)->CompleteDeferredFills();
    scene.LookFrom(kOasago2Pose, kOasago2Look);
    for (auto _ : state) {
        scene.Present(*level, kOasago2Pose);
        platform::WaitForDevice(scene.device);
    }
    level.reset();
}
BENCHMARK_CAPTURE(BM_Frame, oasago2, "oasago2")->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Render's own work per frame: FindLeaf, the visibility rebuild over every leaf and leaf face, and the
// walk over the faces with their draw calls, on a device that does nothing.
void BM_VisibilityAndFaceWalk(benchmark::State& state, const char* name) {
    if (DataDir().empty()) {
        state.SkipWithError("OpenArena data not installed");
        return;
    }
    platform::RecordingDevice recording;
    NullDevice null;
    auto level = std::make_unique<BspLevel>();
    level->SetDevice(&recording);
    if (!level->Load(LevelPath(name).c_str())) {
        state.SkipWithError("level failed to load");
        return;
    }
    level->SetDevice(&null);
    for (auto _ : state) {
        level->Render(kOasago2Pose);
        benchmark::ClobberMemory();
    }
    state.counters["draws/frame"] = double(null.draws) / double(state.iterations());
    state.counters["faces"] = level->faceCount;
    level->SetDevice(&recording);  // its objects go back to the device that made them
}
BENCHMARK_CAPTURE(BM_VisibilityAndFaceWalk, oasago2, "oasago2")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
