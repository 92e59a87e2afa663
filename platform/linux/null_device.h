// A device that does nothing: every state call succeeds and is forgotten, every creation fails, and
// it is never freed by its count (it lives on its user's stack). The base of the stand-ins that
// benchmarks and tests put where a device is needed but its work is not.
#pragma once

#include "platform/d3d9_api.h"

namespace platform {

class NullDevice : public IDirect3DDevice9 {
public:
    ULONG WINAPI AddRef() override { return 1; }
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT WINAPI SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT WINAPI SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT WINAPI SetMaterial(const D3DMATERIAL9*) override { return D3D_OK; }
    HRESULT WINAPI LightEnable(DWORD, BOOL) override { return D3D_OK; }
    HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT WINAPI GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3D_OK; }
    HRESULT WINAPI SetViewport(const D3DVIEWPORT9*) override { return D3D_OK; }
    HRESULT WINAPI GetViewport(D3DVIEWPORT9*) override { return D3D_OK; }
    HRESULT WINAPI Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
    HRESULT WINAPI BeginScene() override { return D3D_OK; }
    HRESULT WINAPI EndScene() override { return D3D_OK; }
    HRESULT WINAPI Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return D3D_OK; }
    HRESULT WINAPI GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT WINAPI SetFVF(DWORD) override { return D3D_OK; }
    HRESULT WINAPI SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override { return D3D_OK; }
    HRESULT WINAPI SetIndices(IDirect3DIndexBuffer9*) override { return D3D_OK; }
    HRESULT WINAPI SetTexture(DWORD, IDirect3DBaseTexture9*) override { return D3D_OK; }
    HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3D_OK; }
    HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) override { return D3D_OK; }
};

}  // namespace platform
