/*
 * Checks a camera that keeps a position and three axes, right, up and look, as plain fields. Turns
 * rotate two axes about the third, moves shift the position along an axis as it stands, and
 * ComputeViewMatrix makes the axes orthonormal again, writes them back and fills the matrix from
 * them. Because of that write-back, the tests compare the matrix with the axes read after the
 * call, and a test that needs the axes as the turns left them reads them before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "camera/camera.h"

namespace {

const float kHalfPi = 1.5707964f;  // the float nearest pi/2

void ExpectNear(const D3DXVECTOR3& actual, float x, float y, float z, float tolerance) {
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

// A tolerance of 0 demands equal values. The trace adds the row number to a failure, which would
// otherwise name only the column.
void ExpectRow(const D3DXMATRIX& m, int row, float a, float b, float c, float d, float tolerance) {
    SCOPED_TRACE(row);
    EXPECT_NEAR(m.m[row][0], a, tolerance);
    EXPECT_NEAR(m.m[row][1], b, tolerance);
    EXPECT_NEAR(m.m[row][2], c, tolerance);
    EXPECT_NEAR(m.m[row][3], d, tolerance);
}

// Compares the whole object byte by byte, so a change in any member shows, even 0.0 turning into
// -0.0, which == would miss.
bool SameBits(const Camera& a, const Camera& b) { return std::memcmp(&a, &b, sizeof(Camera)) == 0; }

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 r;
    D3DXVec3Cross(&r, &a, &b);
    return r;
}

// The order matters, since each turn is about the camera's own axis. From the reset axes the pitch
// takes up to (0, 0, 1) and look to (0, -1, 0); the yaw about that new up then takes right to (0,
// -1, 0) and look to (-1, 0, 0).
void PutInOpeningPose(Camera& camera) {
    camera.Reset();
    camera.SetPosition(D3DXVECTOR3(50.0f, 60.0f, 60.0f));
    camera.Pitch(kHalfPi);
    camera.Yaw(-kHalfPi);
}

TEST(Camera, OpeningPoseLooksAlongMinusXWithZUp) {
    Camera camera;
    camera.Roll(0.3f);  // the pose does not depend on the state before Reset
    camera.MoveAlongLook(7.0f);
    PutInOpeningPose(camera);

    ExpectNear(camera.right, 0, -1, 0, 1e-6f);
    ExpectNear(camera.up, 0, 0, 1, 1e-6f);
    ExpectNear(camera.look, -1, 0, 0, 1e-6f);

    D3DXMATRIX view;
    D3DXMATRIX& returned = camera.ComputeViewMatrix(view);
    EXPECT_EQ(&returned, &view);
    ExpectRow(view, 0, 0, 0, -1, 0, 1e-7f);
    ExpectRow(view, 1, -1, 0, 0, 0, 1e-7f);
    ExpectRow(view, 2, 0, 1, 0, 0, 1e-7f);
    // The last row holds the negated dot products of the position with each axis: -(-60) for
    // right, -60 for up and -(-50) for look.
    ExpectRow(view, 3, 60, -60, 50, 1, 1e-5f);

    // Ten units along look lands ten units straight ahead.
    D3DXVECTOR3 ahead(40.0f, 60.0f, 60.0f);
    D3DXVECTOR3 inView;
    D3DXVec3TransformCoord(&inView, &ahead, &view);
    ExpectNear(inView, 0, 0, 10, 1e-5f);

    camera.MoveAlongUp(5.0f);
    ExpectNear(camera.position, 50, 60, 65, 1e-5f);
}

TEST(Camera, ConstructedAndResetGiveTheIdentityView) {
    Camera fresh;
    Camera reset;
    PutInOpeningPose(reset);
    reset.MoveAlongRight(3.0f);
    reset.Reset();

    for (Camera* camera : {&fresh, &reset}) {
        EXPECT_EQ(camera->position, D3DXVECTOR3(0, 0, 0));
        EXPECT_EQ(camera->right, D3DXVECTOR3(1, 0, 0));
        EXPECT_EQ(camera->up, D3DXVECTOR3(0, 1, 0));
        EXPECT_EQ(camera->look, D3DXVECTOR3(0, 0, 1));

        // The copy is taken first because ComputeViewMatrix may rewrite the axes; for axes already
        // orthonormal, as here, it must leave every bit alone.
        Camera before = *camera;
        D3DXMATRIX view;
        camera->ComputeViewMatrix(view);
        EXPECT_TRUE(SameBits(*camera, before)) << "axes changed by ComputeViewMatrix";
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 4; ++col) {
                EXPECT_EQ(view.m[row][col], row == col ? 1.0f : 0.0f) << row << "," << col;
            }
        }
    }
}

struct TurnCase {
    const char* name;
    void (Camera::*turn)(float);
    D3DXVECTOR3 right, up, look;
};

TEST(Camera, QuarterTurnsFromResetAxes) {
    const TurnCase cases[] = {
        {"pitch", &Camera::Pitch, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"yaw", &Camera::Yaw, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"roll", &Camera::Roll, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        (camera.*c.turn)(kHalfPi);
        ExpectNear(camera.right, c.right.x, c.right.y, c.right.z, 1e-6f);
        ExpectNear(camera.up, c.up.x, c.up.y, c.up.z, 1e-6f);
        ExpectNear(camera.look, c.look.x, c.look.y, c.look.z, 1e-6f);
        EXPECT_EQ(camera.position, D3DXVECTOR3(0, 0, 0));
    }

    // The axis turned about is left exactly as it was.
    Camera camera;
    camera.Pitch(0.7f);
    EXPECT_EQ(camera.right, D3DXVECTOR3(1, 0, 0));
    // Read after the pitch, which has already moved up; the yaw must turn about this tilted axis,
    // not the world's.
    D3DXVECTOR3 up = camera.up;
    camera.Yaw(0.7f);
    EXPECT_EQ(camera.up, up);
    D3DXVECTOR3 look = camera.look;
    camera.Roll(0.4f);
    EXPECT_EQ(camera.look, look);
}

TEST(Camera, ZeroMovesAndTurnsChangeNothing) {
    Camera camera;
    PutInOpeningPose(camera);
    camera.Roll(0.25f);  // axes off the world axes, slightly drifted
    const Camera before = camera;

    camera.MoveAlongLook(0.0f);
    camera.MoveAlongRight(0.0f);
    camera.MoveAlongUp(0.0f);
    camera.Pitch(0.0f);
    camera.Yaw(0.0f);
    camera.Roll(0.0f);
    // Compared by value, not with SameBits, so a -0.0 that became 0.0 by adding zero still passes.
    EXPECT_EQ(camera.position, before.position);
    EXPECT_EQ(camera.right, before.right);
    EXPECT_EQ(camera.up, before.up);
    EXPECT_EQ(camera.look, before.look);
}

TEST(Camera, MovesFollowTheAxesAsTheyStand) {
    Camera camera;
    camera.SetPosition(D3DXVECTOR3(1.0f, -2.0f, 0.5f));
    // With this look, five units add (3, 4, 0) to the position: 1 + 3 = 4 and -2 + 4 = 2.
    camera.look = D3DXVECTOR3(0.6f, 0.8f, 0.0f);
    camera.MoveAlongLook(5.0f);
    ExpectNear(camera.position, 4.0f, 2.0f, 0.5f, 1e-6f);

    // Not normalised: a right axis of length 2 moves twice as far.
    camera.right = D3DXVECTOR3(0.0f, 0.0f, 2.0f);
    camera.MoveAlongRight(-1.5f);
    ExpectNear(camera.position, 4.0f, 2.0f, -2.5f, 1e-6f);

    camera.up = D3DXVECTOR3(-1.0f, 0.0f, 0.0f);
    camera.MoveAlongUp(3.0f);
    ExpectNear(camera.position, 1.0f, 2.0f, -2.5f, 1e-6f);
}

TEST(Camera, GetPositionReturnsWhatWasSet) {
    Camera camera;
    const D3DXVECTOR3 v(1234.5678f, -0.000123f, 3.0e7f);
    camera.SetPosition(v);
    D3DXVECTOR3 got = camera.GetPosition();
    EXPECT_EQ(std::memcmp(&got, &v, sizeof(v)), 0);
}

TEST(Camera, ViewMatrixRemovesDriftAroundLook) {
    Camera camera;
    camera.SetPosition(D3DXVECTOR3(10.0f, -20.0f, 30.0f));
    // Look has length 5, so it should become (0, 0.6, 0.8). Right and up are neither unit length
    // nor perpendicular; their dot product is 0.49.
    camera.look = D3DXVECTOR3(0.0f, 3.0f, 4.0f);
    camera.right = D3DXVECTOR3(1.1f, 0.2f, -0.1f);
    camera.up = D3DXVECTOR3(0.3f, 0.9f, 0.2f);

    D3DXMATRIX first;
    camera.ComputeViewMatrix(first);

    ExpectNear(camera.look, 0.0f, 0.6f, 0.8f, 1e-6f);  // direction kept
    EXPECT_NEAR(D3DXVec3Length(&camera.right), 1.0f, 1e-6f);
    EXPECT_NEAR(D3DXVec3Length(&camera.up), 1.0f, 1e-6f);
    EXPECT_NEAR(D3DXVec3Dot(&camera.right, &camera.up), 0.0f, 1e-6f);
    EXPECT_NEAR(D3DXVec3Dot(&camera.right, &camera.look), 0.0f, 1e-6f);
    EXPECT_NEAR(D3DXVec3Dot(&camera.up, &camera.look), 0.0f, 1e-6f);
    // Lengths and dot products alone would also pass a mirrored set of axes; right cross up equal
    // to look rules that out.
    D3DXVECTOR3 handed = Cross(camera.right, camera.up);
    ExpectNear(handed, camera.look.x, camera.look.y, camera.look.z, 1e-6f);

    // Columns are the axes; the last row takes the position into view space.
    ExpectRow(first, 0, camera.right.x, camera.up.x, camera.look.x, 0, 0);
    ExpectRow(first, 1, camera.right.y, camera.up.y, camera.look.y, 0, 0);
    ExpectRow(first, 2, camera.right.z, camera.up.z, camera.look.z, 0, 0);
    D3DXVECTOR3 origin;
    D3DXVECTOR3 p = camera.position;
    D3DXVec3TransformCoord(&origin, &p, &first);
    ExpectNear(origin, 0, 0, 0, 1e-5f);

    // A second call starts from the axes the first wrote back, and must give the same matrix
    // again.
    D3DXMATRIX second;
    camera.ComputeViewMatrix(second);
    for (int row = 0; row < 4; ++row) {
        ExpectRow(second, row, first.m[row][0], first.m[row][1], first.m[row][2], first.m[row][3], 1e-6f);
    }
}

TEST(Camera, ManyTurnsStayOrthonormalAfterViewMatrix) {
    Camera camera;
    PutInOpeningPose(camera);
    // Three thousand small turns let rounding errors build up in the axes; the checks come after
    // ComputeViewMatrix, which is what removes them.
    for (int i = 0; i < 1000; ++i) {
        camera.Pitch(0.013f);
        camera.Yaw(-0.021f);
        camera.Roll(0.007f);
    }
    D3DXMATRIX view;
    camera.ComputeViewMatrix(view);
    EXPECT_NEAR(D3DXVec3Length(&camera.look), 1.0f, 1e-6f);
    EXPECT_NEAR(D3DXVec3Length(&camera.right), 1.0f, 1e-6f);
    EXPECT_NEAR(D3DXVec3Length(&camera.up), 1.0f, 1e-6f);
    EXPECT_NEAR(D3DXVec3Dot(&camera.right, &camera.up), 0.0f, 1e-6f);
    EXPECT_NEAR(D3DXVec3Dot(&camera.up, &camera.look), 0.0f, 1e-6f);
}

}  // namespace
