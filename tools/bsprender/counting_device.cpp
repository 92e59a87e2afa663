/*
 * Wraps a Direct3D 9 object and the devices it creates so that draw calls and texture bindings can
 * be counted. CountingDirect3D::CreateDevice puts a CountingDevice around each device it obtains;
 * that wrapper then passes calls to the inner device and raises a counter in three of them. Each
 * wrapper keeps its own reference count and holds one reference on its inner object, given back in
 * its destructor. Calls of the platform's device extensions go to the inner device's extensions,
 * with a fallback for a device that has none.
 */
#include "tools/bsprender/counting_device.h"

#include <utility>

// No AddRef is called on inner, because the caller's reference passes to this object. The
// extensions pointer may be null, and the methods that use it test for that.
CountingDevice::CountingDevice(IDirect3DDevice9* inner)
    : inner_(inner), innerExtensions_(platform::ExtensionsOf(inner)) {}

// Gives back the single reference taken over in the constructor, however often the wrapper itself
// was referenced.
CountingDevice::~CountingDevice() { inner_->Release(); }

// Counts references to the wrapper only; the inner device's count is untouched.
ULONG CountingDevice::AddRef() { return ++references_; }

ULONG CountingDevice::Release() {
    // The new count is kept in a local because references_ no longer exists once the object has
    // deleted itself.
    ULONG left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

// The texture handed back is the inner device's own, not a wrapper, so SetTexture can pass it on
// as it is. The same holds for vertex and index buffers.
HRESULT CountingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    return inner_->CreateTexture(width, height, levels, usage, format, pool, texture, sharedHandle);
}

HRESULT CountingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                           IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) {
    return inner_->CreateVertexBuffer(length, usage, fvf, pool, vertexBuffer, sharedHandle);
}

HRESULT CountingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) {
    return inner_->CreateIndexBuffer(length, usage, format, pool, indexBuffer, sharedHandle);
}

// State changes are forwarded without being counted.
HRESULT CountingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    return inner_->SetRenderState(state, value);
}

HRESULT CountingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    return inner_->GetRenderState(state, value);
}

HRESULT CountingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    return inner_->SetSamplerState(sampler, type, value);
}

HRESULT CountingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return inner_->SetTextureStageState(stage, type, value);
}

HRESULT CountingDevice::SetMaterial(const D3DMATERIAL9* material) { return inner_->SetMaterial(material); }

HRESULT CountingDevice::LightEnable(DWORD index, BOOL enable) { return inner_->LightEnable(index, enable); }

HRESULT CountingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    return inner_->SetTransform(state, matrix);
}

HRESULT CountingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    return inner_->GetTransform(state, matrix);
}

HRESULT CountingDevice::SetViewport(const D3DVIEWPORT9* viewport) { return inner_->SetViewport(viewport); }

HRESULT CountingDevice::GetViewport(D3DVIEWPORT9* viewport) { return inner_->GetViewport(viewport); }

HRESULT CountingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    return inner_->Clear(count, rects, flags, color, z, stencil);
}

HRESULT CountingDevice::BeginScene() { return inner_->BeginScene(); }

HRESULT CountingDevice::EndScene() { return inner_->EndScene(); }

HRESULT CountingDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                const RGNDATA* dirtyRegion) {
    return inner_->Present(sourceRect, destRect, destWindowOverride, dirtyRegion);
}

HRESULT CountingDevice::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                      IDirect3DSurface9** surface) {
    return inner_->GetBackBuffer(swapChain, backBuffer, type, surface);
}

HRESULT CountingDevice::SetFVF(DWORD fvf) { return inner_->SetFVF(fvf); }

HRESULT CountingDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                        UINT stride) {
    return inner_->SetStreamSource(streamNumber, streamData, offsetInBytes, stride);
}

HRESULT CountingDevice::SetIndices(IDirect3DIndexBuffer9* indexData) { return inner_->SetIndices(indexData); }

HRESULT CountingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    // Counted before the call, so a binding that fails, repeats the current texture or passes null
    // to unbind is included.
    ++counters_.setTexture;
    return inner_->SetTexture(stage, texture);
}

HRESULT CountingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    // Counts calls, not primitives: one call drawing 500 triangles adds 1.
    ++counters_.drawPrimitive;
    return inner_->DrawPrimitive(type, startVertex, primitiveCount);
}

HRESULT CountingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                             UINT numVertices, UINT startIndex, UINT primitiveCount) {
    // Kept apart from the non-indexed draws; DeviceCounters::Draws adds the two.
    ++counters_.drawIndexedPrimitive;
    return inner_->DrawIndexedPrimitive(type, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount);
}

HRESULT CountingDevice::CreateDeviceFont(INT height, UINT weight, LPCSTR faceName, ID3DXFont** font) {
    if (innerExtensions_ == nullptr) {
        // The caller's font pointer is not written in this case, so the result has to be checked
        // before it is used.
        return E_NOTIMPL;
    }
    return innerExtensions_->CreateDeviceFont(height, weight, faceName, font);
}

void CountingDevice::DrawTextQuads(const platform::TextDrawList& list) {
    // Without extensions the text is silently not drawn. With them, these quads do not enter the
    // draw counters.
    if (innerExtensions_ != nullptr) {
        innerExtensions_->DrawTextQuads(list);
    }
}

void CountingDevice::ForgetTextAtlas(const void* atlasKey) {
    if (innerExtensions_ != nullptr) {
        innerExtensions_->ForgetTextAtlas(atlasKey);
    }
}

void CountingDevice::DeferTextureFill(IDirect3DTexture9* texture, std::function<void()> waitReady,
                                      std::function<void()> fill) {
    // With nothing to defer to, the fill happens at once on the calling thread. waitReady has to
    // return before fill starts, so the order of the two calls matters.
    if (innerExtensions_ == nullptr) {
        waitReady();
        fill();
        return;
    }
    innerExtensions_->DeferTextureFill(texture, std::move(waitReady), std::move(fill));
}

// Without extensions there is nothing left to complete, as DeferTextureFill has already run each
// fill.
void CountingDevice::CompleteDeferredFills() {
    if (innerExtensions_ != nullptr) {
        innerExtensions_->CompleteDeferredFills();
    }
}

// Takes over the caller's reference without an AddRef; the destructor gives it back.
CountingDirect3D::CountingDirect3D(IDirect3D9* inner) : inner_(inner) {}

CountingDirect3D::~CountingDirect3D() { inner_->Release(); }

ULONG CountingDirect3D::AddRef() { return ++references_; }

ULONG CountingDirect3D::Release() {
    ULONG left = --references_;
    if (left == 0) {
        // After this no member may be touched, hence the copy in left.
        delete this;
    }
    return left;
}

HRESULT CountingDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) {
    return inner_->GetDeviceCaps(adapter, deviceType, caps);
}

HRESULT CountingDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                       D3DPRESENT_PARAMETERS* presentationParameters,
                                       IDirect3DDevice9** returnedDeviceInterface) {
    // A null result pointer goes straight to the inner object, which decides the answer; the code
    // below would write through it.
    if (returnedDeviceInterface == nullptr) {
        return inner_->CreateDevice(adapter, deviceType, focusWindow, behaviorFlags, presentationParameters,
                                    returnedDeviceInterface);
    }
    // The inner device is received in a local so that the caller only ever sees the wrapper.
    IDirect3DDevice9* device = nullptr;
    HRESULT result =
        inner_->CreateDevice(adapter, deviceType, focusWindow, behaviorFlags, presentationParameters, &device);
    if (result < 0 || device == nullptr) {
        *returnedDeviceInterface = nullptr;
        // A call that reports success but delivers no device is turned into E_FAIL, so a success
        // code from here always comes with a device.
        return result < 0 ? result : E_FAIL;
    }
    *returnedDeviceInterface = new CountingDevice(device);
    // The inner result is returned as it came, so a success code other than zero is kept.
    return result;
}

HRESULT CountingDevice::CreateImageTexture(const std::shared_ptr<void>& image, UINT width, UINT height, UINT levels,
                                           D3DFORMAT format, IDirect3DTexture9** texture, bool* fresh) {
    // Neither texture nor fresh is written on this path.
    if (innerExtensions_ == nullptr) return E_NOTIMPL;
    return innerExtensions_->CreateImageTexture(image, width, height, levels, format, texture, fresh);
}

bool CountingDevice::AdoptTextureLevel(IDirect3DTexture9* texture, UINT level, std::vector<uint8_t>* texels) {
    // False means the texels were not taken, which is also the answer when the inner device has no
    // extensions.
    return innerExtensions_ != nullptr && innerExtensions_->AdoptTextureLevel(texture, level, texels);
}

bool CountingDevice::WriteTextureLevel(IDirect3DTexture9* texture, UINT level, const void* texels, size_t pitch) {
    // As above, the null test comes first and short-circuits the call.
    return innerExtensions_ != nullptr && innerExtensions_->WriteTextureLevel(texture, level, texels, pitch);
}
