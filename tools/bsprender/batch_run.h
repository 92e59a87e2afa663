// bsprender --batch LIST -o DIR: every level of the list drawn, each in a worker process of its own,
// into DIR/<archive>/<level>.png, .thumb.png and .json; outputs already current are kept.
#pragma once

#include "extensions/options/command_line.h"

// Exit code: 0 every level drawn, 1 some refused, 2 bad arguments, 3 something failed that may pass
// when tried again.
int RunBatch(CommandLine options);

// The JSON record of a level that was refused before it was drawn, or whose worker ended: parts of
// the record that batch_run.cpp and its tests share.
struct WorkerEnd {
    bool started = false;   // a worker ran (false: refused from the list alone)
    int exitCode = -1;      // when it exited
    int signal = 0;         // when a signal ended it
    bool timedOut = false;  // the parent stopped it at --timeout
    double wallMs = 0.0;
    long peakKb = 0;  // its peak resident memory
    std::string out;  // its stdout and stderr, bounded
    std::string err;
};
