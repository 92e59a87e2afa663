#include "render/renderer.h"

#include <cstring>

Renderer::Renderer()
    : direct3d(nullptr),
      device(nullptr),
      font(nullptr),
      textRect{0, 0, 0, 0},
      fontHeight(0),
      textColor{1.0f, 1.0f, 0.0f, 1.0f},  // opaque yellow until the application picks its own
      camera(),
      backBufferWidth(0),
      backBufferHeight(0),
      mirrored(false),
      glPixelCentres(false) {
    std::memset(static_cast<D3DMATRIX*>(&viewMatrix), 0, sizeof(D3DMATRIX));
    std::memset(static_cast<D3DMATRIX*>(&projectionMatrix), 0, sizeof(D3DMATRIX));
}

// Returns 0 on success and E_FAIL at the first step that fails. Whatever was made before the
// failure stays in its member, so the caller can still hand it back through ReleaseDevice.
HRESULT Renderer::Initialize(HWND window, int width, int height, int fontHeightInPixels) {
    backBufferWidth = width;
    backBufferHeight = height;
    fontHeight = fontHeightInPixels;

    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3d == nullptr) {
        return E_FAIL;
    }

    D3DPRESENT_PARAMETERS parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    parameters.BackBufferWidth = static_cast<UINT>(width);
    parameters.BackBufferHeight = static_cast<UINT>(height);
    // For a windowed device an unknown format means that of the current display mode, so the mode
    // need not be queried first.
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;
    parameters.BackBufferCount = 0;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.MultiSampleQuality = 0;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = nullptr;  // the focus window is used
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.Flags = 0;
    parameters.FullScreen_RefreshRateInHz = 0;
    // Presenting never waits for the retrace, so the frame rate is not capped by the display.
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    // Zeroed first: a failed query then reads as "no hardware transform" rather than stack garbage.
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof(caps));
    direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    DWORD vertexProcessing = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0 ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                                  : D3DCREATE_SOFTWARE_VERTEXPROCESSING;

    // Kept only on success, so ReleaseDevice never sees whatever a failed call left in the out pointer.
    IDirect3DDevice9* newDevice = nullptr;
    if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, vertexProcessing, &parameters,
                                      &newDevice))) {
        return E_FAIL;
    }
    device = newDevice;

    ID3DXFont* newFont = nullptr;
    if (FAILED(D3DXCreateFontA(device, fontHeight, 0, FW_BOLD, 1, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial", &newFont))) {
        return E_FAIL;
    }
    font = newFont;

    SetupDefaultState();
    return 0;
}

void Renderer::SetupDefaultState() {
    camera.SetPosition(D3DXVECTOR3(0.0f, 0.0f, 0.0f));

    // Unlit: the picture is textures times lightmaps.
    device->LightEnable(0, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);

    D3DMATERIAL9 material;
    std::memset(&material, 0, sizeof(material));
    material.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    material.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    material.Specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    material.Emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f};
    material.Power = 8.0f;
    device->SetMaterial(&material);

    // Until here the view matrix is all zeros from the constructor; the device must not draw with
    // that, since it would collapse every vertex.
    camera.ComputeViewMatrix(viewMatrix);
    device->SetTransform(D3DTS_VIEW, &viewMatrix);

    SetProjection(backBufferWidth, backBufferHeight);

    D3DVIEWPORT9 viewport;
    viewport.X = 0;
    viewport.Y = 0;
    viewport.Width = static_cast<DWORD>(backBufferWidth);
    viewport.Height = static_cast<DWORD>(backBufferHeight);
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    device->SetViewport(&viewport);

    // Mirrored, the triangles' turn on the screen reverses too, and so must the culling.
    device->SetRenderState(D3DRS_CULLMODE, mirrored ? D3DCULL_CCW : D3DCULL_CW);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);

    // Both stages blend between texels and between mip levels. Direct3D's own defaults are point
    // sampling and no mipmapping.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
}

void Renderer::SetProjection(int width, int height) {
    float aspect = static_cast<float>(width) / static_cast<float>(height);
    D3DXMatrixPerspectiveFovLH(&projectionMatrix, D3DX_PI / 4.0f, aspect, 1.0f, 5000.0f);
    if (mirrored) projectionMatrix._11 = -projectionMatrix._11;  // screen x = -x: left and right swap
    if (glPixelCentres) {
        // Half a pixel is 1/width of clip x per unit of w (the fourth column is (0, 0, 1, 0)).
        projectionMatrix._31 -= 1.0f / static_cast<float>(width);
        projectionMatrix._32 += 1.0f / static_cast<float>(height);
    }
    device->SetTransform(D3DTS_PROJECTION, &projectionMatrix);
}

void Renderer::UpdateViewTransform() {
    camera.ComputeViewMatrix(viewMatrix);
    device->SetTransform(D3DTS_VIEW, &viewMatrix);
}

// The font was made on the device and the device by the Direct3D object, so they go in that order.
// Clearing the members makes a second call do nothing.
void Renderer::ReleaseDevice() {
    if (font != nullptr) {
        font->Release();
    }
    if (device != nullptr) {
        device->Release();
    }
    if (direct3d != nullptr) {
        direct3d->Release();
    }
    font = nullptr;
    device = nullptr;
    direct3d = nullptr;
}
