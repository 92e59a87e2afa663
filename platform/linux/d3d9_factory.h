// Chooses what Direct3DCreate9 makes, so the viewer's unchanged code can run on the headless device
// (tools, pixel tests) or the recording device (call-sequence tests).
#pragma once

#include <functional>

#include "platform/linux/d3d9_interfaces.h"

namespace platform {

// Installs a factory that Direct3DCreate9 calls instead of making the GL Direct3D object; an empty
// function restores the default. The factory may return null to make Direct3DCreate9 fail.
void SetDirect3DFactory(std::function<IDirect3D9*()> factory);

// The Direct3D object over OpenGL: CreateDevice draws into the window's client area.
IDirect3D9* CreateWindowedDirect3D();

}  // namespace platform
