// One level of a collection run, in a process of its own: the picture, the thumbnail made from it, and
// on stdout the statistics line and the spawn point for the parent's record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extensions/options/command_line.h"
#include "tools/bsprender/batch_plan.h"

// The exit code of a worker whose failure may pass when tried again (a write failed).
const int kExitTryAgain = 3;

// The thumbnail's size: the picture's shape with its longer side `side` (never 0).
void ThumbnailSize(int width, int height, int side, int* thumbWidth, int* thumbHeight);
// The picture shrunk by averaging the source pixels each thumbnail pixel covers.
std::vector<uint32_t> ShrinkImage(const std::vector<uint32_t>& argb, int width, int height, int thumbWidth,
                                  int thumbHeight);

struct WorkerJob {
    CommandLine options;  // the run's, --textures made absolute
    std::string startFolder;
    std::string picture;  // absolute output paths
    std::string thumbnail;
};

// Runs in the forked child: draws the level and ends the process with its exit code.
[[noreturn]] void RunBatchWorker(const WorkerJob& job, const BatchLevel& level);
