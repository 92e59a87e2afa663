// The period of the frame-rate counter ends when the summed seconds, not the summed milliseconds,
// reach one: 0.001f is a little more than a millisecond, but the float sum of many of them falls
// behind, so a counter of whole milliseconds would end the period a frame too early.
#include <gtest/gtest.h>

#include "app/frame_rate.h"

namespace {

DWORD clockNow = 0;
DWORD WINAPI TestClock() { return clockNow; }

// The 1-based call that first updates the rate, frames `step` milliseconds apart.
int FirstUpdate(DWORD step, float& shown) {
    FrameRate rate = {};
    for (int call = 1; call <= 5000; ++call) {
        clockNow = 1000 + static_cast<DWORD>(call - 1) * step;
        shown = -1.0f;
        CountFrame(rate, TestClock, shown);
        if (shown != -1.0f) return call;
    }
    return 0;
}

TEST(FrameRatePeriod, EndsOnTheSumOfSecondsNotOfMilliseconds) {
    const struct {
        DWORD step;
        int call;  // whole milliseconds reach 1000 one call earlier for the first two
    } cases[] = {{1, 1002}, {2, 502}, {16, 64}, {100, 11}};
    for (const auto& c : cases) {
        float shown = 0.0f;
        EXPECT_EQ(FirstUpdate(c.step, shown), c.call) << c.step << " ms frames";
        EXPECT_GT(shown, 0.0f);
    }
}

// These gaps sum to 0.99999999 s in double arithmetic, whose float rounding is 1.0: the period
// ends on the next frame, not on the last of them.
TEST(FrameRatePeriod, EndsOnTheUnroundedSum) {
    const DWORD gaps[] = {17, 3, 3, 13, 33, 1, 17, 5, 13, 5, 100, 1, 333, 17, 99, 5, 99, 17, 99, 33, 50, 17, 2, 5, 13};
    FrameRate rate = {};
    float shown = -1.0f;
    clockNow = 7000;
    CountFrame(rate, TestClock, shown);
    for (DWORD gap : gaps) {
        clockNow += gap;
        CountFrame(rate, TestClock, shown);
        ASSERT_EQ(shown, -1.0f) << "the period ended early";
    }
    clockNow += 1;
    CountFrame(rate, TestClock, shown);
    EXPECT_NE(shown, -1.0f);
}

}  // namespace
