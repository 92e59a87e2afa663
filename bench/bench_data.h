// The folder of unpacked levels and textures the benchmarks read: BSPVIEW_DATA when set, else the
// one scripts/levels.sh keeps; "" when it holds no maps/oasago2.bsp.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string BenchDataFolder() {
    namespace fs = std::filesystem;
    std::string output;
    if (const char* set = std::getenv("BSPVIEW_DATA"); set && *set) {
        output = set;
    } else {
        const fs::path source = fs::path(__FILE__).parent_path().parent_path();
        const std::string command = "bash '" + (source / "scripts/levels.sh").string() + "' 2>/dev/null";
        if (std::FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
                output = buffer;
            if (pclose(pipe) != 0) output.clear();
        }
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
    }
    std::error_code error;
    return fs::exists(fs::path(output) / "maps/oasago2.bsp", error) ? output : std::string();
}
