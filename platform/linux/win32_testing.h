// Hooks that let tests and tools drive our Win32 layer without a person at the keyboard.
#pragma once

#include <functional>

#include "platform/linux/win32_types.h"

namespace platform {

// Replaces the clock behind timeGetTime; an empty function restores the real one.
void SetTimeSource(std::function<DWORD()> source);

// Replaces the open-file dialog behind GetOpenFileNameA (the handler fills ofn as the dialog would
// and returns its result); an empty function restores the GTK dialog.
void SetOpenFileNameHandler(std::function<BOOL(OPENFILENAMEA*)> handler);

// True when windows are real GTK windows. Without a display (or before any window is made in a
// process that never calls gtk), windows are virtual: creation, WM_SIZE, the queue and DefWindowProc
// still behave as on Windows, nothing is shown.
bool HasDisplay();

// Empties the message queue (between tests).
void ResetMessageQueue();

}  // namespace platform
