// Keys and right-button mouse look: each key's camera call and view update, the fill-mode toggle,
// and the drag, including pointer positions outside the client area.
#include <cmath>

#include "tests/app/app_fixture.h"
#include "tests/support/call_text.h"

namespace {

// Each test starts with an initialised app and an empty device call log, so calls can be counted
// from the start. Input goes in through HandleMessage alone, and the results are read from the
// camera, the drag fields and the log.
class InputTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Initialize(app);
    }

    void Key(WPARAM key) { EXPECT_EQ(app.HandleMessage(window, WM_KEYDOWN, key, 0x00010001), 0); }
    // A release passes 0 because wParam tells which buttons are down after the event. Moves pass
    // the right-button bit even when no drag was started, so the tests also show that turning
    // depends on the app's own rightDragging flag and not on wParam.
    void Mouse(UINT message, int x, int y) {
        EXPECT_EQ(app.HandleMessage(window, message, message == WM_RBUTTONUP ? 0 : 0x0002, MAKELPARAM(x, y)), 0);
    }
    // Transform state 2 is D3DTS_VIEW, so this counts the logged calls that set the view matrix.
    int ViewUpdates() { return CountCalls("SetTransform(2,"); }
    // The device's view is the renderer's, which is the camera's.
    void ExpectViewOnDevice() {
        D3DMATRIX onDevice = DeviceView();
        D3DXMATRIX fromCamera;
        // Works on a copy, so that computing the matrix cannot alter the app's camera in the
        // middle of a test.
        Camera copy = app.renderer.camera;
        copy.ComputeViewMatrix(fromCamera);
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 4; ++col) {
                // The device must hold the very floats of the renderer, so this comparison is
                // exact. The recomputed matrix below gets a tolerance for rounding.
                EXPECT_EQ(onDevice.m[row][col], app.renderer.viewMatrix.m[row][col]) << row << col;
                EXPECT_NEAR(onDevice.m[row][col], fromCamera.m[row][col], 1e-6f) << row << col;
            }
        }
    }

    ViewerApp app;  // after direct3d: released before it
};

TEST_F(InputTest, EveryKeyOfTheTableMovesOrTurnsOnceAndUpdatesTheView) {
    // The angle is one degree in radians, the roll made by one press of Q or E.
    const float s = std::sin(0.017453292f);
    const float c = std::cos(0.017453292f);
    struct Case {
        char key;
        D3DXVECTOR3 position, right, up;
    };
    // From the reset pose the six moving keys step 5 units along right, up or look. Q and E turn
    // right and up about the look axis in opposite directions, so the position and look stay as
    // they were.
    const Case cases[] = {
        {'A', {-5, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {'D', {5, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {'F', {0, -5, 0}, {1, 0, 0}, {0, 1, 0}}, {'R', {0, 5, 0}, {1, 0, 0}, {0, 1, 0}},
        {'S', {0, 0, -5}, {1, 0, 0}, {0, 1, 0}}, {'W', {0, 0, 5}, {1, 0, 0}, {0, 1, 0}},
        {'Q', {0, 0, 0}, {c, s, 0}, {-s, c, 0}}, {'E', {0, 0, 0}, {c, -s, 0}, {s, c, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        app.renderer.camera.Reset();
        Device().ClearCalls();
        Key((WPARAM)k.key);
        const Camera& camera = app.renderer.camera;
        ExpectVector(camera.position, k.position.x, k.position.y, k.position.z, 0);
        ExpectVector(camera.right, k.right.x, k.right.y, k.right.z, 1e-6f);
        ExpectVector(camera.up, k.up.x, k.up.y, k.up.z, 1e-6f);
        ExpectVector(camera.look, 0, 0, 1, 1e-6f);
        // One view update and no other device call: a key neither refreshes the view twice nor
        // draws.
        EXPECT_EQ(ViewUpdates(), 1);
        EXPECT_EQ(Device().calls.size(), 1u);
        ExpectViewOnDevice();
    }
    EXPECT_FALSE(TakeQuit());
}

TEST_F(InputTest, MovesFollowTheCurrentAxes) {
    // After this quarter turn look is +x and right is -z. Two W steps therefore give x = 10 and
    // one D step gives z = -5; moves along fixed world axes would end at 5, 0, 10.
    app.renderer.camera.Yaw(1.5707964f);  // look along +x
    Key('W');
    Key('W');
    Key('D');
    ExpectVector(app.renderer.camera.position, 10, 0, -5, 1e-5f);
    EXPECT_EQ(ViewUpdates(), 3);
}

TEST_F(InputTest, UnlistedKeysDoNothing) {
    // 0x77 is what a lower-case 'w' would be: letters come as upper-case codes only.
    for (WPARAM key : {(WPARAM)'Z', (WPARAM)'w', (WPARAM)VK_LEFT, (WPARAM)VK_RETURN, (WPARAM)0, (WPARAM)0x157}) {
        // 0x157 is the code of 'W' plus 0x100: a handler that cut the key down to one byte would
        // take it for W and move the camera.
        Key(key);
    }
    ExpectVector(app.renderer.camera.position, 0, 0, 0, 0);
    ExpectVector(app.renderer.camera.look, 0, 0, 1, 0);
    EXPECT_TRUE(Device().calls.empty());
    EXPECT_FALSE(TakeQuit());
}

TEST_F(InputTest, EscapeRequestsQuitWithCodeZero) {
    Key(VK_ESCAPE);
    int code = -1;
    EXPECT_TRUE(TakeQuit(&code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(Device().calls.empty());
}

TEST_F(InputTest, SpaceTogglesWireframeAndBack) {
    Key(VK_SPACE);
    EXPECT_EQ(app.fillMode, D3DFILL_WIREFRAME);
    Key(VK_SPACE);
    EXPECT_EQ(app.fillMode, D3DFILL_SOLID);
    // The third press shows that the toggle keeps alternating after a full round.
    Key(VK_SPACE);
    ASSERT_EQ(Device().calls.size(), 3u);
    EXPECT_EQ(Device().calls[0], calltext::RenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME));
    EXPECT_EQ(Device().calls[1], calltext::RenderState(D3DRS_FILLMODE, D3DFILL_SOLID));
    EXPECT_EQ(Device().calls[2], calltext::RenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME));
    DWORD mode = 0;
    Device().GetRenderState(D3DRS_FILLMODE, &mode);
    EXPECT_EQ(mode, (DWORD)D3DFILL_WIREFRAME);
}

TEST_F(InputTest, DragTurnsByThePointerMovementYawFirst) {
    Mouse(WM_RBUTTONDOWN, 100, 100);
    // The press only records where the drag starts; the view is not touched until the pointer
    // moves.
    EXPECT_TRUE(Device().calls.empty());
    Mouse(WM_MOUSEMOVE, 200, 100);  // 100 pixels right: half a radian of yaw
    ExpectVector(app.renderer.camera.look, std::sin(0.5f), 0, std::cos(0.5f), 1e-6f);
    EXPECT_EQ(ViewUpdates(), 1);
    Mouse(WM_MOUSEMOVE, 260, 140);
    Mouse(WM_RBUTTONUP, 260, 140);

    Camera expected;
    // The expected camera replays the drag at 0.005 radian a pixel: 100 pixels give 0.5, then 60
    // right and 40 down give 0.3 of yaw and 0.2 of pitch. Yaw comes before pitch because the two
    // turns do not commute, and the view is computed after each step as the app does.
    expected.Yaw(0.5f);
    D3DXMATRIX scratch;
    expected.ComputeViewMatrix(scratch);
    expected.Yaw(60 * 0.005f);
    expected.Pitch(40 * 0.005f);
    expected.ComputeViewMatrix(scratch);
    // The release is handled as one more step of the drag, here with zero movement, which accounts
    // for the third view update.
    expected.Yaw(0.0f);
    expected.Pitch(0.0f);
    expected.ComputeViewMatrix(scratch);
    const Camera& camera = app.renderer.camera;
    ExpectVector(camera.look, expected.look.x, expected.look.y, expected.look.z, 1e-6f);
    ExpectVector(camera.up, expected.up.x, expected.up.y, expected.up.z, 1e-6f);
    EXPECT_GT(camera.look.x, 0.6f);   // turned right
    EXPECT_LT(camera.look.y, -0.1f);  // and tilted down
    EXPECT_EQ(ViewUpdates(), 3);
    ExpectViewOnDevice();
    EXPECT_FALSE(app.rightDragging);
}

TEST_F(InputTest, ClickWithoutMovementTurnsNothingButRecomputesTheView) {
    Mouse(WM_RBUTTONDOWN, 40, 30);
    Mouse(WM_RBUTTONUP, 40, 30);
    ExpectVector(app.renderer.camera.look, 0, 0, 1, 0);
    ExpectVector(app.renderer.camera.right, 1, 0, 0, 0);
    // The single update comes from the release, which applies its turn even when that is zero; the
    // press alone makes none.
    EXPECT_EQ(ViewUpdates(), 1);
    EXPECT_FALSE(app.rightDragging);
}

TEST_F(InputTest, MovementWithoutDragOnlyRecordsThePosition) {
    Mouse(WM_MOUSEMOVE, 300, 200);
    Mouse(WM_MOUSEMOVE, 310, 250);
    // Positions are recorded outside a drag too, although nothing turns.
    EXPECT_EQ(app.lastMouseX, 310);
    EXPECT_EQ(app.lastMouseY, 250);
    ExpectVector(app.renderer.camera.look, 0, 0, 1, 0);
    EXPECT_TRUE(Device().calls.empty());
    Mouse(WM_RBUTTONUP, 0, 0);  // a release without a drag is ignored
    EXPECT_TRUE(Device().calls.empty());
    // The ignored release does not record its position either: 0, 0 would show here.
    EXPECT_EQ(app.lastMouseX, 310);
}

TEST_F(InputTest, SecondButtonDownKeepsTheDragsLastPosition) {
    Mouse(WM_RBUTTONDOWN, 10, 10);
    Mouse(WM_MOUSEMOVE, 20, 10);
    Mouse(WM_RBUTTONDOWN, 500, 500);
    EXPECT_TRUE(app.rightDragging);
    // The second press does not restart the drag at 500, 500. The last position stays where the
    // latest movement left it.
    EXPECT_EQ(app.lastMouseX, 20);
    EXPECT_EQ(app.lastMouseY, 10);
}

// Positions left of or above the client area are small negative numbers, not 65,000-pixel jumps.
TEST_F(InputTest, DragLeavingTheWindowTurnsBySmallSteps) {
    Mouse(WM_RBUTTONDOWN, 5, 4);
    // MAKELPARAM packs -3 as the 16-bit word 0xFFFD, which has to be sign-extended when read. The
    // steps are then -3 - 5 = -8 and -2 - 4 = -6 pixels; read unsigned, x would be 65533 and the
    // step 65528 pixels.
    Mouse(WM_MOUSEMOVE, -3, -2);
    EXPECT_EQ(app.lastMouseX, -3);
    EXPECT_EQ(app.lastMouseY, -2);
    Camera expected;
    expected.Yaw(-8 * 0.005f);
    expected.Pitch(-6 * 0.005f);
    D3DXMATRIX scratch;
    expected.ComputeViewMatrix(scratch);
    const Camera& camera = app.renderer.camera;
    ExpectVector(camera.look, expected.look.x, expected.look.y, expected.look.z, 1e-6f);
    // Eight and six pixels turn the camera by 0.04 and 0.03 radian, so look stays almost on +z.
    EXPECT_GT(camera.look.z, 0.99f);
}

// The release ends the drag wherever it happens; later movement turns nothing.
TEST_F(InputTest, ReleaseOutsideTheWindowEndsTheDrag) {
    Mouse(WM_RBUTTONDOWN, 5, 300);
    Mouse(WM_MOUSEMOVE, 2, 300);
    Mouse(WM_RBUTTONUP, -17, 300);  // 22 pixels left of where the drag started
    EXPECT_FALSE(app.rightDragging);
    // The movement turns by 3 pixels and the release by the other 19, so the release's own
    // distance must count as well. Together that is -22 * 0.005 = -0.11 radian.
    ExpectVector(app.renderer.camera.look, std::sin(-22 * 0.005f), 0, std::cos(-22 * 0.005f), 1e-5f);
    Device().ClearCalls();
    // Taken by value: a reference would follow the camera and make the comparison below pass
    // whatever happened.
    const D3DXVECTOR3 look = app.renderer.camera.look;
    Mouse(WM_MOUSEMOVE, 400, 300);
    Mouse(WM_MOUSEMOVE, 700, 10);
    ExpectVector(app.renderer.camera.look, look.x, look.y, look.z, 0);
    EXPECT_TRUE(Device().calls.empty());
}

// With the picture mirrored, each sideways key and drag does what its mirror image does by default,
// so it keeps its meaning on the screen; the rest is unchanged.
TEST_F(InputTest, MirroredSidewaysKeysAndTurnsGoTheOtherWay) {
    struct Pair {
        char key;
        char unmirroredEquivalent;
    };
    const Pair pairs[] = {{'A', 'D'}, {'D', 'A'}, {'Q', 'E'}, {'E', 'Q'},
                          {'W', 'W'}, {'S', 'S'}, {'R', 'R'}, {'F', 'F'}};
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.key);
        // Each pair runs twice from the reset pose: first the equivalent key without mirroring, to
        // get the expected camera, then the key itself with mirroring on.
        app.renderer.mirrored = false;
        app.renderer.camera.Reset();
        Key((WPARAM)pair.unmirroredEquivalent);
        // A copy, because the app's camera is reset and used again for the second run.
        const Camera expected = app.renderer.camera;
        app.renderer.mirrored = true;
        app.renderer.camera.Reset();
        Device().ClearCalls();
        Key((WPARAM)pair.key);
        const Camera& camera = app.renderer.camera;
        // Both runs should do the same arithmetic, so no tolerance is allowed.
        ExpectVector(camera.position, expected.position.x, expected.position.y, expected.position.z, 0);
        ExpectVector(camera.right, expected.right.x, expected.right.y, expected.right.z, 0);
        ExpectVector(camera.up, expected.up.x, expected.up.y, expected.up.z, 0);
        EXPECT_EQ(ViewUpdates(), 1);
    }

    // A drag right and down: the turn of a drag left and down by default.
    app.renderer.mirrored = true;
    app.renderer.camera.Reset();
    Mouse(WM_RBUTTONDOWN, 300, 100);
    Mouse(WM_MOUSEMOVE, 400, 140);
    Mouse(WM_RBUTTONUP, 420, 150);
    Camera expected;
    // Only the yaw changes sign: 100 pixels right give -0.5 radian, while 40 down still give +0.2
    // of pitch. The release adds 20 right and 10 down, that is -0.1 and +0.05.
    expected.Yaw(-100 * 0.005f);
    expected.Pitch(40 * 0.005f);
    D3DXMATRIX scratch;
    expected.ComputeViewMatrix(scratch);
    expected.Yaw(-20 * 0.005f);
    expected.Pitch(10 * 0.005f);
    expected.ComputeViewMatrix(scratch);
    const Camera& camera = app.renderer.camera;
    ExpectVector(camera.look, expected.look.x, expected.look.y, expected.look.z, 1e-6f);
    ExpectVector(camera.up, expected.up.x, expected.up.y, expected.up.z, 1e-6f);
    EXPECT_LT(camera.look.x, -0.5f);  // toward the camera's left, which the mirrored screen shows on the right
}

}  // namespace
