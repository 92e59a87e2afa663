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

namespace platform {

class RecordingDevice;

// What every object of the recording device shares: its label, its count, its owner.
class RecordingObject {
public:
    RecordingObject(RecordingDevice* device, std::string label) : device_(device), label_(std::move(label)) {}
    virtual ~RecordingObject() = default;

    const std::string& Label() const { return label_; }
    ULONG RefCount() const { return refs_; }
    bool Live() const { return refs_ > 0; }

protected:
    ULONG AddRefObject();
    ULONG ReleaseObject();
    void Record(const std::string& call);
    virtual void Free() {}

    RecordingDevice* device_;
    std::string label_;
    ULONG refs_ = 1;
};

class RecordingSurface;

class RecordingTexture : public IDirect3DTexture9, public RecordingObject {
public:
    RecordingTexture(RecordingDevice* device, std::string label, UINT width, UINT height, UINT levels, DWORD usage,
                     D3DFORMAT format, D3DPOOL pool);

    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD WINAPI GetLevelCount() override;
    HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT WINAPI GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT WINAPI UnlockRect(UINT level) override;

    // For tests: the bytes of a level (pitch = width * texel size, top row first).
    const std::vector<uint8_t>& Level(int level) const { return levels_.at(static_cast<size_t>(level)); }
    UINT Width(int level = 0) const;
    UINT Height(int level = 0) const;
    UINT LevelCount() const { return static_cast<UINT>(levels_.size()); }
    D3DFORMAT Format() const { return format_; }
    D3DPOOL Pool() const { return pool_; }

    // Shared with the texture's surfaces.
    HRESULT LockLevel(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect);
    HRESULT UnlockLevel(UINT level);
    bool Describe(UINT level, D3DSURFACE_DESC* desc) const;
    void SurfaceGone(UINT level);
    // A live surface holds its texture: these count that hold without logging it.
    void TakeSurfaceReference() { ++refs_; }
    void DropSurfaceReference() {
        if (refs_ && --refs_ == 0) Free();
    }

private:
    void Free() override;

    UINT width_;
    UINT height_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    std::vector<std::vector<uint8_t>> levels_;
    std::vector<bool> locked_;
    std::vector<uint8_t> padded_;  // the padded rows of the one level locked with padding
    LONG paddedPitch_ = 0;
    std::vector<RecordingSurface*> surfaces_;  // the live surface of each level, if any
};

class RecordingSurface : public IDirect3DSurface9, public RecordingObject {
public:
    RecordingSurface(RecordingDevice* device, std::string label, RecordingTexture* texture, UINT level);

    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT WINAPI GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT WINAPI LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT WINAPI UnlockRect() override;

    RecordingTexture* Texture() const { return texture_; }
    UINT LevelIndex() const { return level_; }

private:
    void Free() override;

    RecordingTexture* texture_;  // holds a reference while the surface lives
    UINT level_;
};

// Vertex and index buffers: their bytes, as written through Lock.
class RecordingBuffer : public RecordingObject {
public:
    RecordingBuffer(RecordingDevice* device, std::string label, UINT length, DWORD usage, DWORD format, D3DPOOL pool)
        : RecordingObject(device, std::move(label)), bytes(length), usage(usage), format(format), pool(pool) {}

    std::vector<uint8_t> bytes;
    DWORD usage;
    DWORD format;  // the FVF of a vertex buffer, the D3DFORMAT of an index buffer
    D3DPOOL pool;
    bool locked = false;

protected:
    HRESULT LockBytes(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT UnlockBytes();
    void Free() override;
};

class RecordingVertexBuffer : public IDirect3DVertexBuffer9, public RecordingBuffer {
public:
    using RecordingBuffer::RecordingBuffer;
    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT WINAPI Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT WINAPI Unlock() override;
};

class RecordingIndexBuffer : public IDirect3DIndexBuffer9, public RecordingBuffer {
public:
    using RecordingBuffer::RecordingBuffer;
    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT WINAPI Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT WINAPI Unlock() override;
};

// The font the recording device makes for D3DXCreateFontA: DrawTextA is logged, nothing drawn.
class RecordingFont : public ID3DXFont, public RecordingObject {
public:
    RecordingFont(RecordingDevice* device, std::string label, INT height, UINT weight, std::string face)
        : RecordingObject(device, std::move(label)), height(height), weight(weight), face(std::move(face)) {}

    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    // Returns the font height, as D3DX returns the height of the text drawn.
    INT WINAPI DrawTextA(LPD3DXSPRITE sprite, LPCSTR text, INT count, LPRECT rect, DWORD format,
                         D3DCOLOR color) override;

    INT height;
    UINT weight;
    std::string face;
};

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
    int LiveObjects() const;
    int OverReleases() const { return overReleases_; }  // Release calls on objects already at 0
    bool InScene() const { return inScene_; }
    const d3d9::DeviceState& State() const { return state_; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return parameters_; }
    DWORD Fvf() const { return fvf_; }
    IDirect3DBaseTexture9* BoundTexture(DWORD stage) const { return stage < 8 ? textures_[stage] : nullptr; }
    IDirect3DVertexBuffer9* BoundStream() const { return stream_; }
    IDirect3DIndexBuffer9* BoundIndices() const { return indices_; }

    // The n-th object of a kind (1-based, as in the labels), or null.
    RecordingTexture* Texture(int n) const;
    RecordingSurface* Surface(int n) const;
    RecordingVertexBuffer* VertexBuffer(int n) const;
    RecordingIndexBuffer* IndexBuffer(int n) const;
    RecordingFont* Font(int n) const;

    // Failure injection.
    bool failCreateTexture = false;
    bool failCreateVertexBuffer = false;
    bool failCreateIndexBuffer = false;
    bool failLock = false;  // every Lock and LockRect fails
    // Bytes added to every locked texture row, so that a pitch other than width x texel shows.
    int texturePitchPadding = 0;
    bool failBeginScene = false;
    bool failFontCreation = false;

    // Called from Present, after it is logged.
    std::function<void()> onPresent;

    // Internal: used by the objects.
    void Record(const std::string& call) { calls.push_back(call); }
    void CountOverRelease() { ++overReleases_; }
    RecordingSurface* MakeSurface(RecordingTexture* texture, UINT level);
    std::string LabelOf(const void* object) const;

private:
    D3DPRESENT_PARAMETERS parameters_{};
    d3d9::DeviceState state_;
    ULONG refs_ = 1;
    int overReleases_ = 0;
    bool inScene_ = false;
    DWORD fvf_ = 0;
    IDirect3DBaseTexture9* textures_[8] = {};
    IDirect3DVertexBuffer9* stream_ = nullptr;
    IDirect3DIndexBuffer9* indices_ = nullptr;

    std::vector<std::unique_ptr<RecordingTexture>> textureObjects_;
    std::vector<std::unique_ptr<RecordingSurface>> surfaceObjects_;
    std::vector<std::unique_ptr<RecordingVertexBuffer>> vertexBufferObjects_;
    std::vector<std::unique_ptr<RecordingIndexBuffer>> indexBufferObjects_;
    std::vector<std::unique_ptr<RecordingFont>> fontObjects_;
    std::unique_ptr<RecordingTexture> backBuffer_;  // made on the first GetBackBuffer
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
