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

// Both sides halved, four bytes a texel: the mip chains of lightmaps and of most images, in a loop
// the compiler can vectorise.
void HalveFourByteTexels(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, UINT dw, UINT dh) {
    for (UINT y = 0; y < dh; ++y) {
        const uint8_t* top = src + static_cast<ptrdiff_t>(y * 2) * srcPitch;
        const uint8_t* bottom = top + srcPitch;
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        for (UINT i = 0; i < dw * 4; ++i) {
            const UINT at = (i & ~3u) * 2 + (i & 3u);
            out[i] = static_cast<uint8_t>((top[at] + top[at + 4] + bottom[at] + bottom[at + 4] + 2u) >> 2);
        }
    }
}

// The usual case, each level half the one above (or a side already 1): the same means as
// BoxFilter, summed a 2x2 (or 2x1) block at a time.
bool HalveBox(const uint8_t* src, int srcPitch, UINT sw, UINT sh, uint8_t* dst, int dstPitch, UINT dw, UINT dh,
              int texel) {
    const UINT xs = sw == 1 ? 1 : 2, ys = sh == 1 ? 1 : 2;
    if (sw != dw * xs || sh != dh * ys) return false;
    if (texel == 4 && xs == 2 && ys == 2) {
        HalveFourByteTexels(src, srcPitch, dst, dstPitch, dw, dh);
        return true;
    }
    const UINT n = xs * ys;
    const ptrdiff_t right = xs == 2 ? texel : 0;
    const ptrdiff_t down = ys == 2 ? srcPitch : 0;
    for (UINT y = 0; y < dh; ++y) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(y * ys) * srcPitch;
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        for (UINT x = 0; x < dw; ++x) {
            const uint8_t* p = row + static_cast<ptrdiff_t>(x * xs) * texel;
            for (int c = 0; c < texel; ++c) {
                UINT sum = p[c];
                if (right) sum += p[right + c];
                if (down) sum += p[down + c];
                if (right && down) sum += p[down + right + c];
                out[x * texel + c] = static_cast<uint8_t>((sum + n / 2) / n);
            }
        }
    }
    return true;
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
        const auto* from = static_cast<const uint8_t*>(src.pBits);
        auto* to = static_cast<uint8_t*>(dst.pBits);
        if (!HalveBox(from, src.Pitch, srcDesc.Width, srcDesc.Height, to, dst.Pitch, dstDesc.Width, dstDesc.Height,
                      texel))
            BoxFilter(from, src.Pitch, srcDesc.Width, srcDesc.Height, to, dst.Pitch, dstDesc.Width, dstDesc.Height,
                      texel);
        texture->UnlockRect(level);
        texture->UnlockRect(level - 1);
    }
    return D3D_OK;
}
