// Real GTK windows on an X display (Xvfb when none is given). Each scenario runs in a fresh child
// process, since the unit tests of this program run without a display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/gtk_window.h"
#include "platform/linux/win32_testing.h"
#include "platform/win32_api.h"
#include "resources/resource.h"
#include "tests/win32/test_display.h"

namespace {

constexpr DWORD kViewerStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr const char* kCaption = "[Karuvel] BSP Viewer for D3D";

struct Delivered {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Sent messages land here at once, posted ones only when a pump loop dispatches them, so a message
// taken by WaitForPosted does not appear.
std::vector<Delivered> g_sent;  // what reached the procedure

// Records before handing on, so a message that DefWindowProcA sends in turn stands after the one
// that caused it: WM_CLOSE comes first, the WM_DESTROY it leads to later.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_sent.push_back({message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

// Leaves the enclosing function with false, so it fits only functions that return bool. Scenarios
// run in a child process, where a failure can be told only by text on stderr and by the exit
// status that RUN_ON_DISPLAY makes of the false.
#define CHECK(condition)                                                                       \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            return false;                                                                      \
        }                                                                                      \
    } while (0)

// Evaluates each argument once and prints both values on a mismatch. The static_cast to long long
// takes integers and enums but no pointers, so handles are compared first and the bool is passed
// in.
#define CHECK_EQ(a, b)                                                                                        \
    do {                                                                                                      \
        long long left_ = static_cast<long long>(a);                                                          \
        long long right_ = static_cast<long long>(b);                                                         \
        if (left_ != right_) {                                                                                \
            std::fprintf(stderr, "%s:%d: %s = %lld, %s = %lld\n", __FILE__, __LINE__, #a, left_, #b, right_); \
            return false;                                                                                     \
        }                                                                                                     \
    } while (0)

// Makes the hidden window that the scenarios start from. The 800 x 600 given here is the size of
// the whole window, menu included, so the client area is right only after FitAndShow.
HWND CreateViewerWindow() {
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hIcon = LoadIconA(windowClass.hInstance, MAKEINTRESOURCE(IDI_MAIN));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = MAKEINTRESOURCE(IDR_MENU);
    windowClass.lpszClassName = kCaption;
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, kCaption, kCaption, kViewerStyle, CW_USEDEFAULT, CW_USEDEFAULT, 800, 600, nullptr,
                           nullptr, windowClass.hInstance, nullptr);
}

// Fits the client area to 800 x 600 the way the viewer does, then shows the window.
bool FitAndShow(HWND window) {
    // AdjustWindowRectEx grows this client rectangle outward, so its top can turn negative and the
    // window size is a difference of edges. If a menu 25 pixels high were all that is added, top
    // would be -25 and the height 625.
    RECT rect{0, 0, 800, 600};
    CHECK(AdjustWindowRectEx(&rect, GetWindowLongA(window, GWL_STYLE), GetMenu(window) != nullptr,
                             GetWindowLongA(window, GWL_EXSTYLE)));
    CHECK(
        SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER | SWP_NOMOVE));
    ShowWindow(window, SW_SHOWNORMAL);
    return true;
}

// Searches from the newest record back and gives null when there is none. The pointer aims into
// g_sent, so it is good only until the next message is recorded or the list is cleared.
const Delivered* LastSent(UINT message) {
    for (auto it = g_sent.rbegin(); it != g_sent.rend(); ++it) {
        if (it->message == message) {
            return &*it;
        }
    }
    return nullptr;
}

// Pumps the queue until a posted message of the given kind comes (others are dispatched).
bool WaitForPosted(UINT message, MSG* found, int timeoutMs = 3000) {
    // Only the sleeps are counted: 3000 ms means 600 rounds of 5 ms, plus whatever the dispatching
    // takes. On a timeout *found is left as it was.
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The match is removed from the queue but not dispatched, so the window procedure does
            // not see it. Everything older has been dispatched and is gone, so callers must wait
            // for messages in the order they arrive.
            if (msg.message == message) {
                *found = msg;
                return true;
            }
            DispatchMessageA(&msg);
        }
        usleep(5000);
    }
    return false;
}

// Keeps going for the full time even when the queue is empty, 40 rounds for Pump(200), which gives
// focus changes, menus and resizes time to happen.
void Pump(int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 5) {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
        usleep(5000);
    }
}

// Waits for the command to end, so the keys have been sent by the time the caller starts pumping.
// A missing xdotool gives a nonzero status too.
bool Xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

bool ClientAreaIsExactly800By600() {
    g_sent.clear();
    HWND window = CreateViewerWindow();
    CHECK(window != nullptr);
    CHECK(platform::HasDisplay());
    CHECK(g_sent.size() >= 1);
    CHECK_EQ(g_sent[0].message, WM_CREATE);
    CHECK(LastSent(WM_SIZE) == nullptr);  // a hidden window hears of its size when fitted or shown
    RECT adjusted{0, 0, 0, 0};
    AdjustWindowRectEx(&adjusted, kViewerStyle, TRUE, 0);
    int menuHeight = -adjusted.top;
    CHECK(menuHeight > 10);

    CHECK(FitAndShow(window));
    const Delivered* last = LastSent(WM_SIZE);
    // WM_SIZE packs the client size into one value, width low and height high: 600 * 65536 + 800 =
    // 39322400 for this window.
    CHECK_EQ(LOWORD(last->lParam), 800);
    CHECK_EQ(HIWORD(last->lParam), 600);
    RECT client{};
    CHECK(GetClientRect(window, &client));
    CHECK_EQ(client.right, 800);
    CHECK_EQ(client.bottom, 600);
    GtkWidget* area = platform::GlAreaOf(window);
    CHECK(area != nullptr);
    CHECK_EQ(gtk_widget_get_allocated_width(area), 800);
    CHECK_EQ(gtk_widget_get_allocated_height(area), 600);
    GtkWidget* toplevel = gtk_widget_get_toplevel(area);
    CHECK(gtk_window_get_resizable(GTK_WINDOW(toplevel)));  // so that it can still be maximised
    CHECK(std::string(gtk_window_get_title(GTK_WINDOW(toplevel))) == kCaption);
    CHECK(gtk_window_get_icon(GTK_WINDOW(toplevel)) != nullptr);

    // Still exact after the events that follow the map.
    Pump(200);
    CHECK(GetClientRect(window, &client));
    CHECK_EQ(client.right, 800);
    CHECK_EQ(client.bottom, 600);
    DestroyWindow(window);
    return true;
}

bool GlAreaHasAContextBeforeTheWindowIsShown() {
    HWND window = CreateViewerWindow();
    CHECK(window != nullptr);
    GtkWidget* area = platform::GlAreaOf(window);
    CHECK(area != nullptr);
    CHECK(!IsWindowVisible(window));
    // Realising creates the GDK windows without putting anything on screen. GtkGLArea makes its
    // context when it is realised, so the error and the context can be asked for only after this.
    gtk_widget_realize(gtk_widget_get_toplevel(area));
    CHECK(gtk_widget_get_realized(area));
    GError* error = gtk_gl_area_get_error(GTK_GL_AREA(area));
    if (error != nullptr) {
        std::fprintf(stderr, "GL area error: %s\n", error->message);
        return false;
    }
    gtk_gl_area_make_current(GTK_GL_AREA(area));
    GdkGLContext* context = gtk_gl_area_get_context(GTK_GL_AREA(area));
    CHECK(context != nullptr);
    int major = 0;
    int minor = 0;
    gdk_gl_context_get_version(context, &major, &minor);
    // Major and minor are folded into one number: 3.3 gives 33 and passes, 3.2 gives 32 and fails,
    // 4.0 gives 40.
    CHECK(major * 10 + minor >= 33);
    DestroyWindow(window);
    return true;
}

bool MenuMnemonicsPostCommands() {
    HWND window = CreateViewerWindow();
    CHECK(window != nullptr);
    CHECK(FitAndShow(window));
    Pump(100);
    MSG msg{};
    CHECK(Xdotool("key --clearmodifiers alt+f"));
    // The menu must be open and hold the keyboard before the next key arrives, or the letter would
    // go to the window as a plain key press.
    Pump(300);
    CHECK(Xdotool("key o"));
    CHECK(WaitForPosted(WM_COMMAND, &msg));
    CHECK_EQ(LOWORD(msg.wParam), ID_FILE_OPEN);
    CHECK_EQ(msg.hwnd == window, true);

    CHECK(Xdotool("key alt+f"));
    Pump(300);
    CHECK(Xdotool("key x"));
    CHECK(WaitForPosted(WM_COMMAND, &msg));
    CHECK_EQ(LOWORD(msg.wParam), ID_FILE_EXIT);
    DestroyWindow(window);
    return true;
}

bool KeysAndMouseBecomeMessages() {
    HWND window = CreateViewerWindow();
    CHECK(window != nullptr);
    CHECK(SetWindowPos(window, nullptr, 200, 150, 0, 0, SWP_NOZORDER | SWP_NOSIZE));  // room on the left
    CHECK(FitAndShow(window));
    Pump(100);
    MSG msg{};
    CHECK(Xdotool("key w"));
    CHECK(WaitForPosted(WM_KEYDOWN, &msg));
    CHECK_EQ(msg.wParam, 'W');
    CHECK(WaitForPosted(WM_KEYUP, &msg));
    CHECK_EQ(msg.wParam, 'W');
    CHECK(Xdotool("key shift+d"));
    CHECK(WaitForPosted(WM_KEYDOWN, &msg));
    // Shift is a key of its own and its WM_KEYDOWN comes ahead of the one for D, so one extra
    // message may have to be passed over.
    if (msg.wParam == VK_SHIFT) {
        CHECK(WaitForPosted(WM_KEYDOWN, &msg));
    }
    CHECK_EQ(msg.wParam, 'D');
    CHECK(Xdotool("key space Escape"));
    CHECK(WaitForPosted(WM_KEYDOWN, &msg));
    CHECK_EQ(msg.wParam, VK_SPACE);
    CHECK(WaitForPosted(WM_KEYDOWN, &msg));
    CHECK_EQ(msg.wParam, VK_ESCAPE);

    GtkWidget* area = platform::GlAreaOf(window);
    int originX = 0;
    int originY = 0;
    // GtkGLArea draws in its parent's GDK window, so the origin found here is that window's;
    // adding the allocation offset inside it gives the screen position of client pixel (0, 0).
    gdk_window_get_origin(gtk_widget_get_window(area), &originX, &originY);
    GtkAllocation allocation;
    gtk_widget_get_allocation(area, &allocation);
    originX += allocation.x;
    originY += allocation.y;
    char command[256];
    std::snprintf(command, sizeof command, "mousemove %d %d mousedown 3 mousemove %d %d mouseup 3", originX + 100,
                  originY + 50, originX + 150, originY + 70);
    CHECK(Xdotool(command));
    CHECK(WaitForPosted(WM_RBUTTONDOWN, &msg));
    CHECK_EQ(LOWORD(msg.lParam), 100);
    CHECK_EQ(HIWORD(msg.lParam), 50);
    CHECK(WaitForPosted(WM_RBUTTONUP, &msg));
    CHECK_EQ(LOWORD(msg.lParam), 150);
    CHECK_EQ(HIWORD(msg.lParam), 70);

    // Released left of the window: the implicit grab still delivers it, x packed as 16 bits.
    std::snprintf(command, sizeof command, "mousemove %d %d mousedown 3 mousemove %d %d mouseup 3", originX + 10,
                  originY + 10, originX - 50, originY + 10);
    CHECK(Xdotool(command));
    CHECK(WaitForPosted(WM_RBUTTONUP, &msg));
    // 50 pixels left of the client area is x = -50, and 65536 - 50 = 65486 = 0xFFCE; the half that
    // holds y is not disturbed by the sign.
    CHECK_EQ(LOWORD(msg.lParam), 0xFFCE);
    CHECK_EQ(HIWORD(msg.lParam), 10);

    // Holding a key auto-repeats: one WM_KEYDOWN for each repeat, marked as already down.
    CHECK(Xdotool("keydown w sleep 1.2 keyup w"));
    int presses = 0;
    bool repeatMarked = false;
    // The xdotool call has already lasted the whole 1.2 seconds, so the presses are waiting; 300
    // ms without another WM_KEYDOWN ends the count.
    while (WaitForPosted(WM_KEYDOWN, &msg, 300)) {
        if (msg.wParam == 'W') {
            ++presses;
            // Bit 30 of lParam is the previous key state: clear on the first press, set on
            // repeats.
            repeatMarked = repeatMarked || ((static_cast<DWORD>(msg.lParam) >> 30) & 1) != 0;
        }
    }
    CHECK(presses >= 3);
    CHECK(repeatMarked);
    DestroyWindow(window);
    return true;
}

// Types into the dialog from a background xdotool once it has had time to appear.
void TypeIntoDialogLater(const std::string& keys) {
    // GetOpenFileNameA blocks until the dialog closes, so the keys must be arranged before it is
    // called. The trailing & lets the shell return at once, and the brackets keep all the commands
    // in keys behind the same sleep.
    std::string command = "(sleep 1.5; xdotool " + keys + ") >/dev/null 2>&1 &";
    std::system(command.c_str());
}

// The return value is true in every case; what the dialog answered comes back through result and
// path. size is the buffer length the dialog is told and must not exceed MAX_PATH, the real one.
bool OpenDialogWith(HWND window, const std::string& keys, BOOL* result, std::string* path, DWORD size = MAX_PATH) {
    char buffer[MAX_PATH] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = window;
    ofn.lpstrFilter = "QUAKE3 BSP Files(*.BSP)\0*.BSP\0";
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = size;
    ofn.Flags = OFN_NOCHANGEDIR;
    TypeIntoDialogLater(keys);
    *result = GetOpenFileNameA(&ofn);
    *path = buffer;
    return true;
}

bool FileDialogTakesTypedPaths() {
    char folderTemplate[] = "/tmp/bspview-dialog-XXXXXX";
    CHECK(mkdtemp(folderTemplate) != nullptr);
    std::string folder = folderTemplate;
    std::string existing = folder + "/level.bsp";
    std::FILE* file = std::fopen(existing.c_str(), "wb");
    CHECK(file != nullptr);
    std::fclose(file);
    char before[4096];
    CHECK(getcwd(before, sizeof before) != nullptr);

    HWND window = CreateViewerWindow();
    CHECK(window != nullptr);
    CHECK(FitAndShow(window));
    Pump(100);

    BOOL result = FALSE;
    std::string path;
    CHECK(OpenDialogWith(window, "type --delay 15 '" + existing + "'; xdotool key Return", &result, &path));
    CHECK(result);
    CHECK(path == existing);

    // OFN_FILEMUSTEXIST is not among the flags, so a name with no file behind it must be accepted
    // and returned as typed.
    std::string missing = folder + "/missing.bsp";
    CHECK(OpenDialogWith(window, "type --delay 15 '" + missing + "'; xdotool key Return", &result, &path));
    if (!result || path != missing) {
        std::fprintf(stderr, "typed missing file: result %d path '%s'\n", result, path.c_str());
        return false;
    }

    CHECK(OpenDialogWith(window, "key Escape", &result, &path));
    CHECK(!result);
    CHECK(path.empty());

    // A path longer than the buffer fails as Windows does.
    CHECK(OpenDialogWith(window, "type --delay 15 '" + existing + "'; xdotool key Return", &result, &path, 8));
    // The path has 36 characters and needs 37 with its NUL, against the 8 that were offered.
    CHECK(!result);

    char after[4096];
    CHECK(getcwd(after, sizeof after) != nullptr);
    CHECK(std::string(before) == after);

    // The window is active again once the dialog has gone, so the viewer goes on drawing.
    Pump(300);
    // Opening the dialog takes the activation away, so the newest WM_ACTIVATE must be the one that
    // gives it back.
    const Delivered* activation = LastSent(WM_ACTIVATE);
    CHECK(activation != nullptr);
    CHECK_EQ(LOWORD(activation->wParam), WA_ACTIVE);
    DestroyWindow(window);
    std::remove(existing.c_str());
    rmdir(folder.c_str());
    return true;
}

// Escape closes the dialog through its delete event; closed that way again and again, it leaves no
// GLib warning or critical on stderr (each once came from destroying the dialog a second time).
bool FileDialogClosedByEscapeWarnsNothing() {
    HWND window = CreateViewerWindow();
    CHECK(window != nullptr);
    CHECK(FitAndShow(window));
    Pump(100);

    std::fflush(stderr);
    char logTemplate[] = "/tmp/bspview-dialog-log-XXXXXX";
    int log = mkstemp(logTemplate);
    CHECK(log >= 0);
    int savedStderr = dup(2);
    CHECK(dup2(log, 2) == 2);
    // Results are gathered and checked at the end: a CHECK inside the loop would print into the
    // log file while stderr is redirected.
    bool allCancelled = true;
    for (int i = 0; i < 4; ++i) {
        BOOL result = TRUE;
        std::string path;
        OpenDialogWith(window, "key Escape", &result, &path);
        allCancelled = allCancelled && !result && path.empty();
        Pump(100);
    }
    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);

    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    // The writes through descriptor 2 moved the file offset, which both descriptors share, so
    // reading must start with a rewind.
    lseek(log, 0, SEEK_SET);
    while ((count = read(log, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(count));
    close(log);
    std::remove(logTemplate);
    if (text.find("CRITICAL") != std::string::npos || text.find("WARNING") != std::string::npos) {
        std::fprintf(stderr, "the dialog warned:\n%s\n", text.c_str());
        return false;
    }
    CHECK(allCancelled);
    DestroyWindow(window);
    return true;
}

bool CloseBoxLeadsToDestroy() {
    HWND window = CreateViewerWindow();
    CHECK(window != nullptr);
    CHECK(FitAndShow(window));
    GtkWidget* toplevel = gtk_widget_get_toplevel(platform::GlAreaOf(window));
    // Drops the records from creating and showing, so that index 0 below is the first message the
    // close request causes.
    g_sent.clear();
    gtk_window_close(GTK_WINDOW(toplevel));  // what the window manager's close box asks
    Pump(200);
    CHECK(g_sent.size() >= 2);
    CHECK_EQ(g_sent[0].message, WM_CLOSE);
    CHECK(LastSent(WM_DESTROY) != nullptr);
    // DefWindowProcA answered WM_CLOSE by destroying the window, so its handle must no longer lead
    // to a menu or a GL area, and no DestroyWindow call is needed here.
    CHECK(GetMenu(window) == nullptr);
    CHECK(platform::GlAreaOf(window) == nullptr);
    return true;
}

class GtkWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = test_display::AcquireDisplay();
        if (display.empty()) {
            GTEST_SKIP() << "no X server and no Xvfb";
        }
        // This style starts the test program anew for the child instead of only forking it, so no
        // GTK or thread state comes along from the parent.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    std::string display;
};

// DISPLAY has to be set before the scenario makes its first window, since GTK picks the display
// when it starts up. _Exit ends the child without running static destructors or exit handlers.
// Only status 0, from a scenario that returned true, counts as a pass.
#define RUN_ON_DISPLAY(scenario)                   \
    EXPECT_EXIT(                                   \
        {                                          \
            setenv("DISPLAY", display.c_str(), 1); \
            std::_Exit(scenario() ? 0 : 1);        \
        },                                         \
        ::testing::ExitedWithCode(0), "")

TEST_F(GtkWindowTest, AdjustedWindowHasExactly800By600ClientPixels) { RUN_ON_DISPLAY(ClientAreaIsExactly800By600); }

TEST_F(GtkWindowTest, GlAreaHasAContextBeforeTheWindowIsShown) {
    RUN_ON_DISPLAY(GlAreaHasAContextBeforeTheWindowIsShown);
}

TEST_F(GtkWindowTest, AltFThenItemLetterPostsTheCommand) { RUN_ON_DISPLAY(MenuMnemonicsPostCommands); }

TEST_F(GtkWindowTest, KeysAndRightDragBecomeMessages) { RUN_ON_DISPLAY(KeysAndMouseBecomeMessages); }

TEST_F(GtkWindowTest, CloseBoxSendsCloseThenDestroy) { RUN_ON_DISPLAY(CloseBoxLeadsToDestroy); }

TEST_F(GtkWindowTest, FileDialogTakesTypedPathsAndCancel) { RUN_ON_DISPLAY(FileDialogTakesTypedPaths); }

TEST_F(GtkWindowTest, FileDialogClosedByEscapeWarnsNothing) { RUN_ON_DISPLAY(FileDialogClosedByEscapeWarnsNothing); }

}  // namespace
