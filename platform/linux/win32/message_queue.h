// The thread's message queue: posted messages in arrival order, plus the quit request, which
// Windows hands out only once no other posted message matches.
#pragma once

#include "platform/linux/win32_types.h"

namespace platform::win32 {

// Runs pending GLib/GTK events without blocking, so that input becomes posted messages.
void PumpPendingEvents();

// Removes every queued message addressed to window (it is being destroyed).
void DropMessagesFor(HWND window);

// Appends a posted message and wakes a loop waiting for one.
void PostToQueue(const MSG& msg);

// Counts a message handed to a window procedure: WaitMessage returns after one.
void NoteMessageSent();

}  // namespace platform::win32
