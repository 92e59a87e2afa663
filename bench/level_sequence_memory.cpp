// The viewer's resident memory when levels replace one another, on the headless device: oasago2
// opened first, then every level in name order, then oasago2 again. Each level is drawn for a
// number of frames without waiting for them, as the viewer's loop draws, before the next opens.
//   bench_level_sequence_memory [FRAMES]      (default 60)
// Prints VmRSS after oasago2 first and at the end, and their ratio.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/viewer_app.h"
#include "bench/bench_data.h"
#include "bsp/bsp_level.h"
#include "platform/linux/d3d9_factory.h"
#include "platform/linux/headless_device.h"
#include "platform/linux/memory_release.h"

namespace {

void Open(ViewerApp& app, const std::string& path, int frames) {
    app.OpenLevel(path.c_str());
    for (int i = 0; i < frames; ++i)
        app.RenderFrame();
    platform::WaitForDevice(app.renderer.device);
}

long SettledKb() {
    platform::WaitForMemoryRelease();
    return platform::ResidentKb();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string data = BenchDataFolder();
    if (data.empty()) {
        std::fprintf(stderr, "no level data (scripts/levels.sh)\n");
        return 1;
    }
    std::filesystem::current_path(data);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    platform::SetDirect3DFactory([]() -> IDirect3D9* { return platform::CreateHeadlessDirect3D(); });
    ViewerApp& app = GetViewerApp();
    if (app.renderer.Initialize(nullptr, 1024, 768, 20) < 0) {
        std::fprintf(stderr, "no headless device\n");
        return 1;
    }
    std::vector<std::string> levels;
    for (const auto& entry : std::filesystem::directory_iterator("maps"))
        if (entry.path().extension() == ".bsp") levels.push_back(entry.path().string());
    std::sort(levels.begin(), levels.end());

    Open(app, "maps/oasago2.bsp", frames);
    const long alone = SettledKb();
    for (const std::string& level : levels)
        Open(app, level, frames);
    Open(app, "maps/oasago2.bsp", frames);
    const long after = SettledKb();
    std::printf("frames per level: %d\n", frames);
    std::printf("VmRSS, oasago2 first: %ld kB\n", alone);
    std::printf("VmRSS, after %zu levels then oasago2: %ld kB (%.3fx)\n", levels.size(), after,
                alone > 0 ? double(after) / double(alone) : 0.0);
    delete app.level;
    app.level = nullptr;
    app.renderer.ReleaseDevice();
    platform::SetDirect3DFactory({});
    return 0;
}
