#include "app/viewer_app.h"

namespace {

const float kMoveStep = 5.0f;
const float kRollStep = 0.017453292f;  // one degree
const float kLookScale = 0.005f;       // radians per pixel

// Client coordinates are signed: a drag that leaves the window to the left or top reports small
// negative values, which read as unsigned words would be jumps of about 65,000 pixels.
int PointerX(LPARAM lParam) { return (short)LOWORD(lParam); }

int PointerY(LPARAM lParam) { return (short)HIWORD(lParam); }

// With the picture mirrored (our option) the camera's right lies on the screen's left: sideways
// moves, turns and rolls go the other way, so that each key and drag keeps its meaning on the screen.
float Sideways(const Renderer& renderer) { return renderer.mirrored ? -1.0f : 1.0f; }

}  // namespace

LRESULT ViewerApp::OnKeyDown(HWND window, WPARAM wParam, LPARAM lParam) {
    (void)window;
    Camera& camera = renderer.camera;
    const float sideways = Sideways(renderer);
    switch (wParam) {
        case VK_ESCAPE: PostQuitMessage(0); return 0;
        case VK_F12:
            // One screenshot a press: a held key's repeats (previous state down, bit 30) take none.
            if ((lParam & (1 << 30)) == 0) screenshotPending = true;
            return 0;
        case VK_SPACE:
            fillMode = fillMode == D3DFILL_SOLID ? D3DFILL_WIREFRAME : D3DFILL_SOLID;
            if (renderer.device != NULL) {
                renderer.device->SetRenderState(D3DRS_FILLMODE, (DWORD)fillMode);
            }
            return 0;
        case 'A': camera.MoveAlongRight(-kMoveStep * sideways); break;
        case 'D': camera.MoveAlongRight(kMoveStep * sideways); break;
        case 'E': camera.Roll(-kRollStep * sideways); break;
        case 'F': camera.MoveAlongUp(-kMoveStep); break;
        case 'Q': camera.Roll(kRollStep * sideways); break;
        case 'R': camera.MoveAlongUp(kMoveStep); break;
        case 'S': camera.MoveAlongLook(-kMoveStep); break;
        case 'W': camera.MoveAlongLook(kMoveStep); break;
        default: return 0;
    }
    renderer.UpdateViewTransform();
    return 0;
}

void ViewerApp::OnRightButtonDown(LPARAM lParam) {
    if (!rightDragging) {
        lastMouseX = PointerX(lParam);
        lastMouseY = PointerY(lParam);
    }
    rightDragging = true;
}

void ViewerApp::OnMouseMove(LPARAM lParam) {
    int x = PointerX(lParam);
    int y = PointerY(lParam);
    if (rightDragging) {
        renderer.camera.Yaw((float)(x - lastMouseX) * kLookScale * Sideways(renderer));
        renderer.camera.Pitch((float)(y - lastMouseY) * kLookScale);
        renderer.UpdateViewTransform();
    }
    lastMouseX = x;
    lastMouseY = y;
}

// The platform delivers the release even when the pointer has left the window, so the drag ends
// wherever the button comes up; the last stretch to that point is still applied.
void ViewerApp::OnRightButtonUp(LPARAM lParam) {
    if (!rightDragging) {
        return;
    }
    rightDragging = false;
    renderer.camera.Yaw((float)(PointerX(lParam) - lastMouseX) * kLookScale * Sideways(renderer));
    renderer.camera.Pitch((float)(PointerY(lParam) - lastMouseY) * kLookScale);
    renderer.UpdateViewTransform();
}
