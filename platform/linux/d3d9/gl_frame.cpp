// The frame: clearing, scenes, presenting and reading the back buffer.
#include <algorithm>
#include <chrono>

#include "platform/linux/d3d9/gl_device.h"
#include "platform/linux/memory_release.h"

namespace platform::d3d9 {

void GlDevice::BindFramebuffer() {
    // Chosen as a frame starts, so the frame last presented stays where ReadBack finds it.
    if (!frameTargetChosen_) {
        frameTarget_ = host_->FrameTarget(fbo_, static_cast<int>(parameters_.BackBufferWidth),
                                          static_cast<int>(parameters_.BackBufferHeight));
        frameTargetChosen_ = true;
    }
    // The windowed device's blit leaves the window's framebuffer bound; ours is rebound here.
    glBindFramebuffer(GL_FRAMEBUFFER, frameTarget_);
}

HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if (!initialized_ || !MakeCurrent()) return D3DERR_INVALIDCALL;
    if (count > 0 && !rects) return D3DERR_INVALIDCALL;
    FlushBatch();
    BindFramebuffer();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                     static_cast<float>((color >> 8) & 0xFF) / 255.0f, static_cast<float>(color & 0xFF) / 255.0f,
                     static_cast<float>(color >> 24) / 255.0f);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        // Clearing depth ignores D3DRS_ZWRITEENABLE.
        glDepthMask(GL_TRUE);
        appliedRender_[D3DRS_ZWRITEENABLE] = 0xFFFFFFFFu;
        dirty_ |= kDirtyRaster;
    }
    // Direct3D clears the viewport, intersected with each rectangle.
    const D3DVIEWPORT9& v = state_.viewport;
    const LONG height = static_cast<LONG>(parameters_.BackBufferHeight);
    const bool ownBackBuffer = frameTarget_ == fbo_;
    if (flags & D3DCLEAR_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        const uint8_t value = static_cast<uint8_t>(stencil & 0xFF);
        glClearStencil(value);
        const bool whole = count == 0 && v.X == 0 && v.Y == 0 && v.Width >= parameters_.BackBufferWidth &&
                           v.Height >= parameters_.BackBufferHeight;
        if (ownBackBuffer && whole) {
            stencilUniform_ = true;
            stencilValue_ = value;
        } else if (value != stencilValue_) {
            stencilUniform_ = false;
        }
    } else if ((flags & D3DCLEAR_ZBUFFER) && ownBackBuffer && stencilUniform_) {
        // No draw writes stencil, so it mostly holds one value everywhere. Clearing it to that value
        // with the depth changes nothing, and llvmpipe then fills each depth-stencil word whole
        // instead of keeping every pixel's stencil byte.
        mask |= GL_STENCIL_BUFFER_BIT;
        glClearStencil(stencilValue_);
    }
    if (!mask) return D3D_OK;

    auto clearArea = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        x1 = std::max<LONG>(x1, static_cast<LONG>(v.X));
        y1 = std::max<LONG>(y1, static_cast<LONG>(v.Y));
        x2 = std::min<LONG>(x2, static_cast<LONG>(v.X + v.Width));
        y2 = std::min<LONG>(y2, static_cast<LONG>(v.Y + v.Height));
        if (x1 >= x2 || y1 >= y2) return;
        glScissor(x1, height - y2, x2 - x1, y2 - y1);
        glClear(mask);
    };
    glEnable(GL_SCISSOR_TEST);
    if (count == 0) {
        clearArea(0, 0, static_cast<LONG>(parameters_.BackBufferWidth), height);
    } else {
        for (DWORD i = 0; i < count; ++i)
            clearArea(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    }
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

HRESULT GlDevice::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    if (!initialized_ || !MakeCurrent()) return D3DERR_INVALIDCALL;
    BindFramebuffer();
    path_->SceneBegins();
    inScene_ = true;
    return D3D_OK;
}

HRESULT GlDevice::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    FlushBatch();
    inScene_ = false;
    return D3D_OK;
}

HRESULT GlDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                          const RGNDATA* dirtyRegion) {
    (void)sourceRect, (void)destRect, (void)destWindowOverride, (void)dirtyRegion;
    if (!initialized_ || !MakeCurrent()) return D3DERR_INVALIDCALL;
    FlushBatch();
    CompleteDeferredFills();
    host_->Present(frameTarget_, static_cast<int>(parameters_.BackBufferWidth),
                   static_cast<int>(parameters_.BackBufferHeight));
    frameTargetChosen_ = false;
    FramePresented();
    if (presentsUntilRelease_ > 0 && (--presentsUntilRelease_ == 0 || std::chrono::steady_clock::now() >= releaseBy_)) {
        presentsUntilRelease_ = 0;
        ReleaseFreedMemorySoon();
    }
    return D3D_OK;
}

bool GlDevice::ReadBack(std::vector<uint32_t>& argb, int& width, int& height) {
    if (!initialized_ || !MakeCurrent()) return false;
    FlushBatch();
    CompleteDeferredFills();
    width = static_cast<int>(parameters_.BackBufferWidth);
    height = static_cast<int>(parameters_.BackBufferHeight);
    argb.resize(static_cast<size_t>(width) * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frameTarget_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // BGRA bytes are 0xAARRGGBB words on a little-endian machine. GL's rows run bottom-up: turned
    // over in place, so the back buffer is held once.
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
    for (int y = 0, z = height - 1; y <= z; ++y, --z) {
        uint32_t* top = argb.data() + static_cast<size_t>(y) * width;
        uint32_t* bottom = argb.data() + static_cast<size_t>(z) * width;
        for (int x = 0; x < width; ++x) {
            const uint32_t t = top[x];
            top[x] = bottom[x] | 0xFF000000u;  // X8R8G8B8: no alpha
            bottom[x] = t | 0xFF000000u;
        }
    }
    return true;
}

void GlDevice::Finish() {
    if (!MakeCurrent()) return;
    FlushBatch();
    glFinish();
}

}  // namespace platform::d3d9
