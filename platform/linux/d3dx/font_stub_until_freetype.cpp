// Stand-in until the FreeType font lands: devices that make their own font (the recording device)
// get theirs; others get no font.
#include "platform/linux/d3dx9_functions.h"
#include "platform/linux/device_extensions.h"

HRESULT WINAPI D3DXCreateFontA(LPDIRECT3DDEVICE9 device, INT height, UINT, UINT weight, UINT, BOOL, DWORD, DWORD,
                               DWORD, DWORD, LPCSTR faceName, LPD3DXFONT* font) {
    if (!device || !font) return D3DERR_INVALIDCALL;
    *font = nullptr;
    platform::DeviceExtensions* ext = platform::ExtensionsOf(device);
    if (!ext) return E_FAIL;
    HRESULT hr = ext->CreateDeviceFont(height, weight, faceName, font);
    return hr == E_NOTIMPL ? E_FAIL : hr;
}
