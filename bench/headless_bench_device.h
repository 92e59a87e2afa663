// An 800 x 600 headless device as the viewer's renderer asks for one; null members when there is no GL.
#pragma once

#include "platform/d3d9_api.h"
#include "platform/linux/headless_device.h"
#include "tests/support/device_setup.h"

struct HeadlessBenchDevice {
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;

    HeadlessBenchDevice() {
        direct3d = platform::CreateHeadlessDirect3D();
        if (!direct3d) return;
        device = devicesetup::CreateViewerDevice(direct3d, 800, 600);
    }
    ~HeadlessBenchDevice() {
        if (device) device->Release();
        if (direct3d) direct3d->Release();
    }
    HeadlessBenchDevice(const HeadlessBenchDevice&) = delete;
    HeadlessBenchDevice& operator=(const HeadlessBenchDevice&) = delete;
};
