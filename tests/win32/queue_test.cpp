/*
 * Exercises the message queue through the Win32 calls: posting, peeking, getting, waiting,
 * dispatching and quitting. The plain tests post to a null window and create none; the derived
 * fixture adds a window whose procedure records what reaches it. The queue and the record outlive
 * a single test, so both are cleared before each one. Posted messages go from PostMessageA through
 * the queue to DispatchMessageA, while sent ones go straight to the procedure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/linux/win32_testing.h"
#include "platform/win32_api.h"

namespace {

constexpr UINT kPing = 0x0400;
std::vector<UINT> g_delivered;

// 42 is a value to recognise: it shows that the procedure's own result comes back through
// SendMessageA and DispatchMessageA.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_delivered.push_back(message);
    return message == kPing ? 42 : DefWindowProcA(window, message, wParam, lParam);
}

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetMessageQueue();
        g_delivered.clear();
    }
    void TearDown() override { platform::ResetMessageQueue(); }
};

TEST_F(QueueTest, PeekWithoutRemoveKeepsTheMessageAndOrderIsArrivalOrder) {
    ASSERT_TRUE(PostMessageA(nullptr, WM_COMMAND, 40002, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_KEYDOWN, 'W', 7));
    MSG msg{};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_COMMAND));
    }
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(msg.wParam, 40002u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('W'));
    EXPECT_EQ(msg.lParam, 7);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(QueueTest, QuitIsHandedOutAfterThePostedMessagesWithItsCode) {
    // The quit is asked for first but comes last: it is held back until the posted message is
    // gone. GetMessageA then hands it out once, with FALSE as its result and the code 3 in wParam.
    PostQuitMessage(3);
    PostMessageA(nullptr, WM_COMMAND, 40001, 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_COMMAND));

    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(QueueTest, QuitWorksWithoutAnyWindowEverMade) {
    PostQuitMessage(0);
    MSG msg{};
    // Starts at 99 so that the 0 checked below must have been written by GetMessageA.
    msg.wParam = 99;
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 0u);
}

TEST_F(QueueTest, RangeFilterPicksMatchingMessagesAndLeavesTheRest) {
    PostMessageA(nullptr, WM_MOUSEMOVE, 0, 1);
    PostMessageA(nullptr, WM_KEYDOWN, 'A', 0);
    MSG msg{};
    // The mouse message arrived first but lies outside the range, so it is passed over and stays
    // for the unfiltered peek below.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_MOUSEMOVE));
}

TEST_F(QueueTest, WaitMessageReturnsOnceAnotherThreadPosts) {
    std::thread poster([] {
        // The delay gives the main thread time to block in WaitMessage before the post wakes it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageA(nullptr, WM_COMMAND, 1, 0);
    });
    EXPECT_TRUE(WaitMessage());
    poster.join();
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    // With a message already waiting it does not block.
    PostQuitMessage(0);
    EXPECT_TRUE(WaitMessage());
}

class WindowQueueTest : public QueueTest {
protected:
    void SetUp() override {
        QueueTest::SetUp();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = CountingProc;
        windowClass.lpszClassName = "queue test class";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, "queue test class", "queue", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        // Creating the window already sends messages to the procedure, and the tests compare the
        // whole list.
        g_delivered.clear();
    }
    // The window goes before the queue is reset, so that nothing its destruction might post is
    // left for the next test.
    void TearDown() override {
        DestroyWindow(window);
        QueueTest::TearDown();
    }
    HWND window = nullptr;
};

TEST_F(WindowQueueTest, SentMessagesRunAtOncePostedOnesOnlyWhenDispatched) {
    EXPECT_EQ(SendMessageA(window, kPing, 0, 0), 42);
    EXPECT_EQ(g_delivered, std::vector<UINT>{kPing});
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));

    g_delivered.clear();
    ASSERT_TRUE(PostMessageA(window, kPing, 0, 0));
    EXPECT_TRUE(g_delivered.empty());
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, window);
    TranslateMessage(&msg);
    EXPECT_EQ(DispatchMessageA(&msg), 42);
    EXPECT_EQ(g_delivered, std::vector<UINT>{kPing});
}

TEST_F(WindowQueueTest, WindowFilterAndMessagesOfADestroyedWindow) {
    PostMessageA(nullptr, WM_COMMAND, 5, 0);
    PostMessageA(window, WM_COMMAND, 6, 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 6u);

    HWND gone = window;
    DestroyWindow(gone);
    // The test has destroyed the window itself; null keeps TearDown from passing the dead handle
    // on.
    window = nullptr;
    EXPECT_FALSE(PostMessageA(gone, WM_COMMAND, 7, 0));
    // Message 6 went with its window, so only 5, which was posted to no window, is left.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageA(&msg), 0);
}

}  // namespace
