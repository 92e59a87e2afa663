// The Windows window, message, menu, dialog, timer and directory services the viewer uses.
// On Windows this is the SDK itself; elsewhere it is our own subset over GTK 3, with the same
// names, types and meaning.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <commdlg.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <shlobj.h>
#else
#include "platform/linux/win32_types.h"
#include "platform/linux/win32_functions.h"
#endif
