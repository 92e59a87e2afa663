// What the GL device needs of a window made by our CreateWindowExA.
#pragma once

#include <gtk/gtk.h>

#include "platform/linux/win32_types.h"

namespace platform {

// The GtkGLArea that is the window's client area; null for a window made without a display
// (a virtual window) or for a handle that is not a window of ours.
GtkWidget* GlAreaOf(HWND window);

// The client area's size in pixels (what WM_SIZE last reported).
void GetClientSize(HWND window, int* width, int* height);

}  // namespace platform
