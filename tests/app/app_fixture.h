// What the application tests share: a recording Direct3D behind Direct3DCreate9, a scripted
// open-file dialog, virtual windows, and a way back to a fresh application object.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/viewer_app.h"
#include "platform/linux/d3d9_factory.h"
#include "platform/linux/recording_device.h"
#include "platform/linux/win32_testing.h"
#include "tests/support/hooked_direct3d.h"

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A window of a class whose procedure is DefWindowProcA.
    HWND MakeWindow();
    // Initialises a renderer on the recording device, as Run does.
    void Initialize(ViewerApp& app);
    platform::RecordingDevice& Device() { return *direct3d.lastDevice; }
    // The last view matrix the device was given.
    D3DMATRIX DeviceView();
    int CountCalls(const std::string& prefix);

    // Every message waiting is taken off the queue; true with its code when one was WM_QUIT.
    static bool TakeQuit(int* code = nullptr);
    // Puts the static application object back to its constructed state.
    static void ResetViewerApp();

    HookedDirect3D direct3d;
    HWND window = NULL;
};

// Every call the dialog received, and what it answers: a path, or a cancel when empty.
struct ScriptedDialog {
    void Install();

    std::string answer;
    int calls = 0;
    OPENFILENAMEA last{};
    std::string filter;  // lpstrFilter up to its double terminator
};

void ExpectVector(const D3DXVECTOR3& actual, float x, float y, float z, float tolerance);
