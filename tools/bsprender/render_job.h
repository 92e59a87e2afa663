// One run of bsprender: load the level on the headless device, draw it from the pose, write the
// image and print the statistics.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "extensions/options/command_line.h"

const int kExitRendered = 0;
const int kExitFailed = 1;  // the level, the device or the output failed
const int kExitUsage = 2;   // bad arguments

class BspLevel;

// What a collection run's worker adds to a job.
struct RenderJobHooks {
    // An archive searched before the data folder's (the level's own add-on); with folderArchives
    // false the only one.
    std::string addOnArchive;
    bool folderArchives = true;
    // Sees the level and the frame as read back for the image, before the image is written.
    std::function<void(const BspLevel& level, const std::vector<uint32_t>& argb, int width, int height)> frameRead;
};

// Messages go to stderr, the statistics line to stdout. Returns the process exit code.
int RunRenderJob(const CommandLine& options, const RenderJobHooks* hooks = nullptr);
