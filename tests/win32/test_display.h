// Unit tests run with virtual windows: DISPLAY is taken away before any test runs. Tests of real
// GTK windows run in a child process on an X display: the one this process was started with, or
// an Xvfb started for the occasion.
#pragma once

#include <string>

namespace test_display {

// ":N" of a usable X server, or "" when there is none and Xvfb cannot be started.
const std::string& AcquireDisplay();

}  // namespace test_display
