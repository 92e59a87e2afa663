/*
 * Answers capability queries with fixed limits and makes devices whose GL comes from the host
 * factory. CreateDevice checks its arguments, lets the factory choose a host and fill in sizes,
 * then hands that host to a GlDevice. The caller's parameters are overwritten only once Initialize
 * has succeeded.
 */
#include "platform/linux/d3d9/gl_direct3d.h"

#include "platform/linux/d3d9/device_state.h"
#include "platform/linux/d3d9/gl_device.h"

namespace platform::d3d9 {

ULONG GlDirect3D::Release() {
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT GlDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    *caps = D3DCAPS9{};
    // Fields not set below stay zero from the line above.
    caps->DeviceType = deviceType;
    caps->AdapterOrdinal = adapter;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps->MaxTextureWidth = caps->MaxTextureHeight = kMaxTextureSize;
    caps->MaxTextureBlendStages = caps->MaxSimultaneousTextures = kShaderStages;
    return D3D_OK;
}

HRESULT GlDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* presentationParameters,
                                 IDirect3DDevice9** returnedDeviceInterface) {
    (void)deviceType, (void)behaviorFlags;
    if (!returnedDeviceInterface) return D3DERR_INVALIDCALL;
    *returnedDeviceInterface = nullptr;
    if (!presentationParameters || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS parameters = *presentationParameters;
    HWND window = parameters.hDeviceWindow ? parameters.hDeviceWindow : focusWindow;
    // The factory may fill in the local copy, so the size is checked only afterwards: a request
    // for 0 by 0 can still succeed.
    std::unique_ptr<GlHost> host = factory_(window, parameters);
    if (!host) return D3DERR_NOTAVAILABLE;
    if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
    if (parameters.BackBufferFormat == D3DFMT_UNKNOWN) parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    auto* device = new GlDevice(std::move(host), parameters);
    if (!device->Initialize()) {
        // The device is made with one reference, and this gives it up; the caller's pointer is
        // still null.
        device->Release();
        return D3DERR_NOTAVAILABLE;
    }
    // Direct3D writes back what it chose.
    *presentationParameters = parameters;
    *returnedDeviceInterface = device;
    return D3D_OK;
}

}  // namespace platform::d3d9
