// IDirect3DDevice9::GetBackBuffer: the back buffer as a surface that can be locked for reading,
// which is what D3DXSaveSurfaceToFileA needs of it. A lock reads back what is drawn so far.
#include <cstring>
#include <vector>

#include "platform/linux/d3d9/gl_device.h"

namespace platform::d3d9 {

namespace {

class GlBackBuffer : public IDirect3DSurface9 {
public:
    GlBackBuffer(GlDevice* device, UINT width, UINT height, D3DFORMAT format)
        : device_(device), width_(width), height_(height), format_(format) {
        device_->HoldForResource();
    }
    ~GlBackBuffer() override { device_->DropForResource(); }
    GlBackBuffer(const GlBackBuffer&) = delete;
    GlBackBuffer& operator=(const GlBackBuffer&) = delete;

    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override {
        if (refs_ == 0) return 0;
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_SURFACE; }

    HRESULT WINAPI GetDesc(D3DSURFACE_DESC* desc) override {
        if (desc == nullptr) return D3DERR_INVALIDCALL;
        *desc = D3DSURFACE_DESC{};
        desc->Format = format_;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = D3DUSAGE_RENDERTARGET;
        desc->Pool = D3DPOOL_DEFAULT;
        desc->MultiSampleType = D3DMULTISAMPLE_NONE;
        desc->Width = width_;
        desc->Height = height_;
        return D3D_OK;
    }

    // Read only: what a lock hands out is a copy, and writes to it never reach the frame.
    HRESULT WINAPI LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override {
        if (lockedRect == nullptr || locked_ || !(flags & D3DLOCK_READONLY)) return D3DERR_INVALIDCALL;
        LONG x = 0, y = 0;
        if (rect != nullptr) {
            if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(width_) ||
                rect->bottom > static_cast<LONG>(height_) || rect->left >= rect->right || rect->top >= rect->bottom)
                return D3DERR_INVALIDCALL;
            x = rect->left;
            y = rect->top;
        }
        int width = 0, height = 0;
        if (!device_->ReadBack(pixels_, width, height) || width != static_cast<int>(width_) ||
            height != static_cast<int>(height_))
            return D3DERR_INVALIDCALL;
        locked_ = true;
        lockedRect->Pitch = static_cast<INT>(width_ * 4);
        lockedRect->pBits = pixels_.data() + static_cast<size_t>(y) * width_ + static_cast<size_t>(x);
        return D3D_OK;
    }

    HRESULT WINAPI UnlockRect() override {
        if (!locked_) return D3DERR_INVALIDCALL;
        locked_ = false;
        pixels_.clear();
        pixels_.shrink_to_fit();
        return D3D_OK;
    }

private:
    GlDevice* device_;  // held for as long as the surface lives
    UINT width_;
    UINT height_;
    D3DFORMAT format_;
    ULONG refs_ = 1;
    bool locked_ = false;
    std::vector<uint32_t> pixels_;  // 0xXXRRGGBB, top row first, while locked
};

}  // namespace

HRESULT GlDevice::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
    if (surface == nullptr || swapChain != 0 || backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO || !initialized_)
        return D3DERR_INVALIDCALL;
    // A windowed device made with D3DFMT_UNKNOWN has the desktop's format: X8R8G8B8 here.
    const D3DFORMAT format = parameters_.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    *surface = new GlBackBuffer(this, parameters_.BackBufferWidth, parameters_.BackBufferHeight, format);
    return D3D_OK;
}

}  // namespace platform::d3d9
