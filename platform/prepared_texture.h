// A texture read from an image file at the image's own size, X8R8G8B8 in the managed pool with a full
// mip chain, whose top level the caller changes before the levels below are box-filtered from it:
// lightmaps, brightened as they load. Where decoding runs on other threads (Linux), `prepare` runs
// there too, straight after the decode, so such a texture costs what any other image does.
#pragma once

#include <cstdint>

#include "platform/d3dx9_api.h"

namespace platform {

// Changes the top level in place: `height` rows of `width` texels (blue, green, red, a fourth byte),
// `pitch` bytes apart. May run on any thread, several at once, after the call that asked for it has
// returned.
using PrepareTexels = void (*)(uint8_t* texels, int width, int height, int pitch);

// As D3DXCreateTextureFromFileExA with the image's own size, all levels, D3DFMT_X8R8G8B8,
// D3DPOOL_MANAGED and no filters, then `prepare` on the top level and D3DXFilterTexture with
// D3DX_FILTER_LINEAR. Only a regular file is read. *info gets the file's image information; an image
// of more than maxTexels texels is refused with E_OUTOFMEMORY (where decoding is deferred, before it
// costs anything).
HRESULT CreatePreparedTextureFromFile(IDirect3DDevice9* device, const char* path, PrepareTexels prepare,
                                      uint64_t maxTexels, D3DXIMAGE_INFO* info, IDirect3DTexture9** texture);
// The same from the file's bytes in memory (the caller may free them once this returns).
HRESULT CreatePreparedTextureFromMemory(IDirect3DDevice9* device, const void* bytes, UINT size, PrepareTexels prepare,
                                        uint64_t maxTexels, D3DXIMAGE_INFO* info, IDirect3DTexture9** texture);

}  // namespace platform
