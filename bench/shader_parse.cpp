// Every shader script of the installed game (scripts/*.shader in the archives of BSPVIEW_PAKS, default
// /usr/share/games/openarena/baseoa) parsed into one table, as --shaders reads them at the first
// level. The scripts are inflated once, outside the timing; ArchiveIndex times opening the archives'
// central directories, for comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "extensions/gamedata/shader_script.h"
#include "platform/data_archive.h"

namespace {

std::string PakFolder() {
    const char* paks = std::getenv("BSPVIEW_PAKS");
    return paks != nullptr ? paks : "/usr/share/games/openarena/baseoa";
}

std::vector<std::string> LoadScripts() {
    std::vector<std::string> scripts;
    auto set = platform::ArchiveSet::Open(PakFolder());
    for (const platform::ArchiveMember& member : set->List("scripts/", ".shader")) {
        std::vector<uint8_t> bytes;
        std::string problem;
        if (set->Read(member.name.c_str(), size_t(8) << 20, &bytes, &problem)) {
            scripts.emplace_back(bytes.begin(), bytes.end());
        }
    }
    return scripts;
}

void ParseEveryScript(benchmark::State& state) {
    static const std::vector<std::string> scripts = LoadScripts();
    if (scripts.empty()) {
        state.SkipWithError("no shader scripts in the archives of BSPVIEW_PAKS");
        return;
    }
    size_t bytes = 0;
    size_t shaders = 0;
    for (auto _ : state) {
        ShaderTable table;
        bytes = 0;
        for (const std::string& script : scripts) {
            ShaderScriptFault fault;
            ParseShaderScript(script.data(), script.size(), &table, &fault);
            bytes += script.size();
        }
        shaders = table.size();
        benchmark::DoNotOptimize(table);
    }
    state.counters["scripts"] = double(scripts.size());
    state.counters["shaders"] = double(shaders);
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(ParseEveryScript)->Unit(benchmark::kMillisecond);

void ArchiveIndex(benchmark::State& state) {
    for (auto _ : state) {
        auto set = platform::ArchiveSet::Open(PakFolder());
        benchmark::DoNotOptimize(set->Find("maps/oasago2.bsp", nullptr));
    }
}
BENCHMARK(ArchiveIndex)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    platform::PrepareArchiveReading();  // as both programs do with --archives
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
