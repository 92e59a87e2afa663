// The GTK side of a real window: toplevel, menu bar built from a menu resource, GL client area.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/linux/win32/window_record.h"
#include "platform/linux/win32_types.h"

namespace platform::win32 {

// Initialises GTK on first use; false when there is no display (windows are then virtual).
bool EnsureGtk();
bool GtkAvailable();
// Why windows would be virtual, as a message says it ("no display: ..."), or which display the
// real windows are on ("display ':0'"), once EnsureGtk has been tried.
std::string DisplayDescription();

// What a frame calls back into for its signals: the registry that owns the windows. The frame
// knows windows only by handle, so it never keeps a window the registry has let go.
struct FrameHost {
    Window* (*lookUpWindow)(HWND handle);
    LRESULT (*sendToWindow)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void (*reportClientSize)(Window& window, int width, int height, WPARAM sizeType);
    void (*menuBarMeasured)(int height);
};

// Builds the frame of a window whose fields are filled in; null if GTK cannot make one.
NativeFrame* CreateFrame(Window& window, const FrameHost& host);
void DestroyFrame(NativeFrame* frame);

GtkWidget* GlAreaOfFrame(const NativeFrame* frame);
// The client area's native X window, made (of the given visual, 0: the toplevel's) when asked to
// and missing; 0 where there is none to be had. While it exists GTK does not draw the GL area.
// Released explicitly or with the window.
unsigned long ClientXWindowOfFrame(NativeFrame* frame, bool make, unsigned long visualId = 0);
void ReleaseClientXWindowOfFrame(NativeFrame* frame);
int MenuBarHeightOfFrame(const NativeFrame* frame);

// Sets the outer size; when the window is on screen, waits until GTK has allocated it.
void ResizeFrame(NativeFrame* frame, int outerWidth, int outerHeight);
void MoveFrame(NativeFrame* frame, int x, int y);
// Applies a ShowWindow command and waits until the window is mapped and allocated.
void ShowFrame(NativeFrame* frame, int showCommand);

// The client area's current allocation (false while it has none yet).
bool AllocatedClientSize(const NativeFrame* frame, int* width, int* height);
void FramePosition(const NativeFrame* frame, int* x, int* y);

GtkWindow* ToplevelOfFrame(const NativeFrame* frame);
// Gives the window the keyboard again (after a modal dialog of its own has gone).
void FocusFrame(NativeFrame* frame);

// Stops signal delivery into the window during its destruction.
void DetachFrame(NativeFrame* frame);

}  // namespace platform::win32
