// The Direct3D 9 device over OpenGL 3.3 core, shared by the headless and the windowed device.
//
// State is kept as received (DeviceState, ReceivedBindings); setters compare, store and mark what
// changed (the state table, gl_state_table.h, says what each state feeds). At draw time the
// changed parts are translated to GL once (StateTranslation), for whichever draw path the device
// was made with (gl_draw_path.h); the path gathers the draws into GL draws. The rest is done by
// parts the device owns, each in its own header: the binding cache, the back buffer, the texture
// store, the rejection of draws outside the view, the frame-latency ring and the text renderer.
#pragma once

#include <epoxy/gl.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/d3d9/device_state.h"
#include "platform/linux/d3d9/gl_back_buffer.h"
#include "platform/linux/d3d9/gl_host.h"
#include "platform/linux/d3d9/gl_pipeline.h"
#include "platform/linux/d3d9/gl_resources.h"
#include "platform/linux/d3d9/gl_text.h"
#include "platform/linux/d3d9/gl_texture_store.h"
#include "platform/linux/device_extensions.h"

namespace platform::d3d9 {

class GlDevice : public IDirect3DDevice9, public DeviceExtensions, public ResourceHost, private TextureStoreHost {
public:
    GlDevice(std::unique_ptr<GlHost> host, const D3DPRESENT_PARAMETERS& parameters);
    ~GlDevice() override;
    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;

    // Makes the back buffer and the GL objects; false when the context is unusable.
    bool Initialize();

    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override;

    HRESULT WINAPI CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT WINAPI CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                      IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override;
    HRESULT WINAPI CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;

    HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT WINAPI SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT WINAPI SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT WINAPI SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT WINAPI LightEnable(DWORD index, BOOL enable) override;
    HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT WINAPI GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT WINAPI SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT WINAPI GetViewport(D3DVIEWPORT9* viewport) override;

    HRESULT WINAPI Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                         DWORD stencil) override;
    HRESULT WINAPI BeginScene() override;
    HRESULT WINAPI EndScene() override;
    HRESULT WINAPI Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                           const RGNDATA* dirtyRegion) override;
    HRESULT WINAPI GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                 IDirect3DSurface9** surface) override;  // gl_back_buffer_surface.cpp

    HRESULT WINAPI SetFVF(DWORD fvf) override;
    HRESULT WINAPI SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                   UINT stride) override;
    HRESULT WINAPI SetIndices(IDirect3DIndexBuffer9* indexData) override;
    HRESULT WINAPI SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                        UINT numVertices, UINT startIndex, UINT primitiveCount) override;

    // DeviceExtensions.
    void DrawTextQuads(const TextDrawList& list) override;
    void ForgetTextAtlas(const void* atlasKey) override;
    void DeferTextureFill(IDirect3DTexture9* texture, std::function<void()> waitReady,
                          std::function<void()> fill) override;
    void CompleteDeferredFills() override;
    HRESULT CreateImageTexture(const std::shared_ptr<void>& image, UINT width, UINT height, UINT levels,
                               D3DFORMAT format, IDirect3DTexture9** texture, bool* fresh) override;
    bool WriteTextureLevel(IDirect3DTexture9* texture, UINT level, const void* texels, size_t pitch) override;
    bool AdoptTextureLevel(IDirect3DTexture9* texture, UINT level, std::vector<uint8_t>* texels) override;
    GlResourceCounts ResourceCounts() const { return store_.Counts(resourceRefs_); }

    // The back buffer, top row first, as 0xAARRGGBB (opaque: the back buffer has no alpha).
    bool ReadBack(std::vector<uint32_t>& argb, int& width, int& height);
    // Waits until the GL has finished every command given so far.
    void Finish();

    // For the resources.
    void HoldForResource() override { ++resourceRefs_; }
    void DropForResource() override;
    bool MakeCurrent() override { return host_ && host_->MakeCurrent(); }
    void FlushBatch() override { pipeline_.FlushBatch(); }
    // A resource is going: nothing may name it any more.
    void ForgetTexture(GlTexture* texture) override;
    void ForgetBuffer(GlVertexBuffer* buffer) override;
    void ForgetBuffer(GlIndexBuffer* buffer) override;
    TextureStore& Textures() override { return store_; }
    GlBindings& Bindings() override { return pipeline_.Bindings(); }

private:
    // TextureStoreHost, for the store.
    bool TextureBound(const StoredTexture* texture) const override;
    void BoundTextureMoved(const StoredTexture* texture) override;
    void PoolGone(const TexturePool* pool) override { pipeline_.Path().PoolGone(pool); }

    void InvalidateGlCache() { pipeline_.Invalidate(); }
    void DestroyGlObjects();

    std::unique_ptr<GlHost> host_;
    D3DPRESENT_PARAMETERS parameters_;
    DeviceState state_;
    ReceivedBindings bound_;
    ULONG refs_ = 1;
    ULONG resourceRefs_ = 0;
    bool initialized_ = false;
    bool inScene_ = false;

    // The parts.
    BackBuffer backBuffer_;
    GlPipeline pipeline_{state_, bound_, store_, parameters_.BackBufferHeight};  // store_ is made after it
    TextureStore store_{*this, pipeline_.Bindings()};
    TextRenderer text_;
};

}  // namespace platform::d3d9
