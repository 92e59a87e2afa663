// The frame-rate counter: frames counted over periods of at least one second.
#pragma once

#include "platform/win32_api.h"

struct FrameRate {
    bool started;
    DWORD lastTime;        // clock reading of the previous call, milliseconds
    DWORD frameCount;      // calls since the last update of the rate
    float elapsedSeconds;  // seconds summed since the last update of the rate
};

// Counts one frame, reading the clock once (twice on the very first call); when a period of at
// least one second is complete, stores its mean rate in framesPerSecond and starts the next one.
void CountFrame(FrameRate& rate, DWORD(WINAPI* readClock)(), float& framesPerSecond);
