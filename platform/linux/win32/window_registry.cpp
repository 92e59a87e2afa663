// Window classes, window handles and the Win32 window calls, with the delivery of messages to a
// window: sent ones to its procedure at once, posted ones into the queue. Sizes follow Windows: the
// size given at creation and to SetWindowPos is the outer size (menu bar included, the window
// manager's frame not), WM_SIZE and GetClientRect give the client area.
#include "platform/linux/win32/window_registry.h"

#include <strings.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/gtk_window.h"
#include "platform/linux/resource_table.h"
#include "platform/linux/win32/gtk_frame.h"
#include "platform/linux/win32/message_queue.h"
#include "platform/linux/win32_functions.h"
#include "platform/linux/win32_testing.h"

namespace platform::win32 {
namespace {

// A virtual menu bar's height, about what Windows gives a one-line menu.
constexpr int kVirtualMenuBarHeight = 20;
// Stand in for CW_USEDEFAULT. A default width brings the default height with it, whatever height
// was passed; a default height alone keeps the given width.
constexpr int kDefaultOuterWidth = 640;
constexpr int kDefaultOuterHeight = 480;

// What RegisterClassA keeps for CreateWindowExA. The strings are copies, so the caller's WNDCLASSA
// need not outlive the registration.
struct WindowClass {
    std::string name;
    WNDPROC procedure = nullptr;
    HICON icon = nullptr;
    bool menuIsId = false;
    uint16_t menuId = 0;
    std::string menuName;
    ATOM atom = 0;
};

// The address of one of these is the HMENU handed out.
struct MenuHandle {
    const MenuResource* resource;
};

// Class names match without regard to case: "Viewer" and "VIEWER" are neither less than the other,
// so the map holds them as one key.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// Has no lock of its own, unlike the message queue, so the maps are for the thread that owns the
// windows.
struct Registry {
    std::map<std::string, WindowClass, CaseInsensitiveLess> classes;
    std::map<uintptr_t, std::unique_ptr<Window>> windows;
    // Held by pointer because the entry's address is the handle, which must survive the vector
    // growing.
    std::vector<std::unique_ptr<MenuHandle>> menus;
    // Only counts up, by 0x10 a window (0x10010, then 0x10020), so a stale handle finds nothing
    // instead of a newer window.
    uintptr_t nextHandle = 0x10010;
    ATOM nextAtom = 0xC000;
    // Stays 0 until a frame reports a real height; MenuBarHeight falls back to the virtual one
    // until then.
    int measuredMenuBarHeight = 0;
};

Registry& TheRegistry() {
    // Never destroyed: the application object is made before us and releases its device, which
    // asks for its window, after our statics would be gone.
    static Registry& registry = *new Registry;
    return registry;
}

// One handle per resource: windows sharing a menu resource get equal HMENUs. Entries are not
// removed, so a handle outlives the windows that used it.
HMENU MenuHandleFor(const MenuResource* resource) {
    Registry& registry = TheRegistry();
    for (const auto& menu : registry.menus) {
        if (menu->resource == resource) {
            return reinterpret_cast<HMENU>(menu.get());
        }
    }
    registry.menus.push_back(std::make_unique<MenuHandle>(MenuHandle{resource}));
    return reinterpret_cast<HMENU>(registry.menus.back().get());
}

int ClampSize(int value) { return value < 0 ? 0 : value; }

// A real window asks its own frame. A virtual one takes the shared height, which is the measured
// one as soon as any frame has reported it.
int MenuHeightOf(const Window& window) {
    if (window.menu == nullptr) {
        return 0;
    }
    if (window.frame != nullptr) {
        return MenuBarHeightOfFrame(window.frame);
    }
    return MenuBarHeight();
}

// The client size after a change of outer size: what GTK allocated if it did, else computed.
void ClientSizeAfterResize(const Window& window, int* width, int* height) {
    // The computed fallback serves virtual windows and frames without an allocation yet: 640x480
    // outside with a 20 pixel bar gives 640x460, and a height smaller than the bar gives 0.
    if (window.frame != nullptr && AllocatedClientSize(window.frame, width, height)) {
        return;
    }
    *width = ClampSize(window.outerWidth);
    *height = ClampSize(window.outerHeight - MenuHeightOf(window));
}

// Minimized is tested first because both flags can be set: ShowWindow leaves maximized alone when
// it minimizes.
WPARAM CurrentSizeType(const Window& window) {
    if (window.minimized) {
        return SIZE_MINIMIZED;
    }
    return window.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

}  // namespace

// The pointer is good only until DestroyWindow erases the record. Look the handle up again after
// any call that can run a window procedure.
Window* LookUpWindow(HWND handle) {
    Registry& registry = TheRegistry();
    auto it = registry.windows.find(reinterpret_cast<uintptr_t>(handle));
    return it == registry.windows.end() ? nullptr : it->second.get();
}

bool IsLiveWindow(HWND handle) { return LookUpWindow(handle) != nullptr; }

WNDPROC ProcedureOf(HWND handle) {
    Window* window = LookUpWindow(handle);
    return window == nullptr ? nullptr : window->procedure;
}

// Runs the procedure at once on the caller's stack, and it may destroy the window before
// returning. A handle with no window gives 0.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = ProcedureOf(window);
    if (procedure == nullptr) {
        return 0;
    }
    // Counted only when there is a procedure to run, so a message to a dead window does not end a
    // WaitMessage.
    NoteMessageSent();
    return procedure(window, message, wParam, lParam);
}

int MenuBarHeight() {
    int measured = TheRegistry().measuredMenuBarHeight;
    return measured > 0 ? measured : kVirtualMenuBarHeight;
}

void SetMeasuredMenuBarHeight(int height) { TheRegistry().measuredMenuBarHeight = height; }

// The fields are stored before WM_SIZE goes out, so a procedure that calls GetClientRect from its
// handler sees the new size. The window may be gone on return, so callers must not touch the
// reference afterwards.
void ReportClientSize(Window& window, int width, int height, WPARAM sizeType) {
    HWND handle = window.handle;
    window.clientWidth = width;
    window.clientHeight = height;
    SendToWindow(handle, WM_SIZE, sizeType, MAKELPARAM(width, height));
}

namespace {

// The frames' signals come back in through the same calls the rest of the layer uses.
constexpr FrameHost kFrameHost{LookUpWindow, SendToWindow, ReportClientSize, SetMeasuredMenuBarHeight};

}  // namespace

}  // namespace platform::win32

namespace platform {

bool HasDisplay() { return win32::GtkAvailable(); }

GtkWidget* GlAreaOf(HWND window) {
    win32::Window* found = win32::LookUpWindow(window);
    if (found == nullptr || found->frame == nullptr) {
        return nullptr;
    }
    return win32::GlAreaOfFrame(found->frame);
}

unsigned long MakeNativeClientWindow(HWND window, unsigned long visualId) {
    win32::Window* found = win32::LookUpWindow(window);
    return found == nullptr ? 0 : win32::ClientXWindowOfFrame(found->frame, true, visualId);
}

// Only asks: with make false no X window is created, so 0 may just mean that none has been made
// yet.
unsigned long NativeClientWindow(HWND window) {
    win32::Window* found = win32::LookUpWindow(window);
    return found == nullptr ? 0 : win32::ClientXWindowOfFrame(found->frame, false);
}

void ReleaseNativeClientWindow(HWND window) {
    if (win32::Window* found = win32::LookUpWindow(window)) {
        win32::ReleaseClientXWindowOfFrame(found->frame);
    }
}

// Gives the recorded client size rather than asking GTK; 0x0 for a dead handle. Either pointer may
// be null.
void GetClientSize(HWND window, int* width, int* height) {
    win32::Window* found = win32::LookUpWindow(window);
    int w = found == nullptr ? 0 : found->clientWidth;
    int h = found == nullptr ? 0 : found->clientHeight;
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
}

}  // namespace platform

using namespace platform::win32;

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr ||
        IS_INTRESOURCE(windowClass->lpszClassName)) {
        return 0;
    }
    Registry& registry = TheRegistry();
    std::string name = windowClass->lpszClassName;
    if (registry.classes.count(name) != 0) {
        return 0;  // as on Windows: the first registration stays
    }
    WindowClass entry;
    entry.name = name;
    entry.procedure = windowClass->lpfnWndProc;
    entry.icon = windowClass->hIcon;
    if (windowClass->lpszMenuName != nullptr) {
        // An integer resource carries its id in the pointer value itself, so it must be told apart
        // before anything reads it as a string.
        if (IS_INTRESOURCE(windowClass->lpszMenuName)) {
            entry.menuIsId = true;
            entry.menuId = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(windowClass->lpszMenuName));
        } else {
            entry.menuName = windowClass->lpszMenuName;
        }
    }
    entry.atom = registry.nextAtom++;
    // Copied out because entry is moved into the map before the return.
    ATOM atom = entry.atom;
    registry.classes.emplace(name, std::move(entry));
    return atom;
}

// Messages without a window, WM_QUIT among them, are not delivered to any procedure. If the window
// died after the message was taken from the queue, SendToWindow returns 0.
LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) {
        return 0;
    }
    return SendToWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendToWindow(window, message, wParam, lParam);
}

// Another thread may post thread messages (no window); windows belong to the loop's thread.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window skips the lookup, so a thread message does not touch the unlocked window map.
    if (window != nullptr && !IsLiveWindow(window)) {
        return FALSE;
    }
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = timeGetTime();
    PostToQueue(msg);
    return TRUE;
}

// Records the window, builds its frame, sends WM_CREATE, sets the client size and only then shows
// it. Null means an unknown class, a WM_CREATE that returned -1, or a window destroyed by its own
// procedure along the way.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    (void)parent;
    (void)instance;
    (void)param;
    if (className == nullptr || IS_INTRESOURCE(className)) {
        return nullptr;
    }
    Registry& registry = TheRegistry();
    auto found = registry.classes.find(className);
    if (found == registry.classes.end()) {
        return nullptr;
    }
    const WindowClass& windowClass = found->second;

    auto window = std::make_unique<Window>();
    window->handle = reinterpret_cast<HWND>(registry.nextHandle);
    registry.nextHandle += 0x10;
    window->className = windowClass.name;
    window->caption = windowName != nullptr ? windowName : "";
    window->procedure = windowClass.procedure;
    // Visibility lives in the visible flag alone; GetWindowLongA puts WS_VISIBLE back into the
    // style it reports.
    window->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    window->exStyle = exStyle;
    window->icon = windowClass.icon;
    // A menu passed by the caller wins over the class's. A class id with no matching resource
    // leaves the window without a menu bar.
    if (menu != nullptr) {
        window->menu = menu;
    } else if (windowClass.menuIsId) {
        window->menuResource = platform::FindMenuResource(windowClass.menuId);
        if (window->menuResource != nullptr) {
            window->menu = MenuHandleFor(window->menuResource);
        }
    }
    window->x = x == CW_USEDEFAULT ? 0 : x;
    window->y = y == CW_USEDEFAULT ? 0 : y;
    window->outerWidth = width == CW_USEDEFAULT ? kDefaultOuterWidth : ClampSize(width);
    window->outerHeight = (width == CW_USEDEFAULT || height == CW_USEDEFAULT) ? kDefaultOuterHeight : ClampSize(height);

    Window* created = window.get();
    HWND handle = created->handle;
    // Must come before the frame and WM_CREATE: both reach the window through its handle, and
    // SendToWindow would find no procedure for an unregistered one.
    registry.windows.emplace(reinterpret_cast<uintptr_t>(handle), std::move(window));

    if (EnsureGtk()) {
        created->frame = CreateFrame(*created, kFrameHost);
        // With a default x the frame is not moved, so its placement is not forced to the recorded
        // 0.
        if (x != CW_USEDEFAULT && created->frame != nullptr) {
            MoveFrame(created->frame, created->x, created->y);
        }
    }

    if (SendToWindow(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    created = LookUpWindow(handle);
    if (created == nullptr) {
        return nullptr;  // destroyed by its own WM_CREATE
    }
    // The frame is not on screen yet: the client size is the outer size less the menu bar. As on
    // Windows, a window made hidden hears of its size first from SetWindowPos or ShowWindow, so a
    // caller's wanted client size survives creation.
    created->clientWidth = ClampSize(created->outerWidth);
    created->clientHeight = ClampSize(created->outerHeight - MenuHeightOf(*created));
    // Tests the argument, since the stored style has lost this bit. ShowWindow then sends the
    // first WM_SIZE of the creation sequence, whose handler may destroy the window, hence the last
    // check.
    if ((style & WS_VISIBLE) != 0 && IsLiveWindow(handle)) {
        ShowWindow(handle, SW_SHOW);
    }
    return IsLiveWindow(handle) ? handle : nullptr;
}

BOOL WINAPI DestroyWindow(HWND handle) {
    Window* window = LookUpWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    // A WM_DESTROY handler that calls DestroyWindow again ends here, so the message is not sent
    // twice.
    if (window->destroying) {
        return TRUE;
    }
    window->destroying = true;
    if (window->frame != nullptr) {
        // No more messages from GTK once the window is on its way out.
        DetachFrame(window->frame);
    }
    // Sent while the record still exists, so the procedure can still use the handle.
    SendToWindow(handle, WM_DESTROY, 0, 0);
    window = LookUpWindow(handle);
    if (window == nullptr) {
        return TRUE;
    }
    // The frame pointer is saved because erasing frees the record. Erasing comes before the queue
    // is emptied: from then on PostMessageA refuses the handle, so nothing can be queued behind
    // the drop.
    NativeFrame* frame = window->frame;
    window->frame = nullptr;
    TheRegistry().windows.erase(reinterpret_cast<uintptr_t>(handle));
    DropMessagesFor(handle);
    if (frame != nullptr) {
        DestroyFrame(frame);
    }
    return TRUE;
}

HMENU WINAPI GetMenu(HWND handle) {
    Window* window = LookUpWindow(handle);
    return window == nullptr ? nullptr : window->menu;
}

LONG WINAPI GetWindowLongA(HWND handle, int index) {
    Window* window = LookUpWindow(handle);
    if (window == nullptr) {
        return 0;
    }
    switch (index) {
        case GWL_STYLE: return static_cast<LONG>(window->style | (window->visible ? WS_VISIBLE : 0));
        case GWL_EXSTYLE: return static_cast<LONG>(window->exStyle);
        default: return 0;
    }
}

// Turns a wanted client rectangle into an outer one: {0, 0, 640, 460} with a 20 pixel bar gets top
// -20, so a height of 480, from which CreateWindowExA takes the bar off again.
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    (void)style;
    (void)exStyle;
    if (rect == nullptr) {
        return FALSE;
    }
    // The window manager draws caption and borders outside the size we give GTK: only the menu
    // bar is part of the outer size.
    if (menu) {
        rect->top -= MenuBarHeight();
    }
    return TRUE;
}

// Without SWP_NOSIZE this reports WM_SIZE even when the size has not changed, so a WM_SIZE handler
// that resizes its own window needs a condition to stop on.
BOOL WINAPI SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    (void)insertAfter;
    Window* window = LookUpWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    if ((flags & SWP_NOMOVE) == 0) {
        window->x = x;
        window->y = y;
        if (window->frame != nullptr) {
            MoveFrame(window->frame, x, y);
        }
    }
    if ((flags & SWP_NOSIZE) == 0) {
        window->outerWidth = ClampSize(cx);
        window->outerHeight = ClampSize(cy);
        if (window->frame != nullptr) {
            ResizeFrame(window->frame, window->outerWidth, window->outerHeight);
            // ResizeFrame can wait for GTK, whose signals may reach the procedure and destroy the
            // window.
            window = LookUpWindow(handle);
            if (window == nullptr) {
                return FALSE;
            }
        }
        int clientWidth = 0;
        int clientHeight = 0;
        ClientSizeAfterResize(*window, &clientWidth, &clientHeight);
        ReportClientSize(*window, clientWidth, clientHeight, CurrentSizeType(*window));
    }
    return TRUE;
}

// Returns whether the window was visible before, not whether the command worked. Hiding sends no
// WM_SIZE from here and keeps the minimized and maximized flags.
BOOL WINAPI ShowWindow(HWND handle, int showCommand) {
    Window* window = LookUpWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    BOOL wasVisible = window->visible ? TRUE : FALSE;
    if (showCommand == SW_HIDE) {
        window->visible = false;
        if (window->frame != nullptr) {
            ShowFrame(window->frame, showCommand);
        }
        return wasVisible;
    }
    window->visible = true;
    // Set before ShowFrame, so that messages sent while it waits find the new state. Any other
    // show command clears minimized, while maximized lasts until SW_RESTORE or SW_SHOWNORMAL.
    window->minimized = showCommand == SW_MINIMIZE || showCommand == SW_SHOWMINIMIZED;
    if (showCommand == SW_MAXIMIZE) {
        window->maximized = true;
    } else if (showCommand == SW_RESTORE || showCommand == SW_SHOWNORMAL) {
        window->maximized = false;
    }
    if (window->frame != nullptr) {
        ShowFrame(window->frame, showCommand);
        window = LookUpWindow(handle);
        if (window == nullptr) {
            return wasVisible;
        }
    }
    // Sent directly instead of through ReportClientSize, so the recorded client size is not
    // overwritten with 0x0.
    if (window->minimized) {
        SendToWindow(handle, WM_SIZE, SIZE_MINIMIZED, 0);
        return wasVisible;
    }
    int clientWidth = 0;
    int clientHeight = 0;
    ClientSizeAfterResize(*window, &clientWidth, &clientHeight);
    ReportClientSize(*window, clientWidth, clientHeight, CurrentSizeType(*window));
    return wasVisible;
}

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
    Window* window = LookUpWindow(handle);
    if (window == nullptr || rect == nullptr) {
        return FALSE;
    }
    *rect = RECT{0, 0, window->clientWidth, window->clientHeight};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect) {
    Window* window = LookUpWindow(handle);
    if (window == nullptr || rect == nullptr) {
        return FALSE;
    }
    int x = window->x;
    int y = window->y;
    // A real window's position is asked of its frame, while the size comes from the record. A
    // virtual 640x480 window at 100,50 gives {100, 50, 740, 530}.
    if (window->frame != nullptr) {
        FramePosition(window->frame, &x, &y);
    }
    *rect = RECT{x, y, x + window->outerWidth, y + window->outerHeight};
    return TRUE;
}

BOOL WINAPI IsWindowVisible(HWND handle) {
    Window* window = LookUpWindow(handle);
    return window != nullptr && window->visible ? TRUE : FALSE;
}

// A procedure that keeps WM_CLOSE to itself keeps its window open. The 0 returned for WM_CREATE
// lets creation go on, as only -1 stops it.
LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    (void)lParam;
    if (message == WM_CLOSE) {
        DestroyWindow(handle);
    }
    return 0;
}
