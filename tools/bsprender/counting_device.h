// A Direct3D device that forwards every call to another one and counts the draws and texture
// bindings on the way. The level and the renderer draw through it unchanged.
#pragma once

#include "platform/d3d9_api.h"
#include "platform/linux/device_extensions.h"

// Running totals of calls since the device was made or the counters were last overwritten. Nothing
// in CountingDevice sets them back, not even Present, so a count for one frame needs a reset or a
// difference of two readings.
struct DeviceCounters {
    long drawIndexedPrimitive = 0;
    long drawPrimitive = 0;
    long setTexture = 0;

    // Texture bindings are left out: 120 indexed draws, 5 plain draws and 40 bindings give 125.
    long Draws() const { return drawIndexedPrimitive + drawPrimitive; }
};

// It implements two interfaces at once, the device and the platform's extensions, so the wrapper
// can stand in for the inner device in both roles. A method added to either interface has to be
// forwarded here as well.
class CountingDevice final : public IDirect3DDevice9, public platform::DeviceExtensions {
public:
    // Takes over the caller's reference on inner.
    explicit CountingDevice(IDirect3DDevice9* inner);

    // Lends the pointer without adding a reference; it stays valid only as long as this wrapper
    // does. Draws made directly on it are not counted.
    IDirect3DDevice9* Inner() const { return inner_; }
    // A reference to the live counters, so a caller can read them or assign a fresh DeviceCounters
    // to start again from zero.
    DeviceCounters& Counters() { return counters_; }

    ULONG WINAPI AddRef() override;
    // Returns the references left; at 0 the object is already gone.
    ULONG WINAPI Release() override;

    HRESULT WINAPI CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT WINAPI CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                      IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override;
    HRESULT WINAPI CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;

    // From here to GetViewport the calls are plain forwards. The wrapper keeps no copy of any
    // state, so the getters report what the inner device holds.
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
    // The surface comes from the inner device unwrapped.
    HRESULT WINAPI GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                 IDirect3DSurface9** surface) override;

    HRESULT WINAPI SetFVF(DWORD fvf) override;
    HRESULT WINAPI SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                   UINT stride) override;
    HRESULT WINAPI SetIndices(IDirect3DIndexBuffer9* indexData) override;
    // One of the three counted calls, together with the two draw calls below it.
    HRESULT WINAPI SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                        UINT numVertices, UINT startIndex, UINT primitiveCount) override;

    // D3DX's font and deferred texture fills go to the inner device's extensions.
    HRESULT CreateDeviceFont(INT height, UINT weight, LPCSTR faceName, ID3DXFont** font) override;
    // Does nothing when the inner device has no extensions.
    void DrawTextQuads(const platform::TextDrawList& list) override;
    void ForgetTextAtlas(const void* atlasKey) override;
    // Both callbacks may run before this returns: that is what happens without extensions, so
    // whatever they use must be ready at the call.
    void DeferTextureFill(IDirect3DTexture9* texture, std::function<void()> waitReady,
                          std::function<void()> fill) override;
    void CompleteDeferredFills() override;
    HRESULT CreateImageTexture(const std::shared_ptr<void>& image, UINT width, UINT height, UINT levels,
                               D3DFORMAT format, IDirect3DTexture9** texture, bool* fresh) override;
    // Returns false when the inner device has no extensions, so the caller must be ready to fill
    // the level another way.
    bool WriteTextureLevel(IDirect3DTexture9* texture, UINT level, const void* texels, size_t pitch) override;
    bool AdoptTextureLevel(IDirect3DTexture9* texture, UINT level, std::vector<uint8_t>* texels) override;

private:
    // Private so that the object can end only through Release; it cannot live on the stack or be
    // deleted from outside.
    ~CountingDevice() override;

    // Holds one owned reference, released in the destructor.
    IDirect3DDevice9* inner_;
    // Looked up once at construction and null if there are none. It is not released separately,
    // and relies on inner_ being held.
    platform::DeviceExtensions* innerExtensions_;
    // Starts at 1 for whoever created the wrapper, so the first Release without an AddRef destroys
    // it.
    ULONG references_ = 1;
    DeviceCounters counters_;
};

// A Direct3D object whose devices are CountingDevices over those of another Direct3D object.
class CountingDirect3D final : public IDirect3D9 {
public:
    // Takes over the caller's reference on inner.
    explicit CountingDirect3D(IDirect3D9* inner);

    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    HRESULT WINAPI GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    // On failure the caller's pointer is set to null; on success it receives a CountingDevice with
    // one reference, which the caller must release.
    HRESULT WINAPI CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                D3DPRESENT_PARAMETERS* presentationParameters,
                                IDirect3DDevice9** returnedDeviceInterface) override;

private:
    // Private for the same reason as in CountingDevice: objects are made with new and ended by
    // Release.
    ~CountingDirect3D() override;

    // An owned reference. The devices created keep no link back to this object, so they can
    // outlive it as far as the wrappers are concerned.
    IDirect3D9* inner_;
    ULONG references_ = 1;
};
