#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/frame_rate.h"

namespace {

// The clock CountFrame reads; each test sets it before a call.
DWORD clockNow = 0;
int clockReads = 0;

DWORD WINAPI TestClock() {
    ++clockReads;
    return clockNow;
}

std::string Shown(float framesPerSecond) {
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(framesPerSecond));
    return text;
}

// Frames 100 ms apart from the given start; returns the calls (1-based) that updated the rate.
std::vector<int> RunFrames(FrameRate& rate, DWORD start, int calls, std::vector<std::string>& shown) {
    std::vector<int> updates;
    float framesPerSecond = 0.0f;
    for (int call = 1; call <= calls; ++call) {
        clockNow = start + static_cast<DWORD>(call - 1) * 100u;
        float before = framesPerSecond;
        framesPerSecond = -1.0f;  // any write shows
        CountFrame(rate, TestClock, framesPerSecond);
        if (framesPerSecond != -1.0f) {
            updates.push_back(call);
            shown.push_back(Shown(framesPerSecond));
        } else {
            framesPerSecond = before;
        }
    }
    return updates;
}

TEST(FrameRate, FramesTenthOfASecondApart) {
    FrameRate rate = {};
    std::vector<std::string> shown;
    std::vector<int> updates = RunFrames(rate, 5000, 41, shown);
    // The first call spans no time but is counted, so the first period holds 11 frames.
    EXPECT_EQ(updates, (std::vector<int>{11, 21, 31, 41}));
    EXPECT_EQ(shown, (std::vector<std::string>{"10.999999", "9.999999", "9.999999", "9.999999"}));
    EXPECT_TRUE(rate.started);
    EXPECT_EQ(rate.frameCount, 0u);
    EXPECT_EQ(rate.elapsedSeconds, 0.0f);
}

TEST(FrameRate, FirstCallReadsTheClockTwiceThenOnce) {
    FrameRate rate = {};
    float framesPerSecond = 0.0f;
    clockReads = 0;
    clockNow = 777;
    CountFrame(rate, TestClock, framesPerSecond);
    EXPECT_EQ(clockReads, 2);
    EXPECT_EQ(rate.lastTime, 777u);
    EXPECT_EQ(rate.frameCount, 1u);
    EXPECT_EQ(rate.elapsedSeconds, 0.0f);
    clockNow = 800;
    CountFrame(rate, TestClock, framesPerSecond);
    EXPECT_EQ(clockReads, 3);
    EXPECT_EQ(framesPerSecond, 0.0f);  // still inside the first second
}

TEST(FrameRate, MillisecondCounterWrapGivesTheTrueInterval) {
    FrameRate rate = {};
    std::vector<std::string> shown;
    // Starts 450 ms before the 32-bit counter wraps.
    std::vector<int> updates = RunFrames(rate, 0xFFFFFFFFu - 449u, 21, shown);
    EXPECT_EQ(updates, (std::vector<int>{11, 21}));
    EXPECT_EQ(shown, (std::vector<std::string>{"10.999999", "9.999999"}));
}

TEST(FrameRate, PauseCountsIntoTheNextPeriod) {
    FrameRate rate = {true, 1000, 3, 0.3f};
    float framesPerSecond = 42.0f;
    clockNow = 1000 + 9000;  // nine seconds with no frame
    CountFrame(rate, TestClock, framesPerSecond);
    EXPECT_NEAR(framesPerSecond, 4.0f / 9.3f, 1e-6f);
    EXPECT_EQ(rate.lastTime, 10000u);
    EXPECT_EQ(rate.frameCount, 0u);
}

}  // namespace
