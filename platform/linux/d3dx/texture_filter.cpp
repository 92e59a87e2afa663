// D3DXFilterTexture: each level below the source is the box average of the level above it. On our GL
// device the levels are filtered on the decode pool and handed to the texture before it is next used
// or locked; on any other texture of ours they are written through LockRect at once.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/linux/d3d9/device_state.h"
#include "platform/linux/d3d9/gl_device.h"
#include "platform/linux/d3d9/gl_resources.h"
#include "platform/linux/d3dx/box_filter.h"
#include "platform/linux/d3dx/decode_pool.h"
#include "platform/linux/d3dx9_functions.h"
#include "platform/linux/device_extensions.h"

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

namespace platform::d3dx {

void FilterLevel(const uint8_t* src, int srcPitch, UINT sw, UINT sh, uint8_t* dst, int dstPitch, UINT dw, UINT dh,
                 int texel) {
    if (!HalveBox(src, srcPitch, sw, sh, dst, dstPitch, dw, dh, texel))
        BoxFilter(src, srcPitch, sw, sh, dst, dstPitch, dw, dh, texel);
}

}  // namespace platform::d3dx

namespace {

using platform::d3dx::FilterLevel;

// The levels below `source`, filtered on the pool from its locked copy, which stays locked (read
// only) until the device takes the levels: nothing can change it meanwhile, and a lock of the
// texture waits for the levels first.
struct LaterLevels {
    const uint8_t* source = nullptr;
    int sourcePitch = 0;
    int texel = 0;
    std::vector<D3DSURFACE_DESC> descs;  // the source's, then each level below
    std::vector<std::vector<uint8_t>> levels;
    platform::d3dx::Completion ready;
};

bool FilterLater(IDirect3DTexture9* texture, UINT srcLevel, int texel) {
    auto* ours = dynamic_cast<platform::d3d9::GlTexture*>(texture);
    if (!ours) return false;
    platform::DeviceExtensions* extensions = ours->Device();
    auto later = std::make_shared<LaterLevels>();
    later->texel = texel;
    for (UINT level = srcLevel; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        if (FAILED(texture->GetLevelDesc(level, &desc)) || platform::d3d9::BytesPerTexel(desc.Format) != texel) {
            return false;
        }
        later->descs.push_back(desc);
    }
    D3DLOCKED_RECT src;
    if (FAILED(texture->LockRect(srcLevel, &src, nullptr, D3DLOCK_READONLY))) return false;
    later->source = static_cast<const uint8_t*>(src.pBits);
    later->sourcePitch = src.Pitch;
    later->levels.resize(later->descs.size() - 1);
    auto filter = [later] {
        const uint8_t* from = later->source;
        int fromPitch = later->sourcePitch;
        for (size_t i = 0; i < later->levels.size(); ++i) {
            const D3DSURFACE_DESC& above = later->descs[i];
            const D3DSURFACE_DESC& below = later->descs[i + 1];
            const int pitch = int(below.Width) * later->texel;
            later->levels[i].resize(size_t(pitch) * below.Height);
            FilterLevel(from, fromPitch, above.Width, above.Height, later->levels[i].data(), pitch, below.Width,
                        below.Height, later->texel);
            from = later->levels[i].data();
            fromPitch = pitch;
        }
        later->ready.Signal();
    };
    // Ahead of the decodes waiting: it is short, and the device thread needs it before them.
    platform::d3dx::DecodePool::Shared().Submit(std::move(filter), true);
    auto waitReady = [later] { later->ready.Wait(); };
    auto fill = [later, texture, srcLevel, extensions] {
        texture->UnlockRect(srcLevel);
        for (size_t i = 0; i < later->levels.size(); ++i) {
            const UINT level = srcLevel + 1 + UINT(i);
            if (extensions->AdoptTextureLevel(texture, level, &later->levels[i])) continue;
            D3DLOCKED_RECT dst;
            if (FAILED(texture->LockRect(level, &dst, nullptr, 0))) continue;
            const size_t rowBytes = size_t(later->descs[i + 1].Width) * size_t(later->texel);
            for (UINT y = 0; y < later->descs[i + 1].Height; ++y) {
                std::memcpy(static_cast<uint8_t*>(dst.pBits) + size_t(y) * size_t(dst.Pitch),
                            later->levels[i].data() + y * rowBytes, rowBytes);
            }
            texture->UnlockRect(level);
        }
        later->levels.clear();
    };
    extensions->DeferTextureFill(texture, std::move(waitReady), std::move(fill));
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
    if (srcLevel + 1 == levels) return D3D_OK;
    D3DSURFACE_DESC top;
    if (FAILED(texture->GetLevelDesc(srcLevel, &top))) return D3DERR_INVALIDCALL;
    const int texel = platform::d3d9::BytesPerTexel(top.Format);
    if (texel == 0) return D3DERR_INVALIDCALL;
    if (FilterLater(texture, srcLevel, texel)) return D3D_OK;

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
        FilterLevel(from, src.Pitch, srcDesc.Width, srcDesc.Height, to, dst.Pitch, dstDesc.Width, dstDesc.Height,
                    texel);
        texture->UnlockRect(level);
        texture->UnlockRect(level - 1);
    }
    return D3D_OK;
}
