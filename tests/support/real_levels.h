// OpenArena's levels and textures, unpacked once per machine (by the test_data fixture, before the
// tests) for the tests that need real data.
#pragma once

#include <string>
#include <vector>

namespace bsptest {

// A folder holding maps/*.bsp and the textures they name, or "" when the game data is not prepared
// (the caller skips, saying why): BSPVIEW_DATA when set, else the folder the test_data fixture wrote.
// Nothing is unpacked here.
std::string RealDataDir();

// The level files under RealDataDir()/maps, sorted.
std::vector<std::string> RealLevels(const std::string& dataDir);

extern const char* const kNoRealDataMessage;

}  // namespace bsptest
