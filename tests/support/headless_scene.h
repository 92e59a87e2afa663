// A headless GL device set up as the viewer sets up its own (unlit, culling clockwise triangles,
// depth test, linear filtering on both stages, a 45-degree projection), looking from a chosen pose.
// Header-only: the level benchmarks use it too.
#pragma once

#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "platform/d3dx9_api.h"
#include "platform/linux/headless_device.h"

namespace bsptest {

class HeadlessScene {
public:
    HeadlessScene() = default;
    ~HeadlessScene() {
        if (device != nullptr) device->Release();
        if (d3d != nullptr) d3d->Release();
    }
    HeadlessScene(const HeadlessScene&) = delete;
    HeadlessScene& operator=(const HeadlessScene&) = delete;

    // False when this machine has no EGL.
    bool Create(UINT width, UINT height) {
        d3d = platform::CreateHeadlessDirect3D();
        if (d3d == nullptr) return false;
        D3DPRESENT_PARAMETERS parameters;
        std::memset(&parameters, 0, sizeof parameters);
        parameters.BackBufferWidth = width;
        parameters.BackBufferHeight = height;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.Windowed = TRUE;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &parameters, &device))) {
            device = nullptr;
            return false;
        }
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
        return true;
    }

    // The camera at `position` looking along `look`, with z up (the levels' up).
    void LookFrom(const D3DXVECTOR3& position, const D3DXVECTOR3& look) {
        Camera camera;
        camera.position = position;
        camera.look = look;
        camera.up = D3DXVECTOR3(0, 0, 1);
        D3DXVec3Cross(&camera.right, &camera.up, &camera.look);
        D3DXMATRIX view;
        camera.ComputeViewMatrix(view);
        device->SetTransform(D3DTS_VIEW, &view);
    }

    // One frame of `level` from `position` (the view already set), cleared to `clear`.
    template <typename Level>
    void Draw(Level& level, const D3DXVECTOR3& position, D3DCOLOR clear = 0xFF0000FF) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
        device->BeginScene();
        level.Render(position);
        device->EndScene();
    }

    // The frame drawn and presented, as the viewer's loop does: the device does not wait for it.
    template <typename Level>
    void Present(Level& level, const D3DXVECTOR3& position) {
        Draw(level, position);
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    // The frame drawn and read back.
    template <typename Level>
    std::vector<uint32_t> Frame(Level& level, const D3DXVECTOR3& position, D3DCOLOR clear = 0xFF0000FF) {
        Draw(level, position, clear);
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
        if (!platform::ReadBackBuffer(device, pixels, width, height)) pixels.clear();
        return pixels;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

}  // namespace bsptest
