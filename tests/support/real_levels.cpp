#include "tests/support/real_levels.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace bsptest {

namespace fs = std::filesystem;

const char* const kNoRealDataMessage =
    "OpenArena data not installed (/usr/share/games/openarena/baseoa/pak6-patch088.pk3): skipped";

namespace {

const char* const kPaks = "/usr/share/games/openarena/baseoa";

bool Complete(const fs::path& dir) {
    std::error_code error;
    return fs::exists(dir / "maps" / "oasago2.bsp", error) && fs::is_directory(dir / "textures", error);
}

std::string Unpacked() {
    std::string name = "bspview-bsp-data-";
    name += std::to_string(getuid());
    const fs::path target = fs::temp_directory_path() / name;
    if (Complete(target) && fs::exists(target / ".complete")) return target.string();
    // Unpack beside the target and rename, so a run that is interrupted or races another leaves no
    // half-filled folder behind.
    const fs::path staging = target.string() + ".staging-" + std::to_string(getpid());
    std::error_code error;
    fs::remove_all(staging, error);
    fs::create_directories(staging, error);
    const std::string paks = kPaks;
    std::string quoted = "'";
    quoted += staging.string();
    quoted += "'";
    std::string command;
    if (fs::exists(paks + "/pak4-textures.pk3")) {
        command += "unzip -qqo " + paks + "/pak4-textures.pk3 'textures/*' -d " + quoted + " >/dev/null 2>&1; ";
    }
    command += "unzip -qqo " + paks + "/pak6-patch088.pk3 'maps/*.bsp' 'textures/*' -d " + quoted + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1 || !Complete(staging)) {
        fs::remove_all(staging, error);
        return "";
    }
    std::FILE* stamp = std::fopen((staging / ".complete").c_str(), "w");
    if (stamp != nullptr) std::fclose(stamp);
    fs::remove_all(target, error);
    fs::rename(staging, target, error);
    if (error) fs::remove_all(staging, error);
    return Complete(target) ? target.string() : "";
}

// The project's data script keeps one unpacked cache per machine; it prints the folder.
std::string FromDataScript() {
#ifdef BSPVIEW_SOURCE_DIR
    const std::string command = std::string("bash '") + BSPVIEW_SOURCE_DIR + "/scripts/levels.sh' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    if (pclose(pipe) != 0) return "";
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    const size_t lastLine = output.rfind('\n');
    if (lastLine != std::string::npos) output.erase(0, lastLine + 1);
    return Complete(output) ? output : "";
#else
    return "";
#endif
}

}  // namespace

std::string RealDataDir() {
    static const std::string dir = [] {
        std::error_code error;
        if (!fs::exists(std::string(kPaks) + "/pak6-patch088.pk3", error)) return std::string();
        std::string cached = FromDataScript();
        return cached.empty() ? Unpacked() : cached;
    }();
    return dir;
}

std::vector<std::string> RealLevels(const std::string& dataDir) {
    std::vector<std::string> levels;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(dataDir) / "maps", error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (it->path().extension() == ".bsp") levels.push_back(it->path().string());
    }
    std::sort(levels.begin(), levels.end());
    return levels;
}

}  // namespace bsptest
