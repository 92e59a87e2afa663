// The Direct3D device with its fixed state, the view and projection, and the overlay text.
#pragma once

#include "camera/camera.h"
#include "platform/d3dx9_api.h"

class Renderer {
public:
    Renderer();

    HRESULT Initialize(HWND window, int width, int height, int fontHeightInPixels);
    void SetupDefaultState();
    void SetProjection(int width, int height);
    void UpdateViewTransform();
    void ReleaseDevice();

    void SetTextColor(float r, float g, float b, float a);
    void DrawText(const char* text, int x, int y);

    IDirect3D9* direct3d;
    IDirect3DDevice9* device;
    ID3DXFont* font;
    RECT textRect;
    int fontHeight;
    float textColor[4];  // r, g, b, a; clamped only when packed for drawing
    D3DXMATRIX viewMatrix;
    D3DXMATRIX projectionMatrix;
    Camera camera;
    int backBufferWidth;
    int backBufferHeight;
    // Our option: the picture mirrored left to right, so the level shows as the game shows it (its
    // coordinates are right-handed, the view left-handed). Set before Initialize.
    bool mirrored;
    // Our option: pixel centres where OpenGL, and so the game, puts them, half a pixel left of and above
    // Direct3D's, so a picture matches the game's pixel for pixel. Set before Initialize.
    bool glPixelCentres;
};
