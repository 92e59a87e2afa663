// A Direct3D device with no window: it draws into an off-screen back buffer (EGL, no display
// needed), which tools and pixel tests read back.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/linux/d3d9_interfaces.h"

namespace platform {

// A Direct3D object whose CreateDevice ignores the window and makes a device with a back buffer of
// BackBufferWidth x BackBufferHeight (RGBA8 with a D24S8 depth buffer). Null if there is no EGL.
IDirect3D9* CreateHeadlessDirect3D();

// The back buffer of a device of ours, top row first, each pixel 0xAARRGGBB (alpha always 0xFF).
// Everything drawn so far is included. False for a device that is not ours.
bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& argb, int& width, int& height);

// Waits until the device has finished drawing everything asked of it (benchmarks time frames so).
void WaitForDevice(IDirect3DDevice9* device);

// Writes 0xAARRGGBB pixels, top row first, as an 8-bit RGBA PNG file.
bool SavePng(const char* path, const uint32_t* argb, int width, int height);

}  // namespace platform
