// The Windows build's prepared textures: D3DX reads the file, the caller's function changes the
// locked top level, and D3DX filters the levels below, all on the caller's thread.
#include "platform/prepared_texture.h"

#include <cstdio>

#include "platform/file_access.h"

namespace platform {
namespace {

// Unlocking must come before filtering, because D3DXFilterTexture reads the top level that prepare
// has just changed.
HRESULT Prepare(IDirect3DTexture9* texture, PrepareTexels prepare) {
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT top;
    HRESULT hr = texture->GetLevelDesc(0, &desc);
    if (SUCCEEDED(hr)) hr = texture->LockRect(0, &top, nullptr, 0);
    if (FAILED(hr)) return hr;
    // Each texel takes 4 bytes, so a width of 256 needs a pitch of at least 1024. The signed
    // comparison turns away a negative pitch as well.
    if (top.pBits == nullptr || top.Pitch < static_cast<INT>(desc.Width) * 4) {
        texture->UnlockRect(0);
        return E_FAIL;
    }
    prepare(static_cast<uint8_t*>(top.pBits), static_cast<int>(desc.Width), static_cast<int>(desc.Height), top.Pitch);
    texture->UnlockRect(0);
    return D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_LINEAR);
}

// Takes charge of the new texture: if the size limit or Prepare fails, it is released and the
// caller's pointer set to null. The image is already decoded here, so the limit saves only the
// later steps. Width is widened before multiplying, since 65536 x 65536 would wrap to 0 in 32
// bits.
HRESULT Finish(HRESULT made, PrepareTexels prepare, uint64_t maxTexels, const D3DXIMAGE_INFO& info,
               IDirect3DTexture9** texture) {
    if (FAILED(made)) return made;
    const HRESULT hr =
        static_cast<uint64_t>(info.Width) * info.Height > maxTexels ? E_OUTOFMEMORY : Prepare(*texture, prepare);
    if (FAILED(hr)) {
        (*texture)->Release();
        *texture = nullptr;
    }
    return hr;
}

}  // namespace

HRESULT CreatePreparedTextureFromFile(IDirect3DDevice9* device, const char* path, PrepareTexels prepare,
                                      uint64_t maxTexels, D3DXIMAGE_INFO* info, IDirect3DTexture9** texture) {
    // Only a regular file: D3DX would wait on a FIFO.
    std::FILE* file = OpenRegularFile(path);
    // A missing file and one that is not regular give the same error. The opened file served only
    // as the test; D3DX opens the path again itself.
    if (file == nullptr) return D3DXERR_INVALIDDATA;
    std::fclose(file);
    // D3DX_DEFAULT_NONPOW2 keeps the image's own width and height, and D3DX_DEFAULT asks for the
    // full mip chain.
    const HRESULT made = D3DXCreateTextureFromFileExA(device, path, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2,
                                                      D3DX_DEFAULT, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                                      D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, info, nullptr, texture);
    // info is dereferenced, so unlike in the D3DX call it must not be null.
    return Finish(made, prepare, maxTexels, *info, texture);
}

HRESULT CreatePreparedTextureFromMemory(IDirect3DDevice9* device, const void* bytes, UINT size, PrepareTexels prepare,
                                        uint64_t maxTexels, D3DXIMAGE_INFO* info, IDirect3DTexture9** texture) {
    const HRESULT made = D3DXCreateTextureFromFileInMemoryEx(
        device, bytes, size, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT, 0, D3DFMT_X8R8G8B8,
        D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, info, nullptr, texture);
    return Finish(made, prepare, maxTexels, *info, texture);
}

}  // namespace platform
