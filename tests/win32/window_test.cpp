// Virtual windows (no display): what the window calls send and report.
#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/gtk_window.h"
#include "platform/linux/win32_testing.h"
#include "platform/win32_api.h"
#include "resources/resource.h"

namespace {

// One message as the window procedure saw it. The defaulted comparison lets a test check message,
// wParam and lParam in a single EXPECT_EQ.
struct Delivered {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Delivered&) const = default;
};

std::vector<Delivered> g_log;
// What LoggingProc answers to WM_CREATE: 0 lets creation go on, -1 refuses it. SetUp puts it back
// to 0, so a refusal doesn't leak into the next test.
LRESULT g_createResult = 0;

// Logs before it handles, so a message sent from inside DefWindowProcA lands after the one that
// caused it. The close test depends on this order.
LRESULT CALLBACK LoggingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_log.push_back({message, wParam, lParam});
    if (message == WM_CREATE) {
        return g_createResult;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Has no WS_VISIBLE, so windows start hidden and the tests can tell creation from the first show.
constexpr DWORD kViewerStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

class VirtualWindowTest : public ::testing::Test {
protected:
    // Runs once for the suite, because registering the same class name twice fails. The two
    // classes differ only in name and menu, which lets tests compare client sizes with and without
    // a menu bar.
    static void SetUpTestSuite() {
        WNDCLASSA withMenu{};
        withMenu.style = CS_HREDRAW | CS_VREDRAW;
        withMenu.lpfnWndProc = LoggingProc;
        withMenu.hInstance = GetModuleHandleA(nullptr);
        withMenu.hIcon = LoadIconA(withMenu.hInstance, MAKEINTRESOURCE(IDI_MAIN));
        withMenu.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        withMenu.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        withMenu.lpszMenuName = MAKEINTRESOURCE(IDR_MENU);
        withMenu.lpszClassName = "virtual test with menu";
        ASSERT_NE(RegisterClassA(&withMenu), 0);
        WNDCLASSA plain = withMenu;
        plain.lpszMenuName = nullptr;
        plain.lpszClassName = "virtual test plain";
        ASSERT_NE(RegisterClassA(&plain), 0);
    }
    // The log and the message queue are shared by the whole process, so both are emptied before
    // each test.
    void SetUp() override {
        platform::ResetMessageQueue();
        g_log.clear();
        g_createResult = 0;
    }
    // A test that has already destroyed its window must set window to nullptr, or it would be
    // destroyed a second time here.
    void TearDown() override {
        if (window != nullptr) {
            DestroyWindow(window);
        }
        platform::ResetMessageQueue();
    }
    // Stores the handle in the fixture so that TearDown destroys it. Call it once per test: a
    // second call would overwrite the first handle. width and height are the outer size, menu bar
    // included.
    HWND Create(const char* className, int width = 800, int height = 600) {
        window = CreateWindowExA(0, className, "caption", kViewerStyle, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        return window;
    }
    // Searches from the newest message back. Without a WM_SIZE in the log it returns all zeros,
    // which matches none of the sizes the tests expect.
    Delivered LastSize() const {
        for (auto it = g_log.rbegin(); it != g_log.rend(); ++it) {
            if (it->message == WM_SIZE) {
                return *it;
            }
        }
        return {};
    }
    HWND window = nullptr;
};

TEST_F(VirtualWindowTest, CreationSendsCreateAndTheSizeComesWithTheFirstShow) {
    ASSERT_FALSE(platform::HasDisplay());
    ASSERT_NE(Create("virtual test with menu"), nullptr);
    // WM_CREATE must be the only message so far; a WM_SIZE sent during creation would make this
    // fail.
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].message, static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(platform::GlAreaOf(window), nullptr);
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "creation messages are sent, not posted";

    // Until then the client area is the outer size less the menu bar.
    RECT adjusted{0, 0, 0, 0};
    // Starting from an empty rectangle, the top edge moves up by exactly the menu height, so its
    // negated value is that height.
    AdjustWindowRectEx(&adjusted, kViewerStyle, TRUE, 0);
    int menuHeight = -adjusted.top;
    EXPECT_GT(menuHeight, 0);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.bottom - client.top, 600 - menuHeight);
    ShowWindow(window, SW_SHOWNORMAL);
    // WM_SIZE packs the width into the low word of lParam and the height into the high word.
    EXPECT_EQ(LastSize(), (Delivered{WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600 - menuHeight)}));
}

TEST_F(VirtualWindowTest, AdjustAndSetWindowPosGiveTheWantedClientArea) {
    ASSERT_NE(Create("virtual test with menu"), nullptr);
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE), static_cast<LONG>(kViewerStyle));
    EXPECT_EQ(GetWindowLongA(window, GWL_EXSTYLE), 0);
    ASSERT_NE(GetMenu(window), nullptr);

    // Asks for the outer rectangle around an 800 x 600 client area. Only the height may grow,
    // since the menu bar is the sole addition expected.
    RECT rect{0, 0, 800, 600};
    ASSERT_TRUE(AdjustWindowRectEx(&rect, GetWindowLongA(window, GWL_STYLE), GetMenu(window) != nullptr,
                                   GetWindowLongA(window, GWL_EXSTYLE)));
    EXPECT_EQ(rect.right - rect.left, 800);
    EXPECT_GT(rect.bottom - rect.top, 600);
    // Clears the log so that LastSize can only find a WM_SIZE caused by the SetWindowPos below.
    g_log.clear();
    ASSERT_TRUE(
        SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER | SWP_NOMOVE));
    EXPECT_EQ(LastSize(), (Delivered{WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600)}));
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(outer.bottom - outer.top, rect.bottom - rect.top);

    // Resizing reports a size but must not show the window.
    EXPECT_FALSE(IsWindowVisible(window));
    g_log.clear();
    // ShowWindow returns whether the window was visible before, hence false on the first show. The
    // size is reported again although it hasn't changed since SetWindowPos.
    EXPECT_FALSE(ShowWindow(window, SW_SHOWNORMAL));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(LastSize(), (Delivered{WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600)}));
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE), static_cast<LONG>(kViewerStyle | WS_VISIBLE));
    int width = 0;
    int height = 0;
    platform::GetClientSize(window, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

TEST_F(VirtualWindowTest, WithoutAMenuTheOuterSizeIsTheClientSize) {
    ASSERT_NE(Create("virtual test plain", 320, 200), nullptr);
    EXPECT_EQ(GetMenu(window), nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    EXPECT_EQ(LastSize().lParam, MAKELPARAM(320, 200));
    RECT rect{0, 0, 320, 200};
    // The style includes WS_CAPTION, yet the top stays at 0: a caption takes no room in these
    // calculations.
    AdjustWindowRectEx(&rect, kViewerStyle, FALSE, 0);
    EXPECT_EQ(rect.top, 0);
}

TEST_F(VirtualWindowTest, CloseGoesThroughDefaultProcessingToDestroy) {
    ASSERT_NE(Create("virtual test with menu"), nullptr);
    g_log.clear();
    // LoggingProc passes WM_CLOSE to DefWindowProcA, which destroys the window; WM_DESTROY is
    // therefore logged before SendMessageA returns.
    EXPECT_EQ(SendMessageA(window, WM_CLOSE, 0, 0), 0);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(g_log[1].message, static_cast<UINT>(WM_DESTROY));
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_FALSE(DestroyWindow(window)) << "the handle is dead";
    // Keeps TearDown from using the dead handle.
    window = nullptr;
}

TEST_F(VirtualWindowTest, DefaultProcessingAnswersOtherMessagesWithZero) {
    ASSERT_NE(Create("virtual test plain"), nullptr);
    g_log.clear();
    for (UINT message : {WM_SYSKEYDOWN, WM_MOUSEWHEEL, WM_PAINT, WM_ERASEBKGND, WM_SYSCOMMAND}) {
        // Called directly, not through LoggingProc, so the log would only fill if default
        // processing sent further messages to the window.
        EXPECT_EQ(DefWindowProcA(window, message, 0, 0), 0);
    }
    EXPECT_TRUE(g_log.empty());
}

TEST_F(VirtualWindowTest, CreateRefusedByTheProcedureGivesNoWindow) {
    // Must be set before Create, since WM_CREATE is answered during that call.
    g_createResult = -1;
    EXPECT_EQ(Create("virtual test plain"), nullptr);
    ASSERT_FALSE(g_log.empty());
    // The procedure still gets WM_DESTROY after refusing, so it can release what it had set up by
    // then.
    EXPECT_EQ(g_log.back().message, static_cast<UINT>(WM_DESTROY));
}

TEST_F(VirtualWindowTest, UnknownClassAndDuplicateRegistration) {
    EXPECT_EQ(Create("no such class"), nullptr);
    // The class lookup fails before there is a window, so the procedure is never called.
    EXPECT_TRUE(g_log.empty());
    WNDCLASSA again{};
    again.lpfnWndProc = LoggingProc;
    again.lpszClassName = "VIRTUAL TEST PLAIN";  // class names ignore case
    EXPECT_EQ(RegisterClassA(&again), 0);
}

TEST_F(VirtualWindowTest, MaximiseAndMinimiseReportTheirSizeType) {
    ASSERT_NE(Create("virtual test plain", 400, 300), nullptr);
    ShowWindow(window, SW_SHOWMAXIMIZED);
    EXPECT_EQ(LastSize().wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
    ShowWindow(window, SW_MINIMIZE);
    // A minimised window reports a client area of 0 x 0.
    EXPECT_EQ(LastSize(), (Delivered{WM_SIZE, SIZE_MINIMIZED, 0}));
    ShowWindow(window, SW_RESTORE);
    // Restoring brings back the 400 x 300 given at creation, not the maximised size the window had
    // in between.
    EXPECT_EQ(LastSize(), (Delivered{WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 300)}));
}

}  // namespace
