/*
 * Chooses the folder of real game data once per process and lists the levels in it. An empty
 * folder name tells the caller to skip.
 */
#include "tests/support/real_levels.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace bsptest {

namespace fs = std::filesystem;

const char* const kNoRealDataMessage =
    "OpenArena data not prepared (not installed, or the test run without ctest's test_data fixture and "
    "without BSPVIEW_DATA): skipped";

namespace {

// One known map and the textures directory stand for the whole set; a file system error counts as
// absent.
bool Complete(const fs::path& dir) {
    std::error_code error;
    return !dir.empty() && fs::exists(dir / "maps" / "oasago2.bsp", error) && fs::is_directory(dir / "textures", error);
}

// The folder the test_data fixture wrote, or "".
std::string PreparedFolder() {
#ifdef BSPVIEW_LEVELS_FILE
    std::ifstream file(BSPVIEW_LEVELS_FILE);
    std::string folder;
    std::getline(file, folder);
    return folder;
#else
    return "";
#endif
}

}  // namespace

std::string RealDataDir() {
    static const std::string dir = [] {
        const char* named = std::getenv("BSPVIEW_DATA");
        // An empty variable counts as unset, but one naming an incomplete folder gives "" with no
        // fallback to the prepared folder.
        const std::string folder = named != nullptr && *named != '\0' ? std::string(named) : PreparedFolder();
        return Complete(folder) ? folder : std::string();
    }();
    return dir;
}

std::vector<std::string> RealLevels(const std::string& dataDir) {
    std::vector<std::string> levels;
    std::error_code error;
    // A missing maps directory sets the error, so the list comes back empty.
    for (fs::directory_iterator it(fs::path(dataDir) / "maps", error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (it->path().extension() == ".bsp") levels.push_back(it->path().string());
    }
    // Directory iteration has no specified order.
    std::sort(levels.begin(), levels.end());
    return levels;
}

}  // namespace bsptest
