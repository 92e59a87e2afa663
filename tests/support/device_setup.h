// A Direct3D device made and set up as the viewer's renderer makes and sets up its own, for the
// fixtures of the tests and benchmarks that draw on a real device (headless or windowed).
// Header-only: the benchmarks use it without the test library.
#pragma once

#include "platform/d3dx9_api.h"

namespace devicesetup {

// A windowed back buffer of width x height (0: the window's client area) with a 24-bit depth and
// 8-bit stencil buffer, presented without waiting for the retrace.
inline D3DPRESENT_PARAMETERS ViewerPresentation(UINT width, UINT height) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

// The hardware device of the default adapter on that presentation; null when it can't be made.
inline IDirect3DDevice9* CreateViewerDevice(IDirect3D9* d3d, UINT width, UINT height, HWND window = nullptr) {
    if (d3d == nullptr) return nullptr;
    D3DPRESENT_PARAMETERS parameters = ViewerPresentation(width, height);
    IDirect3DDevice9* device = nullptr;
    if (d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                          &device) != D3D_OK) {
        return nullptr;
    }
    return device;
}

// The fixed state the renderer sets once: unlit, culling clockwise triangles, depth test, linear
// filtering on both stages, a 45-degree projection over planes 1 and 5000.
inline void SetViewerFixedState(IDirect3DDevice9* device, UINT width, UINT height) {
    device->LightEnable(0, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    for (DWORD stage = 0; stage < 2; ++stage) {
        device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4.0f, float(width) / float(height), 1.0f, 5000.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

// The two texture stages as a level draws with them: stage 0 passes the surface texture, stage 1
// multiplies it by the lightmap.
inline void SetLevelStages(IDirect3DDevice9* device) {
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

}  // namespace devicesetup
