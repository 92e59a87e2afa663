// The box filter of D3DXFilterTexture, for code that makes mip levels without a texture.
#pragma once

#include <cstdint>

#include "platform/linux/d3dx9_types.h"

namespace platform::d3dx {

// dst (dw x dh) from src (sw x sh), `texel` bytes a texel: every destination texel averages the
// source texels it covers, by halves where the sizes allow.
void FilterLevel(const uint8_t* src, int srcPitch, UINT sw, UINT sh, uint8_t* dst, int dstPitch, UINT dw, UINT dh,
                 int texel);

}  // namespace platform::d3dx
