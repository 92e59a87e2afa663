// The frame: clearing, scenes, draws, text, presenting and reading the back buffer.
#include <algorithm>

#include "platform/linux/d3d9/gl_device.h"

namespace platform::d3d9 {

// Draws still held in the batch go out first, since they were issued before the clear and must not
// land on top of it. The flags then gather into one GL mask, which is applied once for the
// viewport or once per rectangle. A count without rectangles is refused before anything is
// touched.
HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if (!initialized_ || !MakeCurrent()) return D3DERR_INVALIDCALL;
    if (count > 0 && !rects) return D3DERR_INVALIDCALL;
    FlushBatch();
    backBuffer_.Bind(*host_);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        // D3DCOLOR packs alpha, red, green and blue from the top byte down: 0x80FF0000 gives red
        // 1.0, green and blue 0, alpha 128/255, about 0.5.
        glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                     static_cast<float>((color >> 8) & 0xFF) / 255.0f, static_cast<float>(color & 0xFF) / 255.0f,
                     static_cast<float>(color >> 24) / 255.0f);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        // Clearing depth ignores D3DRS_ZWRITEENABLE.
        glDepthMask(GL_TRUE);
        // The mask was set here directly, so the pipeline must hear that it may differ from what
        // the last draw left.
        pipeline_.DepthMaskChanged();
    }
    // Direct3D clears the viewport, intersected with each rectangle.
    const D3DVIEWPORT9& v = state_.viewport;
    const LONG height = static_cast<LONG>(parameters_.BackBufferHeight);
    const bool ownBackBuffer = backBuffer_.Own();
    StencilTracker& stencilHeld = backBuffer_.Stencil();
    uint8_t stencilValue = 0;
    const bool stencilUniform = stencilHeld.Uniform(&stencilValue);
    if (flags & D3DCLEAR_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        const uint8_t value = static_cast<uint8_t>(stencil & 0xFF);
        glClearStencil(value);
        // Only a clear without rectangles under a viewport covering the back buffer counts as
        // whole; after a smaller one, pixels outside it may still hold another stencil value.
        const bool whole = count == 0 && v.X == 0 && v.Y == 0 && v.Width >= parameters_.BackBufferWidth &&
                           v.Height >= parameters_.BackBufferHeight;
        stencilHeld.Cleared(value, ownBackBuffer && whole);
    } else if ((flags & D3DCLEAR_ZBUFFER) && ownBackBuffer && stencilUniform) {
        // No draw writes stencil, so it mostly holds one value everywhere. Clearing it to that value
        // with the depth changes nothing, and llvmpipe then fills each depth-stencil word whole
        // instead of keeping every pixel's stencil byte.
        mask |= GL_STENCIL_BUFFER_BIT;
        glClearStencil(stencilValue);
    }
    // No flag asked for a buffer, so there is nothing to clear.
    if (!mask) return D3D_OK;

    auto clearArea = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        x1 = std::max<LONG>(x1, static_cast<LONG>(v.X));
        y1 = std::max<LONG>(y1, static_cast<LONG>(v.Y));
        x2 = std::min<LONG>(x2, static_cast<LONG>(v.X + v.Width));
        y2 = std::min<LONG>(y2, static_cast<LONG>(v.Y + v.Height));
        // An empty intersection must stop here: glScissor refuses a negative size and keeps the
        // earlier box, which glClear would then fill.
        if (x1 >= x2 || y1 >= y2) return;
        // Direct3D counts rows from the top, GL from the bottom. With height 600, rows 100 to 250
        // become a box starting at 350, 150 high.
        glScissor(x1, height - y2, x2 - x1, y2 - y1);
        glClear(mask);
    };
    // glClear heeds the scissor box but not the GL viewport, so the scissor is what confines the
    // clear.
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

// Scenes do not nest: a second call before EndScene fails and leaves the open scene as it was.
HRESULT GlDevice::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    if (!initialized_ || !MakeCurrent()) return D3DERR_INVALIDCALL;
    backBuffer_.Bind(*host_);
    pipeline_.Path().SceneBegins();
    inScene_ = true;
    return D3D_OK;
}

HRESULT GlDevice::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    FlushBatch();
    inScene_ = false;
    return D3D_OK;
}

// The rectangles, window override and dirty region are ignored; the back buffer is presented at
// its full size. Held draws and deferred fills must finish first to be part of the frame, and the
// per-frame bookkeeping follows the host's present.
HRESULT GlDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                          const RGNDATA* dirtyRegion) {
    (void)sourceRect, (void)destRect, (void)destWindowOverride, (void)dirtyRegion;
    if (!initialized_ || !MakeCurrent()) return D3DERR_INVALIDCALL;
    FlushBatch();
    CompleteDeferredFills();
    host_->Present(backBuffer_.Target(), static_cast<int>(parameters_.BackBufferWidth),
                   static_cast<int>(parameters_.BackBufferHeight));
    backBuffer_.Presented();
    pipeline_.Frames().FramePresented();
    store_.Presented();
    return D3D_OK;
}

// Flushes and completes fills as Present does, so the pixels include draws still held back. On
// false the outputs are left untouched.
bool GlDevice::ReadBack(std::vector<uint32_t>& argb, int& width, int& height) {
    if (!initialized_ || !MakeCurrent()) return false;
    FlushBatch();
    CompleteDeferredFills();
    width = static_cast<int>(parameters_.BackBufferWidth);
    height = static_cast<int>(parameters_.BackBufferHeight);
    backBuffer_.Read(argb);
    return true;
}

void GlDevice::DrawTextQuads(const TextDrawList& list) {
    if (!initialized_ || !list.atlas || !list.quads || list.quadCount == 0 || list.atlasWidth <= 0 ||
        list.atlasHeight <= 0 || !MakeCurrent())
        return;
    const LONG width = static_cast<LONG>(parameters_.BackBufferWidth);
    const LONG height = static_cast<LONG>(parameters_.BackBufferHeight);
    const RECT clip{std::max<LONG>(list.clip.left, 0), std::max<LONG>(list.clip.top, 0),
                    std::min<LONG>(list.clip.right, width), std::min<LONG>(list.clip.bottom, height)};
    // Text clipped away entirely returns before the flush, so it does not break up the pending
    // batch.
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;
    FlushBatch();
    backBuffer_.Bind(*host_);
    text_.Draw(list, width, height, clip);
    // Everything the draw state cache knew is stale now.
    glBindSampler(0, pipeline_.Samplers()[0]);
    InvalidateGlCache();
}

void GlDevice::ForgetTextAtlas(const void* atlasKey) {
    if (MakeCurrent()) text_.Forget(atlasKey);
}

// The draw path may hold the draw back rather than issue it, which is why whatever depends on
// finished drawing calls FlushBatch first.
HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                       UINT numVertices, UINT startIndex, UINT primitiveCount) {
    return pipeline_.DrawIndexed(type, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount);
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    return pipeline_.DrawArrays(type, startVertex, primitiveCount);
}

// The flush comes first because glFinish waits only for commands already given to the GL, not for
// draws still in the batch.
void GlDevice::Finish() {
    if (!MakeCurrent()) return;
    FlushBatch();
    glFinish();
}

}  // namespace platform::d3d9
