/*
 * Routes window messages to their handlers or answers them here, storing the client size and
 * active state that Run reads.
 */
#include "app/viewer_app.h"

LRESULT ViewerApp::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: return 0;
        // The quit message makes GetMessageA return 0, which ends Run's loop with exit code 0.
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_SIZE:
            clientWidth = LOWORD(lParam);
            clientHeight = HIWORD(lParam);
            return 0;
        // Only the low word tells the activation state; the high word is the minimised flag. While
        // inactive, Run waits instead of drawing.
        case WM_ACTIVATE: active = LOWORD(wParam) != WA_INACTIVE; return 0;
        case WM_ACTIVATEAPP:
        case WM_INITMENU:
        case WM_MOUSEWHEEL: return 0;
        case WM_COMMAND: return OnCommand(window, wParam, lParam);
        case WM_KEYDOWN: return OnKeyDown(window, wParam, lParam);
        case WM_RBUTTONDOWN: OnRightButtonDown(lParam); return 0;
        case WM_MOUSEMOVE: OnMouseMove(lParam); return 0;
        case WM_RBUTTONUP: OnRightButtonUp(lParam); return 0;
        case WM_DROPFILES: return OnDropFiles((HDROP)wParam);
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}
