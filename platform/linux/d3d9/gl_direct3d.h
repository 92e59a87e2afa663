// The Direct3D object of the GL devices; what differs between headless and windowed is the host.
#pragma once

#include <functional>
#include <memory>

#include "platform/linux/d3d9/gl_host.h"
#include "platform/linux/d3d9_interfaces.h"

namespace platform::d3d9 {

// Makes the host for a device: null when there is no GL for that window. It may fill in a back
// buffer size of 0 (a windowed device takes the client area's).
using HostFactory = std::function<std::unique_ptr<GlHost>(HWND window, D3DPRESENT_PARAMETERS& parameters)>;

class GlDirect3D : public IDirect3D9 {
public:
    explicit GlDirect3D(HostFactory factory) : factory_(std::move(factory)) {}

    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override;
    HRESULT WINAPI GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HRESULT WINAPI CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                D3DPRESENT_PARAMETERS* presentationParameters,
                                IDirect3DDevice9** returnedDeviceInterface) override;

private:
    HostFactory factory_;
    ULONG refs_ = 1;
};

}  // namespace platform::d3d9
