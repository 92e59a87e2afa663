// D3DXCreateFontA: the device's own font where it has one (the recording device logs its text),
// otherwise ours. Width, mip levels, character set, precision, quality and pitch change nothing:
// the face is chosen by name and weight and the text is always drawn anti-aliased.
#include "platform/linux/d3dx/d3dx_font.h"
#include "platform/linux/d3dx9_functions.h"

HRESULT WINAPI D3DXCreateFontA(LPDIRECT3DDEVICE9 device, INT height, UINT width, UINT weight, UINT mipLevels,
                               BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality, DWORD pitchAndFamily,
                               LPCSTR faceName, LPD3DXFONT* font) {
    (void)width;
    (void)mipLevels;
    (void)charSet;
    (void)outputPrecision;
    (void)quality;
    (void)pitchAndFamily;
    if (!device || !font) return D3DERR_INVALIDCALL;
    *font = nullptr;
    platform::DeviceExtensions* extensions = platform::ExtensionsOf(device);
    if (!extensions) return D3DERR_INVALIDCALL;
    const HRESULT hr = extensions->CreateDeviceFont(height, weight, faceName, font);
    if (hr != E_NOTIMPL) {
        if (hr >= 0 && !*font) return E_FAIL;
        return hr;
    }
    *font = nullptr;
    return platform::d3dx::CreateFreeTypeFont(device, extensions, height, weight, italic, faceName, font);
}
