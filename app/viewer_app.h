// The one application object: window, message loop, renderer, the loaded level, and the
// handling of every window message, menu command, key and mouse event.
#pragma once

#include "app/frame_rate.h"
#include "extensions/gamedata/game_data.h"
#include "extensions/options/command_line.h"
#include "platform/win32_api.h"
#include "render/renderer.h"

class BspLevel;

class ViewerApp {
public:
    ViewerApp();
    ~ViewerApp();

    int Run(HINSTANCE instance, int showCommand);
    bool CreateMainWindow(HINSTANCE instance);
    void FitWindowToClient();
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyDown(HWND window, WPARAM wParam, LPARAM lParam);
    void OnRightButtonDown(LPARAM lParam);
    void OnMouseMove(LPARAM lParam);
    void OnRightButtonUp(LPARAM lParam);
    // Our additions: a file dropped on the window opens as File > Open would; F12 saves the next
    // frame as drawn, overlay included.
    LRESULT OnDropFiles(HDROP drop);
    void SaveScreenshot();

    // Steps of the Open command after the dialog: replace the level with the file at path.
    void OpenLevel(const char* path);

    void RenderFrame();
    // RenderFrame's steps up to the present; the overlay left out for pictures of the level alone.
    void DrawFrame(bool withOverlay);
    void DrawOverlay();
    void UpdateFrameRate();

    WNDCLASSA windowClass;
    HWND mainWindow;
    MSG messageRecord;  // its wParam is the exit code Run returns
    int fillMode;
    bool rightDragging;
    int lastMouseX;
    int lastMouseY;
    int clientWidth;
    int clientHeight;
    bool active;
    char textBuffer[128];
    float framesPerSecond;
    Renderer renderer;
    BspLevel* level;  // owned
    D3DXVECTOR3 cameraPosition;
    const char* startupLevel;  // a level to open once the window is up; null for none
    CommandLine options;       // our own options; all off unless the command line gave them
    // The frame-rate counter, kept from one frame to the next; all zero at start. The application
    // object's own, so that each one (bsprender makes its own) counts only its frames.
    FrameRate frameRate;
    // The data folders' archive indexes and shaders, kept for every level opened from them.
    GameDataFolders dataFolders;
    bool screenshotPending;     // F12 was pressed: the next frame is saved before it is presented
    std::string startupFolder;  // where screenshots go when the user has no pictures folder
    std::string shownLevel;     // the path the level shown was opened from; screenshots are named after it
};

ViewerApp& GetViewerApp();

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
