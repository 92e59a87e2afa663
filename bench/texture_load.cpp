// All surface textures of an OpenArena level (oasago2, and the one with the most images) through
// D3DXCreateTextureFromFileA on the headless device, until every texture is filled and uploaded. Needs the unpacked
// game data (scripts/levels.sh; BSPVIEW_DATA names its folder).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/headless_bench_device.h"
#include "platform/d3dx9_api.h"
#include "platform/linux/device_extensions.h"
#include "platform/linux/headless_device.h"

namespace {

// BSPVIEW_DATA wins, then XDG_CACHE_HOME, then HOME. The folder isn't checked here; a wrong one
// shows up later as an empty file list.
std::string DataFolder() {
    if (const char* data = std::getenv("BSPVIEW_DATA")) return data;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    return cache ? std::string(cache) + "/bspview/openarena"
                 : std::string(home ? home : "") + "/.cache/bspview/openarena";
}

// The image files of the level's texture records, found as the viewer finds them (.jpg, then .tga).
std::vector<std::string> LevelTextureFiles(const std::string& folder, const char* level) {
    std::vector<std::string> files;
    FILE* f = std::fopen((folder + "/maps/" + level + ".bsp").c_str(), "rb");
    if (!f) return files;
    uint8_t header[8 + 17 * 8];
    if (std::fread(header, 1, sizeof header, f) == sizeof header && std::memcmp(header, "IBSP", 4) == 0) {
        // Directory entries are 8 bytes each after the 8-byte start of the header, so entry 1 has
        // its offset at byte 16 and its length at byte 20.
        int32_t offset = 0, length = 0;
        std::memcpy(&offset, header + 8 + 1 * 8, 4);
        std::memcpy(&length, header + 8 + 1 * 8 + 4, 4);
        // A negative length counts as zero; converted straight to size_t it would ask for an
        // enormous buffer.
        std::vector<char> lump(size_t(length > 0 ? length : 0));
        if (std::fseek(f, offset, SEEK_SET) == 0 && std::fread(lump.data(), 1, lump.size(), f) == lump.size()) {
            // Only whole 72-byte records are read: a lump of 150 bytes gives those at 0 and 72,
            // and the last 6 bytes are ignored. strnlen keeps a name without a terminator within
            // its 64 bytes.
            for (size_t i = 0; i + 72 <= lump.size(); i += 72) {
                const std::string name(lump.data() + i, strnlen(lump.data() + i, 64));
                for (const char* extension : {".jpg", ".tga"}) {
                    const std::string path = folder + "/" + name + extension;
                    if (access(path.c_str(), R_OK) == 0) {
                        files.push_back(path);
                        // The first extension found wins, so a record adds at most one file; a
                        // name with neither adds none.
                        break;
                    }
                }
            }
        }
    }
    std::fclose(f);
    return files;
}

void BM_LevelTextures(benchmark::State& state, const char* level) {
    // Static, so both levels and repeated calls by the benchmark library share one device.
    static HeadlessBenchDevice headless;
    const std::vector<std::string> files = LevelTextureFiles(DataFolder(), level);
    if (!headless.device) {
        state.SkipWithError("no headless device");
        return;
    }
    if (files.empty()) {
        state.SkipWithError("level not found: run scripts/levels.sh or set BSPVIEW_DATA");
        return;
    }
    std::vector<IDirect3DTexture9*> textures(files.size(), nullptr);
    size_t loaded = 0;
    for (auto _ : state) {
        loaded = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            if (D3DXCreateTextureFromFileA(headless.device, files[i].c_str(), &textures[i]) >= 0) ++loaded;
        }
        // Both calls stay inside the timing, so that it covers filling and upload and not just the
        // create calls.
        platform::ExtensionsOf(headless.device)->CompleteDeferredFills();
        platform::WaitForDevice(headless.device);
        state.PauseTiming();
        for (IDirect3DTexture9*& t : textures) {
            if (t) t->Release();
            // A slot left pointing at a released texture would be released again if the next
            // create failed without writing to it.
            t = nullptr;
        }
        state.ResumeTiming();
    }
    // loaded restarts at zero in each iteration, so the counter shows the last pass, not a sum.
    state.counters["files"] = double(files.size());
    state.counters["loaded"] = double(loaded);
}
// Wall-clock time, because the main thread's CPU time would miss work done on other threads and
// time spent waiting.
BENCHMARK_CAPTURE(BM_LevelTextures, oasago2, "oasago2")->Unit(benchmark::kMillisecond)->UseRealTime();
// The level with the most image files of the set (79).
BENCHMARK_CAPTURE(BM_LevelTextures, am_underworks2, "am_underworks2")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
