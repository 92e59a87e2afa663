// A minimal level file for the application tests: one triangle, one lightmap, two leaves of one
// cluster that sees itself.
#pragma once

#include <string>

// Writes the level under the test's temporary directory and returns its path.
std::string WriteTestLevel(const std::string& name);
