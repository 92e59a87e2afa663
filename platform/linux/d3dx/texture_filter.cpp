// D3DXFilterTexture: each level below the source is the box average of the level above it,
// written through LockRect so it works on any texture of ours.
#include <vector>

#include "platform/linux/d3d9/device_state.h"
#include "platform/linux/d3dx9_functions.h"

namespace {

// dst (dw x dh) from src (sw x sh): every destination texel averages the source texels it covers.
void BoxFilter(const uint8_t* src, int srcPitch, UINT sw, UINT sh, uint8_t* dst, int dstPitch, UINT dw, UINT dh,
               int texel) {
    for (UINT y = 0; y < dh; ++y) {
        const UINT y0 = y * sh / dh;
        UINT y1 = (y + 1) * sh / dh;
        if (y1 <= y0) y1 = y0 + 1;
        for (UINT x = 0; x < dw; ++x) {
            const UINT x0 = x * sw / dw;
            UINT x1 = (x + 1) * sw / dw;
            if (x1 <= x0) x1 = x0 + 1;
            const UINT n = (x1 - x0) * (y1 - y0);
            for (int c = 0; c < texel; ++c) {
                UINT sum = 0;
                for (UINT sy = y0; sy < y1; ++sy) {
                    const uint8_t* row = src + static_cast<ptrdiff_t>(sy) * srcPitch;
                    for (UINT sx = x0; sx < x1; ++sx)
                        sum += row[sx * texel + c];
                }
                dst[static_cast<ptrdiff_t>(y) * dstPitch + x * texel + c] = static_cast<uint8_t>((sum + n / 2) / n);
            }
        }
    }
}

// BoxFilter's result when each side halves and texels are 4 bytes, the shape of nearly every level:
// each byte the rounded mean of its 2x2 block.
void HalveFourByteTexels(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, UINT dw, UINT dh) {
    for (UINT y = 0; y < dh; ++y) {
        const uint8_t* top = src + static_cast<ptrdiff_t>(2 * y) * srcPitch;
        const uint8_t* bottom = top + srcPitch;
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        for (UINT i = 0; i < dw * 4; ++i) {
            const UINT x = (i >> 2) * 8 + (i & 3);
            out[i] = static_cast<uint8_t>((top[x] + top[x + 4] + bottom[x] + bottom[x + 4] + 2) >> 2);
        }
    }
}

}  // namespace

HRESULT WINAPI D3DXFilterTexture(LPDIRECT3DBASETEXTURE9 baseTexture, const PALETTEENTRY* palette, UINT srcLevel,
                                 DWORD filter) {
    (void)palette;
    auto* texture = dynamic_cast<IDirect3DTexture9*>(baseTexture);
    if (!texture) return D3DERR_INVALIDCALL;
    if (srcLevel == D3DX_DEFAULT) srcLevel = 0;
    if ((filter & 0xff) == D3DX_FILTER_NONE) return D3D_OK;
    const DWORD levels = texture->GetLevelCount();
    if (srcLevel >= levels) return D3DERR_INVALIDCALL;

    for (UINT level = srcLevel + 1; level < levels; ++level) {
        D3DSURFACE_DESC srcDesc, dstDesc;
        if (FAILED(texture->GetLevelDesc(level - 1, &srcDesc)) || FAILED(texture->GetLevelDesc(level, &dstDesc)))
            return D3DERR_INVALIDCALL;
        const int texel = platform::d3d9::BytesPerTexel(srcDesc.Format);
        if (texel == 0) return D3DERR_INVALIDCALL;
        D3DLOCKED_RECT src, dst;
        if (FAILED(texture->LockRect(level - 1, &src, nullptr, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
        if (FAILED(texture->LockRect(level, &dst, nullptr, 0))) {
            texture->UnlockRect(level - 1);
            return D3DERR_INVALIDCALL;
        }
        if (texel == 4 && srcDesc.Width == 2 * dstDesc.Width && srcDesc.Height == 2 * dstDesc.Height) {
            HalveFourByteTexels(static_cast<const uint8_t*>(src.pBits), src.Pitch, static_cast<uint8_t*>(dst.pBits),
                                dst.Pitch, dstDesc.Width, dstDesc.Height);
        } else {
            BoxFilter(static_cast<const uint8_t*>(src.pBits), src.Pitch, srcDesc.Width, srcDesc.Height,
                      static_cast<uint8_t*>(dst.pBits), dst.Pitch, dstDesc.Width, dstDesc.Height, texel);
        }
        texture->UnlockRect(level);
        texture->UnlockRect(level - 1);
    }
    return D3D_OK;
}
