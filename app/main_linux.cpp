// The Linux entry point: runs the Windows entry function of the viewer, after taking an optional
// level path to open as soon as the window is up.
#include "app/viewer_app.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

int main(int argc, char** argv) {
    if (argc > 1) {
        GetViewerApp().startupLevel = argv[1];
    }
    return WinMain(GetModuleHandleA(NULL), NULL, (LPSTR) "", SW_SHOWDEFAULT);
}
