/*
 * Sums the time between calls and divides the number of calls by it once a second has built up.
 */
#include "app/frame_rate.h"

void CountFrame(FrameRate& rate, DWORD(WINAPI* readClock)(), float& framesPerSecond) {
    // Without a starting reading, the first delta would be the clock's whole value.
    if (!rate.started) {
        rate.started = true;
        rate.lastTime = readClock();
    }
    DWORD now = readClock();
    rate.frameCount += 1;

    // Unsigned difference: still right across the wrap of the millisecond counter.
    DWORD delta = now - rate.lastTime;
    double sum = static_cast<double>(delta) * static_cast<double>(0.001f) + rate.elapsedSeconds;
    rate.elapsedSeconds = static_cast<float>(sum);

    // After the first period, calls 300 ms apart reach 1.2 s on the fourth, giving 4 / 1.2 = 3.3.
    if (sum >= 1.0) {
        framesPerSecond = static_cast<float>(static_cast<double>(rate.frameCount) / rate.elapsedSeconds);
        rate.elapsedSeconds = 0.0f;
        rate.frameCount = 0;
    }
    rate.lastTime = now;
}
