// A Direct3D 9 device that draws nothing and logs every call, for tests of the code above it.
//
// Each call is appended to `calls` as `Name(arg,arg,...)` without spaces: integers, enums and
// flags in decimal, BOOL as 0/1, floats as "%.9g", D3DCOLOR as 0xAARRGGBB, objects of the device
// as "tex#N", "vb#N", "ib#N", "surf#N", "font#N" (numbered from 1 per kind in creation order),
// null as "null", structs as their fields in braces ({x,y,w,h,minz,maxz}; a matrix as 16 floats
// row by row; a material as 17 floats). Calls on objects are prefixed by the object's label:
//   CreateTexture(128,128,8,0,22,1)->tex#1     (levels as made; "->null" when creation fails)
//   tex#1.GetSurfaceLevel(0)->surf#1   surf#1.LockRect(null,0)   surf#1.UnlockRect()
//   tex#1.LockRect(0,null,0)   tex#1.UnlockRect(0)   tex#1.GetLevelDesc(0)   tex#1.GetLevelCount()
//   CreateVertexBuffer(440,0,594,0)->vb#1   vb#1.Lock(0,440,0)   vb#1.Unlock()   vb#1.Release()
//   CreateDeviceFont(20,700,"Arial")->font#1
//   font#1.DrawTextA(null,"FPS: 0.000000",-1,{1,10,260,30},0,0xFF00FFFF)
// Objects keep their contents in memory so tests can read texels and vertices back. Reference
// counts are real; an object whose count reaches 0 is freed (its bytes dropped, no longer live)
// but its record stays with the device, so a further Release is counted, not a crash.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/d3d9/device_state.h"
#include "platform/linux/device_extensions.h"
#include "platform/linux/recording/recording_faults.h"
#include "platform/linux/recording/recording_objects.h"
#include "platform/linux/recording/recording_resources.h"

namespace platform {

class RecordingDevice : public IDirect3DDevice9, public DeviceExtensions {
public:
    // A device of a 800x600 windowed back buffer with a D24S8 depth buffer, unless told otherwise.
    RecordingDevice();
    explicit RecordingDevice(const D3DPRESENT_PARAMETERS& parameters);
    ~RecordingDevice() override;
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    ULONG WINAPI AddRef() override;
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
    // A surface over a memory back buffer of the device's size (X8R8G8B8, zeros): "GetBackBuffer(0,0,0)->surf#N".
    HRESULT WINAPI GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                 IDirect3DSurface9** surface) override;

    HRESULT WINAPI SetFVF(DWORD fvf) override;
    HRESULT WINAPI SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                   UINT stride) override;
    HRESULT WINAPI SetIndices(IDirect3DIndexBuffer9* indexData) override;
    HRESULT WINAPI SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                        UINT numVertices, UINT startIndex, UINT primitiveCount) override;

    // DeviceExtensions: a logging font; text quads are not recorded.
    HRESULT CreateDeviceFont(INT height, UINT weight, LPCSTR faceName, ID3DXFont** font) override;
    void DrawTextQuads(const TextDrawList& list) override { (void)list; }
    void ForgetTextAtlas(const void* atlasKey) override { (void)atlasKey; }

    // The log, and what tests inspect.
    std::vector<std::string> calls;
    void ClearCalls() { calls.clear(); }
    ULONG RefCount() const { return refs_; }
    int LiveObjects() const { return objects_.Live(); }
    int OverReleases() const { return objects_.OverReleases(); }  // Release calls on objects already at 0
    bool InScene() const { return inScene_; }
    const d3d9::DeviceState& State() const { return state_; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return parameters_; }
    // What is bound, as received.
    struct Bindings {
        DWORD fvf = 0;
        IDirect3DBaseTexture9* textures[8] = {};
        IDirect3DVertexBuffer9* stream = nullptr;
        IDirect3DIndexBuffer9* indices = nullptr;
    };
    const Bindings& Bound() const { return bound_; }

    // The n-th object of a kind (1-based, as in the labels), or null.
    RecordingTexture* Texture(int n) const { return objects_.Texture(n); }
    RecordingSurface* Surface(int n) const { return objects_.Surface(n); }
    RecordingVertexBuffer* VertexBuffer(int n) const { return objects_.VertexBuffer(n); }
    RecordingIndexBuffer* IndexBuffer(int n) const { return objects_.IndexBuffer(n); }
    RecordingFont* Font(int n) const { return objects_.Font(n); }
    // "tex#2" for an object of this device, "null", or "foreign".
    std::string LabelOf(const void* object) const { return objects_.LabelOf(object); }

    RecordingFaults faults;
    // Called from Present, after it is logged.
    std::function<void()> onPresent;

private:
    void Record(const std::string& call) { calls.push_back(call); }

    D3DPRESENT_PARAMETERS parameters_{};
    d3d9::DeviceState state_;
    ULONG refs_ = 1;
    bool inScene_ = false;
    Bindings bound_;
    RecordingObjects objects_{calls, faults};  // after the log and the faults it reaches
};

// The Direct3D object of the recording device. The test owns it (it is not deleted when its count
// reaches 0, so the count can be checked); the devices it makes live as long as it does.
class RecordingDirect3D : public IDirect3D9 {
public:
    RecordingDirect3D() = default;
    ~RecordingDirect3D() override = default;
    RecordingDirect3D(const RecordingDirect3D&) = delete;
    RecordingDirect3D& operator=(const RecordingDirect3D&) = delete;

    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    HRESULT WINAPI GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HRESULT WINAPI CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                D3DPRESENT_PARAMETERS* presentationParameters,
                                IDirect3DDevice9** returnedDeviceInterface) override;

    ULONG RefCount() const { return refs_; }

    DWORD devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;  // what GetDeviceCaps reports as DevCaps
    bool failCreateDevice = false;                   // CreateDevice fails with D3DERR_NOTAVAILABLE

    // "GetDeviceCaps(0,1)", "CreateDevice(0,1,64)" ... in call order.
    std::vector<std::string> calls;
    int createDeviceCount = 0;
    UINT lastAdapter = 0;
    D3DDEVTYPE lastDeviceType = D3DDEVTYPE_HAL;
    HWND lastFocusWindow = nullptr;
    DWORD lastBehaviorFlags = 0;
    D3DPRESENT_PARAMETERS lastPresentParameters{};
    RecordingDevice* lastDevice = nullptr;  // the last device made, owned by this object

private:
    ULONG refs_ = 1;
    std::vector<std::unique_ptr<RecordingDevice>> devices_;
};

}  // namespace platform
