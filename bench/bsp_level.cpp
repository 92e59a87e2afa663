// Level benchmarks on OpenArena's levels: loading with every texture, the per-frame visibility and
// face walk, and whole frames on the headless GL device. Skipped when the game data is absent.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bsp_null_device.h"
#include "bsp/bsp_level.h"
#include "platform/linux/recording_device.h"

namespace {

namespace fs = std::filesystem;

// The folder of unpacked levels and textures that scripts/levels.sh keeps, or "".
const std::string& DataDir() {
    static const std::string dir = [] {
        const fs::path source = fs::path(__FILE__).parent_path().parent_path();
        const std::string command = "bash '" + (source / "scripts/levels.sh").string() + "' 2>/dev/null";
        std::string output;
        if (std::FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output = buffer;
            if (pclose(pipe) != 0) output.clear();
        }
        while (!output.empty() && output.back() == '\n') output.pop_back();
        std::error_code error;
        return fs::exists(fs::path(output) / "maps/oasago2.bsp", error) ? output : std::string();
    }();
    return dir;
}

std::string LevelPath(const char* name) { return DataDir() + "/maps/" + name + ".bsp"; }

// Inside oasago2, at a deathmatch start, eye height above the floor.
const D3DXVECTOR3 kOasago2Pose(1828, 808, 88);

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
