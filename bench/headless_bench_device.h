// An 800 x 600 headless device as the viewer's renderer asks for one; null members when there is no GL.
#pragma once

#include "platform/d3d9_api.h"
#include "platform/linux/headless_device.h"

// Owns one reference to each interface: the constructor makes direct3d and then the device from
// it, and the destructor releases them in the opposite order. Construction doesn't throw or return
// a status on failure, so users test device before drawing.
struct HeadlessBenchDevice {
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;

    HeadlessBenchDevice() {
        direct3d = platform::CreateHeadlessDirect3D();
        if (!direct3d) return;
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = 800;
        pp.BackBufferHeight = 600;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                   &pp, &device) < 0) {
            // direct3d stays set on this path, so only device tells whether there is something to
            // draw on.
            device = nullptr;
        }
    }
    ~HeadlessBenchDevice() {
        if (device) device->Release();
        if (direct3d) direct3d->Release();
    }
    // A copy would release the same two references a second time.
    HeadlessBenchDevice(const HeadlessBenchDevice&) = delete;
    HeadlessBenchDevice& operator=(const HeadlessBenchDevice&) = delete;
};
