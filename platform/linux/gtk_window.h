// What the GL device needs of a window made by our CreateWindowExA.
#pragma once

#include <gtk/gtk.h>

#include "platform/linux/win32_types.h"

namespace platform {

// The GtkGLArea that is the window's client area; null for a window made without a display
// (a virtual window) or for a handle that is not a window of ours.
GtkWidget* GlAreaOf(HWND window);

// Gives the client area a native X window of its own (or returns the one it has): a child of the
// toplevel's X window over the GtkGLArea, of the given X visual (0: the toplevel's), white behind,
// selecting no input, so mouse and keys still reach the window. While it exists GTK no longer draws the area. It
// follows the client area's size and goes with ReleaseNativeClientWindow or with the window (after the area's
// "unrealize" handlers have run). 0 when the display is not X11 or the window is virtual.
unsigned long MakeNativeClientWindow(HWND window, unsigned long visualId);
// The client area's native X window, or 0 while it has none.
unsigned long NativeClientWindow(HWND window);
void ReleaseNativeClientWindow(HWND window);

// The client area's size in pixels (what WM_SIZE last reported).
void GetClientSize(HWND window, int* width, int* height);

}  // namespace platform
