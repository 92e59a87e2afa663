// A headless GL device set up as the viewer sets up its own (unlit, culling clockwise triangles,
// depth test, linear filtering on both stages, a 45-degree projection), looking from a chosen pose.
// Header-only: the level benchmarks use it too.
#pragma once

#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "platform/d3dx9_api.h"
#include "platform/linux/headless_device.h"
#include "tests/support/device_setup.h"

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
        device = devicesetup::CreateViewerDevice(d3d, width, height);
        if (device == nullptr) return false;
        devicesetup::SetViewerFixedState(device, width, height);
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
