/*
 * Passes startup to Run, whose result becomes the exit code.
 */
#include "app/viewer_app.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    (void)hPrevInstance;
    (void)lpCmdLine;
    return GetViewerApp().Run(hInstance, nCmdShow);
}
