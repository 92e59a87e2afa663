// OpenArena's levels and textures, unpacked once per machine for the tests that need real data.
#pragma once

#include <string>
#include <vector>

namespace bsptest {

// A folder holding maps/*.bsp and the textures they name, or "" when the game data is not installed
// (the caller skips, saying why). The cache of scripts/levels.sh, or a folder of our own if it fails.
std::string RealDataDir();

// The level files under RealDataDir()/maps, sorted.
std::vector<std::string> RealLevels(const std::string& dataDir);

extern const char* const kNoRealDataMessage;

}  // namespace bsptest
