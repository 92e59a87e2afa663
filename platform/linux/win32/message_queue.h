// The thread's message queue: posted messages in arrival order, plus the quit request, which
// Windows hands out only once no other posted message matches.
#pragma once

#include "platform/linux/win32_types.h"

namespace platform::win32 {

// Runs pending GLib/GTK events without blocking, so that input becomes posted messages.
void PumpPendingEvents();

// Removes every queued message addressed to window (it is being destroyed).
void DropMessagesFor(HWND window);

// Calls the window's procedure at once, as Windows does for a sent message; 0 for a handle that
// is not a live window.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::win32
