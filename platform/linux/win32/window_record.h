// A window as our Win32 layer keeps it: what the registry and the GTK frame both read and update.
#pragma once

#include <string>

#include "platform/linux/win32_types.h"

namespace platform {
struct MenuResource;
}

namespace platform::win32 {

struct NativeFrame;

struct Window {
    HWND handle = nullptr;
    std::string className;
    std::string caption;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HMENU menu = nullptr;  // non-null when the window has a menu bar
    const MenuResource* menuResource = nullptr;
    HICON icon = nullptr;
    int x = 0;
    int y = 0;
    int outerWidth = 0;  // menu bar included, window-manager frame not
    int outerHeight = 0;
    int clientWidth = 0;  // as the last WM_SIZE reported it
    int clientHeight = 0;
    bool visible = false;
    bool maximized = false;
    bool minimized = false;
    bool destroying = false;
    NativeFrame* frame = nullptr;  // null for a virtual window
};

}  // namespace platform::win32
