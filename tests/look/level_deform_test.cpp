// The deforms as the look applies them each frame: from the camera's own view matrix, a sprite's quad
// faces the eye from every pose, and the face's copy (never the level's vertices) is what is drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera.h"
#include "extensions/look/level_deform.h"

namespace {

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3DXVECTOR3 At(const BspVertex& v) { return D3DXVECTOR3(v.position[0], v.position[1], v.position[2]); }

ShaderModel AutospriteShader() {
    ShaderModel model;
    model.name = "textures/t/flare";
    model.deformCount = 1;
    model.deforms[0].kind = "autosprite";
    return model;
}

TEST(LevelDeformTest, AnAutospriteQuadFacesTheCameraFromThreePoses) {
    // A quad lying flat in the floor, centre (100, 0, 0), half side 8.
    BspVertex quad[4] = {};
    const float corners[4][2] = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
    for (int i = 0; i < 4; ++i) {
        quad[i].position[0] = 100 + corners[i][0];
        quad[i].position[1] = corners[i][1];
        quad[i].color[0] = 200;
    }
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    const ShaderModel model = AutospriteShader();
    struct Pose {
        float yaw, pitch;
    };
    for (const Pose pose : {Pose{0, 0}, Pose{0.6f, 0.3f}, Pose{-1.2f, -0.5f}}) {
        Camera camera;
        camera.Reset();
        camera.SetPosition(D3DXVECTOR3(0, 0, 0));
        camera.Yaw(pose.yaw);
        camera.Pitch(pose.pitch);
        D3DXMATRIX view;
        camera.ComputeViewMatrix(view);
        LevelDeform deform;
        deform.BeginFrame(view, 0.0);
        const BspVertex* vertices = quad;
        int32_t vertexCount = 4;
        const uint32_t* faceIndices = indices;
        int32_t indexCount = 6;
        deform.Apply(0, model, 7, &vertices, &vertexCount, &faceIndices, &indexCount, nullptr, nullptr);
        ASSERT_NE(vertices, quad) << "the level's own vertices are never rewritten";
        ASSERT_EQ(vertexCount, 4);
        ASSERT_EQ(indexCount, 6);
        EXPECT_EQ(quad[0].position[2], 0.0f);
        // Every corner at the same depth along the view axis: the quad is parallel to the screen,
        // about its centre, with the game's radius |v0 - centre| x 0.707 along each axis.
        const D3DXVECTOR3 forward(view._13, view._23, view._33);
        const D3DXVECTOR3 centre(100, 0, 0);
        for (int i = 0; i < 4; ++i) {
            const D3DXVECTOR3 offset = At(vertices[i]) - centre;
            EXPECT_NEAR(Dot(offset, forward), 0.0f, 1e-3f) << pose.yaw;
            EXPECT_NEAR(std::sqrt(Dot(offset, offset)), 8.0f * std::sqrt(2.0f) * 0.707f * std::sqrt(2.0f), 0.05f);
            EXPECT_EQ(vertices[i].color[0], 200);
        }
        // The same face again this frame reads the same copy; the next frame makes it again.
        const BspVertex* again = quad;
        int32_t count = 4;
        const uint32_t* againIndices = indices;
        int32_t againIndexCount = 6;
        deform.Apply(0, model, 7, &again, &count, &againIndices, &againIndexCount, nullptr, nullptr);
        EXPECT_EQ(again, vertices);
    }
}

TEST(LevelDeformTest, AnAutospriteOnAFaceNotMadeOfQuadsIsOneLineAShader) {
    BspVertex triangle[3] = {};
    triangle[1].position[0] = 1;
    triangle[2].position[1] = 1;
    const uint32_t indices[3] = {0, 1, 2};
    const ShaderModel model = AutospriteShader();
    D3DXMATRIX view;
    Camera camera;
    camera.Reset();
    camera.ComputeViewMatrix(view);
    LevelDeform deform;
    int lines = 0;
    auto report = [](void* context, const std::string&) { ++*static_cast<int*>(context); };
    for (int frame = 0; frame < 3; ++frame) {
        deform.BeginFrame(view, frame);
        const BspVertex* vertices = triangle;
        int32_t vertexCount = 3;
        const uint32_t* faceIndices = indices;
        int32_t indexCount = 3;
        deform.Apply(0, model, 1, &vertices, &vertexCount, &faceIndices, &indexCount, report, &lines);
        EXPECT_LE(vertexCount, 3);
        for (int32_t i = 0; i < indexCount; ++i)
            EXPECT_LT(faceIndices[i], uint32_t(vertexCount));
    }
    EXPECT_EQ(lines, 1);
}

}  // namespace
