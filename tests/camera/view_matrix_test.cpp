// The view matrix element by element, from a pose whose matrix is not symmetric, so that a
// transposed or shuffled element shows.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera.h"

namespace {

TEST(ViewMatrix, EachElementIsTheFormulasOwn) {
    Camera camera;
    camera.SetPosition(D3DXVECTOR3(10.0f, -20.0f, 35.0f));
    camera.Pitch(1.5707964f);
    camera.Yaw(-1.5707964f);
    camera.Yaw(0.4f);
    camera.Pitch(0.3f);
    camera.Roll(0.2f);
    D3DXMATRIX view;
    camera.ComputeViewMatrix(view);

    // The axes as ComputeViewMatrix left them: columns 1 to 3 hold right, up and look.
    const D3DXVECTOR3& r = camera.right;
    const D3DXVECTOR3& u = camera.up;
    const D3DXVECTOR3& l = camera.look;
    const D3DXVECTOR3& p = camera.position;
    const float expected[4][4] = {
        {r.x, u.x, l.x, 0.0f},
        {r.y, u.y, l.y, 0.0f},
        {r.z, u.z, l.z, 0.0f},
        {-(r.x * p.x + r.y * p.y + r.z * p.z), -(u.x * p.x + u.y * p.y + u.z * p.z),
         -(l.x * p.x + l.y * p.y + l.z * p.z), 1.0f},
    };
    bool asymmetric = false;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_NEAR(view.m[row][column], expected[row][column], 1e-5f) << row << "," << column;
            asymmetric = asymmetric || std::fabs(expected[row][column] - expected[column][row]) > 0.05f;
        }
    }
    EXPECT_TRUE(asymmetric) << "the pose must tell a matrix from its transpose";
    // And the matrix takes the camera's own position to the origin.
    D3DXVECTOR3 atOrigin;
    D3DXVec3TransformCoord(&atOrigin, &p, &view);
    EXPECT_NEAR(atOrigin.x, 0.0f, 1e-4f);
    EXPECT_NEAR(atOrigin.y, 0.0f, 1e-4f);
    EXPECT_NEAR(atOrigin.z, 0.0f, 1e-4f);
}

}  // namespace
