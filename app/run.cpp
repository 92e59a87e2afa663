#include "extensions/options/data_folder.h"
#include "app/viewer_app.h"
#include "resources/resource.h"

namespace {

const char kWindowName[] = "[Karuvel] BSP Viewer for D3D";
const int kOverlayFontHeight = 20;

}  // namespace

bool ViewerApp::CreateMainWindow(HINSTANCE instance) {
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN));
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    windowClass.lpszMenuName = MAKEINTRESOURCEA(IDR_MENU);
    windowClass.lpszClassName = kWindowName;
    RegisterClassA(&windowClass);

    // Sizing frame left out: the back buffer keeps its start-up size, so the border can't be dragged.
    mainWindow =
        CreateWindowExA(WS_EX_LEFT, kWindowName, kWindowName, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                        CW_USEDEFAULT, CW_USEDEFAULT, clientWidth, clientHeight, NULL, NULL, instance, NULL);
    return true;
}

void ViewerApp::FitWindowToClient() {
    RECT rect = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&rect, (DWORD)GetWindowLongA(mainWindow, GWL_STYLE), GetMenu(mainWindow) != NULL,
                       (DWORD)GetWindowLongA(mainWindow, GWL_EXSTYLE));
    SetWindowPos(mainWindow, NULL, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER | SWP_NOMOVE);
}

int ViewerApp::Run(HINSTANCE instance, int showCommand) {
    CreateMainWindow(instance);
    // Screenshots fall back to the start-up folder, which opening a level can move away from.
    char folder[MAX_PATH];
    const DWORD folderLength = GetCurrentDirectoryA(MAX_PATH, folder);
    if (folderLength > 0 && folderLength < MAX_PATH) startupFolder = folder;
    DragAcceptFiles(mainWindow, TRUE);
    renderer.mirrored = options.unmirrored;
    renderer.glPixelCentres = options.gamePixels;
    // Read after creation: a WM_SIZE sent while the window was made would already have replaced it.
    if (renderer.Initialize(mainWindow, clientWidth, clientHeight, kOverlayFontHeight) < 0) {
        renderer.ReleaseDevice();
        return (int)messageRecord.wParam;
    }
    FitWindowToClient();
    ShowWindow(mainWindow, showCommand);
    renderer.SetTextColor(0.0f, 1.0f, 1.0f, 1.0f);
    if (startupLevel != NULL) {
        OpenLevel(startupLevel);
        ReportMissingImages(Program::kViewer, options, startupLevel, level);
    }

    // One message per pass; a frame only when none waits, so input never queues behind drawing.
    for (;;) {
        if (PeekMessageA(&messageRecord, NULL, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&messageRecord, NULL, 0, 0)) {
                break;
            }
            TranslateMessage(&messageRecord);
            DispatchMessageA(&messageRecord);
        } else if (active) {
            RenderFrame();
        } else {
            WaitMessage();
        }
    }
    return (int)messageRecord.wParam;
}
