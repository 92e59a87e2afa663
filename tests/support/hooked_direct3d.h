// A recording Direct3D that lets a test reach each device as soon as it is made, before the first
// frame uses it (to rig it, or to keep it).
#pragma once

#include <functional>

#include "platform/linux/recording_device.h"

class HookedDirect3D : public platform::RecordingDirect3D {
public:
    HRESULT WINAPI CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
        HRESULT result =
            RecordingDirect3D::CreateDevice(adapter, deviceType, focusWindow, behaviorFlags, parameters, device);
        if (result >= 0 && onDevice) {
            onDevice(*lastDevice);
        }
        return result;
    }

    std::function<void(platform::RecordingDevice&)> onDevice;
};
