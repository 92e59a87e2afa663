// The routing of window messages: what each one does and answers.
#include "tests/app/app_fixture.h"

namespace {

using HandleMessageTest = AppTest;

TEST_F(HandleMessageTest, LifecycleMessagesAnswerZeroAndChangeNothing) {
    ViewerApp app;
    MakeWindow();
    // Each message carries the words 120 and 7, so a case that stored them as a size or a position
    // would show in the checks below.
    for (UINT message : {(UINT)WM_CREATE, (UINT)WM_ACTIVATEAPP, (UINT)WM_INITMENU, (UINT)WM_MOUSEWHEEL}) {
        EXPECT_EQ(app.HandleMessage(window, message, 1, MAKELPARAM(120, 7)), 0) << message;
    }
    EXPECT_EQ(app.clientWidth, 800);
    EXPECT_EQ(app.clientHeight, 600);
    EXPECT_TRUE(app.active);
    EXPECT_EQ(app.level, nullptr);
    ExpectVector(app.renderer.camera.GetPosition(), 0, 0, 0, 0);
    EXPECT_FALSE(TakeQuit());
}

TEST_F(HandleMessageTest, DestroyPostsQuitWithCodeZero) {
    ViewerApp app;
    EXPECT_EQ(app.HandleMessage(MakeWindow(), WM_DESTROY, 0, 0), 0);
    // Starts at a value other than 0, so the check proves that TakeQuit wrote the code.
    int code = -1;
    EXPECT_TRUE(TakeQuit(&code));
    EXPECT_EQ(code, 0);
}

TEST_F(HandleMessageTest, SizeStoresBothWordsUnsigned) {
    ViewerApp app;
    MakeWindow();
    EXPECT_EQ(app.HandleMessage(window, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1920, 1017)), 0);
    EXPECT_EQ(app.clientWidth, 1920);
    EXPECT_EQ(app.clientHeight, 1017);
    // Both words have their top bit set: read as signed 16-bit numbers they would give -1 and
    // -32768. Sizes are taken unsigned, unlike mouse positions.
    EXPECT_EQ(app.HandleMessage(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(0xFFFF, 0x8000)), 0);
    EXPECT_EQ(app.clientWidth, 65535);
    EXPECT_EQ(app.clientHeight, 32768);
    EXPECT_EQ(app.HandleMessage(window, WM_SIZE, SIZE_MINIMIZED, 0), 0);
    EXPECT_EQ(app.clientWidth, 0);
    EXPECT_EQ(app.clientHeight, 0);
}

TEST_F(HandleMessageTest, ActivateLooksOnlyAtTheLowWord) {
    // The low word of wParam is the activation state and the high word the minimised flag. An
    // inactive, minimised window gives 0x10000, which is not zero as a whole, so comparing all of
    // wParam with WA_INACTIVE would take it for active.
    struct Case {
        WPARAM wParam;
        bool active;
    };
    const Case cases[] = {
        {MAKEWPARAM(WA_INACTIVE, 0), false},   {MAKEWPARAM(WA_ACTIVE, 0), true},
        {MAKEWPARAM(WA_CLICKACTIVE, 0), true}, {MAKEWPARAM(WA_INACTIVE, 1), false},  // minimised
        {MAKEWPARAM(WA_ACTIVE, 1), true},
    };
    ViewerApp app;
    MakeWindow();
    for (const Case& c : cases) {
        // Starts from the opposite state, so a message that changes nothing fails.
        app.active = !c.active;
        EXPECT_EQ(app.HandleMessage(window, WM_ACTIVATE, c.wParam, 0), 0);
        EXPECT_EQ(app.active, c.active) << c.wParam;
    }
}

TEST_F(HandleMessageTest, CommandKeyAndMouseMessagesReachTheirHandlers) {
    ViewerApp app;
    Initialize(app);
    EXPECT_EQ(app.HandleMessage(window, WM_KEYDOWN, 'W', 0x00110001), 0);
    ExpectVector(app.renderer.camera.position, 0, 0, 5, 0);

    EXPECT_EQ(app.HandleMessage(window, WM_RBUTTONDOWN, 0x0002, MAKELPARAM(10, 20)), 0);
    EXPECT_TRUE(app.rightDragging);
    EXPECT_EQ(app.HandleMessage(window, WM_MOUSEMOVE, 0x0002, MAKELPARAM(30, 20)), 0);
    EXPECT_EQ(app.lastMouseX, 30);
    EXPECT_EQ(app.HandleMessage(window, WM_RBUTTONUP, 0, MAKELPARAM(30, 20)), 0);
    EXPECT_FALSE(app.rightDragging);
    EXPECT_GT(app.renderer.camera.look.x, 0.09f);  // 20 pixels to the right: 0.1 radian

    // No quit request is waiting yet, so the one found after WM_COMMAND can only come from that
    // command.
    EXPECT_FALSE(TakeQuit());
    EXPECT_EQ(app.HandleMessage(window, WM_COMMAND, 40001, 0), 0);
    EXPECT_TRUE(TakeQuit());
}

// Alt+F is WM_SYSKEYDOWN: default processing (the menu), not a camera move.
TEST_F(HandleMessageTest, OtherMessagesGetDefaultProcessing) {
    ViewerApp app;
    Initialize(app);
    for (UINT message : {(UINT)WM_SYSKEYDOWN, (UINT)WM_KEYUP, (UINT)WM_CHAR, (UINT)WM_LBUTTONDOWN}) {
        // The expected answer comes from calling DefWindowProcA directly with the same arguments,
        // so the test holds whatever default processing returns.
        EXPECT_EQ(app.HandleMessage(window, message, 'F', 0), DefWindowProcA(window, message, 'F', 0)) << message;
    }
    ExpectVector(app.renderer.camera.position, 0, 0, 0, 0);
    EXPECT_TRUE(Device().calls.empty());

    // Closing goes through default processing to WM_DESTROY, whose quit request ends the program.
    ViewerApp& shared = GetViewerApp();
    shared.CreateMainWindow(NULL);
    // Removes any request already waiting, so the one checked below belongs to WM_CLOSE.
    TakeQuit();
    EXPECT_EQ(app.HandleMessage(shared.mainWindow, WM_CLOSE, 0, 0), 0);
    // Default processing of WM_CLOSE has destroyed the window. The shared object outlives this
    // test, so it must not keep the dead handle.
    shared.mainWindow = NULL;
    int code = -1;
    EXPECT_TRUE(TakeQuit(&code));
    EXPECT_EQ(code, 0);
}

TEST_F(HandleMessageTest, WindowProcForwardsToTheOneApplicationObject) {
    MakeWindow();
    EXPECT_EQ(WindowProc(window, WM_SIZE, 0, MAKELPARAM(640, 480)), 0);
    EXPECT_EQ(GetViewerApp().clientWidth, 640);
    EXPECT_EQ(GetViewerApp().clientHeight, 480);
    // Two calls give the same address, which is why the size stored through WindowProc can be read
    // back here.
    EXPECT_EQ(&GetViewerApp(), &GetViewerApp());
}

TEST_F(HandleMessageTest, ConstructionGivesTheDefaults) {
    // A local object is used because the shared one may carry state from earlier messages.
    ViewerApp app;
    EXPECT_EQ(app.mainWindow, nullptr);
    EXPECT_EQ(app.messageRecord.wParam, 0u);
    EXPECT_EQ(app.fillMode, D3DFILL_SOLID);
    EXPECT_FALSE(app.rightDragging);
    EXPECT_EQ(app.lastMouseX, 0);
    EXPECT_EQ(app.lastMouseY, 0);
    EXPECT_EQ(app.clientWidth, 800);
    EXPECT_EQ(app.clientHeight, 600);
    EXPECT_TRUE(app.active);
    for (char c : app.textBuffer) {
        EXPECT_EQ(c, 0);
    }
    EXPECT_EQ(app.framesPerSecond, 0.0f);
    EXPECT_EQ(app.renderer.device, nullptr);
    EXPECT_EQ(app.level, nullptr);
    ExpectVector(app.cameraPosition, 0, 0, 0, 0);
    EXPECT_EQ(app.startupLevel, nullptr);
}

}  // namespace
