#include "app/viewer_app.h"

#include <cstring>

#include "bsp/bsp_level.h"

namespace {

// The one application object, alive from before WinMain to process exit.
ViewerApp viewerApp;

}  // namespace

ViewerApp::ViewerApp()
    : windowClass(),
      mainWindow(NULL),
      messageRecord(),
      fillMode(D3DFILL_SOLID),
      rightDragging(false),
      lastMouseX(0),
      lastMouseY(0),
      clientWidth(800),
      clientHeight(600),
      active(true),
      framesPerSecond(0.0f),
      level(NULL),
      cameraPosition(0.0f, 0.0f, 0.0f),
      startupLevel(NULL),
      frameRate{false, 0, 0, 0.0f},
      screenshotPending(false) {
    std::memset(textBuffer, 0, sizeof(textBuffer));
}

ViewerApp::~ViewerApp() {
    // The level's buffers and textures belong to the device, so they go before it does.
    delete level;
    level = NULL;
    renderer.ReleaseDevice();
}

ViewerApp& GetViewerApp() { return viewerApp; }

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return GetViewerApp().HandleMessage(window, message, wParam, lParam);
}
