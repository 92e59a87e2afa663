// D3DXSaveSurfaceToFileA: the surface is locked for reading and written as a PNG through a
// temporary file, so a screenshot is never seen half written.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/atomic_output.h"
#include "platform/linux/d3dx9_functions.h"
#include "platform/linux/headless_device.h"

// Checks the arguments and both formats first, then copies the wanted rectangle into a tightly
// packed buffer, unlocks the surface and encodes from the copy. Formats it does not handle give
// E_NOTIMPL, a failed write E_FAIL, and the other failures D3DERR_INVALIDCALL.
HRESULT WINAPI D3DXSaveSurfaceToFileA(LPCSTR destFile, D3DXIMAGE_FILEFORMAT destFormat, LPDIRECT3DSURFACE9 srcSurface,
                                      const PALETTEENTRY* srcPalette, const RECT* srcRect) {
    (void)srcPalette;  // only for palette formats, which are not written
    if (destFile == nullptr || srcSurface == nullptr) return D3DERR_INVALIDCALL;
    if (destFormat != D3DXIFF_PNG) return E_NOTIMPL;
    D3DSURFACE_DESC desc{};
    if (FAILED(srcSurface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
    if (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8) return E_NOTIMPL;
    RECT whole = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    const RECT& part = srcRect != nullptr ? *srcRect : whole;
    // Right and bottom are exclusive, so they may equal the surface's size: on a 640x480 surface
    // {600, 0, 640, 480} passes and gives 40x480. Refusing empty or inverted rectangles keeps
    // width and height at least 1.
    if (part.left < 0 || part.top < 0 || part.right > whole.right || part.bottom > whole.bottom ||
        part.left >= part.right || part.top >= part.bottom)
        return D3DERR_INVALIDCALL;
    const int width = part.right - part.left;
    const int height = part.bottom - part.top;

    D3DLOCKED_RECT locked{};
    if (FAILED(srcSurface->LockRect(&locked, srcRect, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
    const bool opaque = desc.Format == D3DFMT_X8R8G8B8;  // its top byte means nothing
    for (int y = 0; y < height; ++y) {
        // pBits already points at the locked rectangle's top-left texel, so part.left and part.top
        // are not added again. Pitch is in bytes and may exceed width * 4, hence the copy row by
        // row.
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
        uint32_t* out = argb.data() + static_cast<size_t>(y) * width;
        std::memcpy(out, row, static_cast<size_t>(width) * 4);
        if (opaque) {
            // Forces alpha to 255: 0x00336699 becomes 0xFF336699.
            for (int x = 0; x < width; ++x)
                out[x] |= 0xFF000000u;
        }
    }
    // Only the copy is read from here on, so the surface is not held locked during encoding and
    // file output.
    srcSurface->UnlockRect();

    AtomicOutput output;
    std::string error;
    if (!output.Prepare(destFile, error)) return D3DERR_INVALIDCALL;
    const bool written = output.Commit(
        [&](const std::string& temp) { return platform::SavePng(temp.c_str(), argb.data(), width, height); }, error);
    return written ? D3D_OK : E_FAIL;
}
