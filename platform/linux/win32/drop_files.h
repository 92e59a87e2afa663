// What turns a drop of URIs into WM_DROPFILES, shared by the GTK drag handler and the tests.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/win32_types.h"

namespace platform::win32 {

// The local files the URIs name (file:// of this host), in order; any other URI is left out.
std::vector<std::string> LocalFilesOfUris(const std::vector<std::string>& uris);

// Posts WM_DROPFILES with the URIs' local files to the window; false (nothing posted) when they
// name none or the window is gone.
bool PostDroppedUris(HWND window, const std::vector<std::string>& uris);

}  // namespace platform::win32
