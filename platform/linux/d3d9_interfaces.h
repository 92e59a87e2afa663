// The Direct3D 9 interfaces of our subset: the methods the viewer calls, with Direct3D 9's names,
// signatures and reference counting. Each object starts with one reference; Release frees it at 0.
#pragma once

#include "platform/linux/d3d9_types.h"

// Sets the contract between calling code and whichever device stands behind it: abstract classes
// only, with no state or behaviour of their own. Control starts at Direct3DCreate9, whose object
// creates a device, which in turn creates textures and buffers. Those are filled between a lock
// and its unlock, then handed back to the device as bindings. Draw calls name no resources, so
// they depend on the format, stream, indices, textures and states set on the device before them.
struct IUnknown {
    virtual ULONG WINAPI AddRef() = 0;
    virtual ULONG WINAPI Release() = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile and callers have to go
    // through Release; virtual, so an implementation's own cleanup runs when it deletes itself.
    virtual ~IUnknown() = default;
};

struct IDirect3DDevice9;
// Needed ahead of its definition because IDirect3DTexture9 hands out surfaces.
struct IDirect3DSurface9;

struct IDirect3DResource9 : IUnknown {
    virtual D3DRESOURCETYPE WINAPI GetType() = 0;
};

// SetTexture takes this base type, so an implementation must find the concrete texture behind it,
// for instance by GetType.
struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    virtual DWORD WINAPI GetLevelCount() = 0;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // By Direct3D 9's counting the surface comes with a reference for the caller, who must release
    // it.
    virtual HRESULT WINAPI GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    // Step between rows by the returned Pitch, not by width times texel size, since rows may be
    // padded.
    virtual HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT WINAPI UnlockRect(UINT level) = 0;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
    virtual HRESULT WINAPI GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT WINAPI LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT WINAPI UnlockRect() = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    // In Direct3D 9, zero for both offset and size locks the whole buffer.
    virtual HRESULT WINAPI Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
    virtual HRESULT WINAPI Unlock() = 0;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
    virtual HRESULT WINAPI Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
    virtual HRESULT WINAPI Unlock() = 0;
};

struct IDirect3DDevice9 : IUnknown {
    // In Direct3D 9, zero levels asks for the full mip chain: 256 x 64 gives 9 levels, down to 1 x
    // 1.
    virtual HRESULT WINAPI CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                         D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) = 0;
    virtual HRESULT WINAPI CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                              IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) = 0;
    virtual HRESULT WINAPI CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                             IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) = 0;

    // Float-valued states travel as their bit pattern, not converted: 1.0f is passed as
    // 0x3F800000.
    virtual HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT WINAPI SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT WINAPI SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT WINAPI SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT WINAPI LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT WINAPI GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT WINAPI SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT WINAPI GetViewport(D3DVIEWPORT9* viewport) = 0;

    virtual HRESULT WINAPI Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                 DWORD stencil) = 0;
    virtual HRESULT WINAPI BeginScene() = 0;
    virtual HRESULT WINAPI EndScene() = 0;
    virtual HRESULT WINAPI Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                   const RGNDATA* dirtyRegion) = 0;
    // The back buffer as a surface, with a reference for the caller; what is drawn so far this frame.
    virtual HRESULT WINAPI GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                         IDirect3DSurface9** surface) = 0;

    virtual HRESULT WINAPI SetFVF(DWORD fvf) = 0;
    // Vertex i starts at offsetInBytes + i * stride: with offset 64 and stride 32, vertex 2 is at
    // byte 128.
    virtual HRESULT WINAPI SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                           UINT stride) = 0;
    virtual HRESULT WINAPI SetIndices(IDirect3DIndexBuffer9* indexData) = 0;
    virtual HRESULT WINAPI SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    // Counts primitives, not vertices: 10 triangles read 30 vertices as a list but 12 as a strip.
    virtual HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    // baseVertexIndex is added to each index read, and minVertexIndex is relative to it: base 100,
    // minimum 4 and 8 vertices cover vertices 104 to 111. startIndex counts indices, not bytes.
    virtual HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                                UINT numVertices, UINT startIndex, UINT primitiveCount) = 0;
};

struct IDirect3D9 : IUnknown {
    virtual HRESULT WINAPI GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) = 0;
    // The parameters are not const because Direct3D 9 writes back the size it chose for a zero
    // back-buffer width or height.
    virtual HRESULT WINAPI CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                        D3DPRESENT_PARAMETERS* presentationParameters,
                                        IDirect3DDevice9** returnedDeviceInterface) = 0;
};

// These aliases are plain pointers: copying one adds no reference, and letting one go out of scope
// releases nothing.
typedef IDirect3D9* LPDIRECT3D9;
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;
typedef IDirect3DBaseTexture9* LPDIRECT3DBASETEXTURE9;
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;
typedef IDirect3DSurface9* LPDIRECT3DSURFACE9;
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;
typedef IDirect3DIndexBuffer9* LPDIRECT3DINDEXBUFFER9;

// Makes the Direct3D object: over OpenGL by default, or whatever a test installed (see
// platform/linux/d3d9_factory.h). Null on failure.
IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion);
