// One frame: clear, the level from the camera's position, the overlay, present, frame rate.
#include <cstdio>

#include "app/frame_rate.h"
#include "app/viewer_app.h"
#include "bsp/bsp_level.h"

namespace {

// Code page 949 bytes, handed to the ANSI text call unchanged.
// "[이동] W/A/S/D [Roll] Q/E [↑↓] R/F"
const char kMoveHelp[] = "[\xc0\xcc\xb5\xbf] W/A/S/D [Roll] Q/E [\xa1\xe8\xa1\xe9] R/F";
// "[회전] 마우스 R 버튼"
const char kTurnHelp[] = "[\xc8\xb8\xc0\xfc] \xb8\xb6\xbf\xec\xbd\xba R \xb9\xf6\xc6\xb0";
const char kFillHelp[] = "[WIRE/SOLID] SPACE BAR";

static_assert(sizeof(kMoveHelp) - 1 == 36 && sizeof(kTurnHelp) - 1 == 20);

const D3DCOLOR kClearColor = 0xFF0000FF;  // opaque blue

}  // namespace

void ViewerApp::RenderFrame() {
    DrawFrame(true);
    UpdateFrameRate();
}

void ViewerApp::DrawFrame(bool withOverlay) {
    IDirect3DDevice9* device = renderer.device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);

    // A scene that can't begin draws nothing, but the frame is still presented and counted.
    if (SUCCEEDED(device->BeginScene())) {
        if (level != nullptr) {
            cameraPosition = renderer.camera.GetPosition();
            level->Render(cameraPosition);
        }
        if (withOverlay) {
            DrawOverlay();
        }
        device->EndScene();
    }
    if (screenshotPending) {
        SaveScreenshot();
    }

    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void ViewerApp::DrawOverlay() {
    // snprintf truncates a line that doesn't fit; only line 2 can grow that long.
    std::snprintf(textBuffer, sizeof(textBuffer), "FPS: %f", static_cast<double>(framesPerSecond));
    renderer.DrawText(textBuffer, 1, 10);

    std::snprintf(textBuffer, sizeof(textBuffer), "[CAMERA]X:%f, Y:%f, Z:%f", static_cast<double>(cameraPosition.x),
                  static_cast<double>(cameraPosition.y), static_cast<double>(cameraPosition.z));
    renderer.DrawText(textBuffer, 1, 30);

    // Copied through "%s" so no locale ever reads the Korean bytes as a format.
    std::snprintf(textBuffer, sizeof(textBuffer), "%s", kMoveHelp);
    renderer.DrawText(textBuffer, 1, 50);

    std::snprintf(textBuffer, sizeof(textBuffer), "%s", kTurnHelp);
    renderer.DrawText(textBuffer, 1, 70);

    std::snprintf(textBuffer, sizeof(textBuffer), "%s", kFillHelp);
    renderer.DrawText(textBuffer, 1, 90);
}

void ViewerApp::UpdateFrameRate() { CountFrame(frameRate, timeGetTime, framesPerSecond); }
