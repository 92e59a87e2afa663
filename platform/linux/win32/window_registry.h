// The windows and window classes of our Win32 layer. A window is virtual (bookkeeping only) when
// there is no display, or backed by a GTK frame: a toplevel with the menu bar above a GL area.
#pragma once

#include <string>

#include "platform/linux/win32/window_record.h"
#include "platform/linux/win32_types.h"

namespace platform::win32 {

// The live window behind a handle, or null.
Window* LookUpWindow(HWND handle);
bool IsLiveWindow(HWND handle);
WNDPROC ProcedureOf(HWND handle);

// Height that a menu bar adds to the outer size: measured on the GTK menu bar once one exists.
int MenuBarHeight();
void SetMeasuredMenuBarHeight(int height);

// Calls the window's procedure at once, as Windows does for a sent message; 0 for a handle that
// is not a live window.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Records the client size and sends WM_SIZE with it, as Windows does after every size change.
void ReportClientSize(Window& window, int width, int height, WPARAM sizeType);

}  // namespace platform::win32
