// One run of bsprender: load the level on the headless device, draw it from the pose, write the
// image and print the statistics.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "extensions/options/command_line.h"

const int kExitRendered = 0;
const int kExitFailed = 1;  // the level, the device or the output failed
const int kExitUsage = 2;   // bad arguments

// Messages go to stderr, the statistics line to stdout. Returns the process exit code.
// frameRead, when given, sees the frame as read back for the image, before the image is written.
using FrameReadHook = std::function<void(const std::vector<uint32_t>& argb, int width, int height)>;
int RunRenderJob(const CommandLine& options, const FrameReadHook& frameRead = nullptr);
