// The ID3DXFont that D3DX makes when the device has no font of its own: FreeType glyphs in a
// coverage atlas, drawn by the device through DrawTextQuads.
#pragma once

#include "platform/linux/device_extensions.h"

namespace platform::d3dx {

// device may be null (tests, fuzzing): the font then holds no device reference. extensions
// receives the text runs and, at the font's end, ForgetTextAtlas.
HRESULT CreateFreeTypeFont(IDirect3DDevice9* device, DeviceExtensions* extensions, INT height, UINT weight, BOOL italic,
                           LPCSTR faceName, ID3DXFont** font);

}  // namespace platform::d3dx
