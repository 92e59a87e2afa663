// A Direct3D device with no window: it draws into an off-screen back buffer (EGL, no display
// needed), which tools and pixel tests read back.
#pragma once

#include <cstddef>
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

// What a device of ours holds: texture objects, their GL storages (textures showing one image share
// one), the arrays those live in, vertex and index buffers. False for a device that is not ours.
struct DeviceResources {
    size_t textures = 0;
    size_t storages = 0;
    size_t arrays = 0;
    size_t buffers = 0;
    size_t storageBytes = 0;  // texels of the pooled storages
};
bool CountDeviceResources(IDirect3DDevice9* device, DeviceResources* out);

// Writes 0xAARRGGBB pixels, top row first, as an 8-bit RGBA PNG file.
bool SavePng(const char* path, const uint32_t* argb, int width, int height);

}  // namespace platform
