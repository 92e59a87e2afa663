// deformVertexes on small vertex arrays: the game's wave tables, wave, bulge, move and normal, and
// sprites that face the camera, with the bad input the scripts and levels can hold.
#include <gtest/gtest.h>

#include <cmath>

#include "extensions/look/deform_vertices.h"
#include "extensions/look/deform_noise.h"
#include "extensions/look/waveform.h"

namespace {

BspVertex Vertex(float x, float y, float z) {
    BspVertex v{};
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.normal[2] = 1.0f;
    return v;
}

D3DXVECTOR3 At(const BspVertex& v) { return D3DXVECTOR3(v.position[0], v.position[1], v.position[2]); }
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Length(const D3DXVECTOR3& v) { return std::sqrt(Dot(v, v)); }

TEST(DeformNoiseTest, SmoothBoundedAndTheSameEachRun) {
    // The lattice's values at its points, interpolated between: within [-1, 1], continuous.
    for (double t = -3; t < 5; t += 0.37) {
        const float n = DeformNoise(1.5f, -2.25f, 7.0f, t);
        EXPECT_LE(std::fabs(n), 1.0f);
        EXPECT_NEAR(n, DeformNoise(1.5f, -2.25f, 7.0f, t + 1e-4), 1e-3f);
        EXPECT_EQ(n, DeformNoise(1.5f, -2.25f, 7.0f, t));
    }
    EXPECT_NE(DeformNoise(0.5f, 0, 0, 0), DeformNoise(100.5f, 0, 0, 0));
    for (float bad : {NAN, INFINITY, -1e30f})
        EXPECT_LE(std::fabs(DeformNoise(bad, bad, 0, bad)), 1.0f);
}

TEST(DeformVerticesTest, WaveMovesAlongTheNormalWithItsPhaseSpreadOverThePositions) {
    DeformMesh mesh;
    mesh.vertices = {Vertex(0, 0, 0), Vertex(20, 20, 10)};
    mesh.vertices[1].normal[2] = 0.0f;
    mesh.vertices[1].normal[0] = 1.0f;
    Deform deform;
    deform.type = DeformType::kWave;
    deform.spread = DeformSpread(100.0f);  // x + y + z = 50 is half a cycle on
    deform.wave = Waveform{WaveShape::kSquare, 0.0f, 8.0f, 0.0f, 1.0f};
    DeformWave(deform, 0.25, mesh);
    EXPECT_FLOAT_EQ(mesh.vertices[0].position[2], 8.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[1].position[0], 12.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[1].position[2], 10.0f);
    // A frequency of 0: one value for every vertex, the spread unused.
    deform.wave = Waveform{WaveShape::kSawtooth, 1.0f, 2.0f, 0.5f, 0.0f};
    DeformWave(deform, 7.0, mesh);
    EXPECT_FLOAT_EQ(mesh.vertices[0].position[2], 10.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[1].position[0], 14.0f);
    EXPECT_EQ(DeformSpread(0.0f), 100.0f);
}

TEST(DeformVerticesTest, BulgeFollowsTheTextureAndMoveTheVector) {
    DeformMesh mesh;
    mesh.vertices = {Vertex(0, 0, 0), Vertex(0, 0, 0)};
    mesh.vertices[1].textureCoord[0] = 0.25f;
    Deform bulge;
    bulge.type = DeformType::kBulge;
    bulge.bulgeWidth = 2.0f * 3.14159265f;  // one wave across s 0..1
    bulge.bulgeHeight = 4.0f;
    bulge.bulgeSpeed = 0.0f;
    DeformBulge(bulge, 3.0, mesh);
    EXPECT_FLOAT_EQ(mesh.vertices[0].position[2], 0.0f);
    EXPECT_NEAR(mesh.vertices[1].position[2], 4.0f, 1e-3f);

    Deform move;
    move.type = DeformType::kMove;
    move.move[0] = 0;
    move.move[1] = 10;
    move.move[2] = -2;
    move.wave = Waveform{WaveShape::kSawtooth, 0.0f, 1.0f, 0.5f, 0.0f};
    const DeformView view;
    ASSERT_TRUE(ApplyDeforms(&move, 1, view, mesh));
    EXPECT_FLOAT_EQ(mesh.vertices[0].position[1], 5.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].position[2], -1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[1].position[1], 5.0f);
}

TEST(DeformVerticesTest, HugeOrNotANumberAmplitudesStayBounded) {
    DeformMesh mesh;
    mesh.vertices = {Vertex(1, 2, 3), Vertex(-4, 5, 6), Vertex(7, -8, 9)};
    Deform deforms[4];
    deforms[0].type = DeformType::kWave;
    deforms[0].spread = DeformSpread(NAN);
    deforms[0].wave = Waveform{WaveShape::kSin, 1e30f, INFINITY, NAN, 1e30f};
    deforms[1].type = DeformType::kMove;
    deforms[1].move[0] = 1e30f;
    deforms[1].wave = Waveform{WaveShape::kSquare, 1e38f, 1e38f, 0.0f, 0.0f};
    deforms[2].type = DeformType::kBulge;
    deforms[2].bulgeWidth = NAN;
    deforms[2].bulgeHeight = 1e30f;
    deforms[2].bulgeSpeed = INFINITY;
    deforms[3].type = DeformType::kNormal;  // past the three a shader keeps: not applied
    deforms[3].wave.amplitude = NAN;
    DeformView view;
    view.time = 1e12;
    ApplyDeforms(deforms, 4, view, mesh);
    for (const BspVertex& v : mesh.vertices) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(v.position[k]));
            EXPECT_LE(std::fabs(v.position[k]), 4 * kMaxDeformOffset);
        }
    }
    Deform normals;
    normals.type = DeformType::kNormal;
    normals.wave = Waveform{WaveShape::kSin, 0.0f, NAN, 0.0f, 1.0f};
    DeformNormals(normals, 1.0, mesh);
    EXPECT_EQ(mesh.vertices[0].normal[2], 1.0f);  // no direction: the file's normal stays
    normals.wave.amplitude = 0.5f;
    DeformNormals(normals, 1.0, mesh);
    for (const BspVertex& v : mesh.vertices)
        EXPECT_NEAR(Length(D3DXVECTOR3(v.normal[0], v.normal[1], v.normal[2])), 1.0f, 1e-5f);
}

// Three views in Quake's axes, each forward, left, up.
struct Pose {
    D3DXVECTOR3 forward, left, up;
};

std::vector<Pose> ThreePoses() {
    std::vector<Pose> poses;
    poses.push_back({D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1)});
    poses.push_back({D3DXVECTOR3(0, -1, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1)});
    // Looking down 30 degrees along (1, 1, 0) / sqrt 2.
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f), h = 0.70710678f;
    const D3DXVECTOR3 forward(c * h, c * h, -s), left(-h, h, 0);
    poses.push_back({forward, left, Cross(forward, left)});
    return poses;
}

TEST(DeformVerticesTest, AutospriteQuadsFaceTheCameraFromThreePoses) {
    // A 32 x 32 flame card standing in the x z plane about (100, 50, 20), colours differing.
    DeformMesh original;
    original.vertices = {Vertex(84, 50, 4), Vertex(116, 50, 4), Vertex(116, 50, 36), Vertex(84, 50, 36)};
    for (int i = 0; i < 4; ++i)
        original.vertices[i].color[0] = static_cast<uint8_t>(10 * (i + 1));
    original.indices = {0, 1, 2, 0, 2, 3};
    const D3DXVECTOR3 centre(100, 50, 20);
    const float radius = Length(At(original.vertices[0]) - centre) * 0.707f;
    for (const Pose& pose : ThreePoses()) {
        DeformMesh mesh = original;
        DeformView view;
        view.forward = pose.forward;
        view.left = pose.left;
        view.up = pose.up;
        ASSERT_TRUE(AutospriteDeform(view, mesh));
        ASSERT_EQ(mesh.vertices.size(), 4u);
        EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 3, 3, 1, 2}));
        const D3DXVECTOR3 normal =
            Cross(At(mesh.vertices[1]) - At(mesh.vertices[0]), At(mesh.vertices[3]) - At(mesh.vertices[0]));
        EXPECT_NEAR(std::fabs(Dot(normal, pose.forward)) / Length(normal), 1.0f, 1e-5f);
        const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            const D3DXVECTOR3 offset = At(mesh.vertices[i]) - centre;
            EXPECT_NEAR(Dot(offset, pose.forward), 0.0f, 1e-3f);
            EXPECT_NEAR(std::fabs(Dot(offset, pose.left)), radius, 1e-3f);
            EXPECT_NEAR(std::fabs(Dot(offset, pose.up)), radius, 1e-3f);
            EXPECT_EQ(mesh.vertices[i].textureCoord[0], st[i][0]);
            EXPECT_EQ(mesh.vertices[i].textureCoord[1], st[i][1]);
            EXPECT_EQ(mesh.vertices[i].color[0], 10);
            EXPECT_NEAR(mesh.vertices[i].normal[0], -pose.forward.x, 1e-6f);
        }
        // Vertex 0 is the upper left of the screen: + left + up.
        EXPECT_GT(Dot(At(mesh.vertices[0]) - centre, pose.left), 0.0f);
        EXPECT_GT(Dot(At(mesh.vertices[0]) - centre, pose.up), 0.0f);
        // In a mirror the left axis flips.
        view.mirrored = true;
        DeformMesh mirrored = original;
        AutospriteDeform(view, mirrored);
        EXPECT_LT(Dot(At(mirrored.vertices[0]) - centre, pose.left), 0.0f);
    }
}

TEST(DeformVerticesTest, AutospriteOnFacesThatAreNotQuads) {
    const DeformView view;
    struct Case {
        const char* what;
        int vertices;
        int indices;
        size_t spriteVertices;
        bool whole;
    };
    const Case cases[] = {
        {"one vertex: left as it is", 1, 0, 1, false},
        {"a triangle: left as it is", 3, 3, 3, false},
        {"six vertices: one sprite, the rest dropped", 6, 12, 4, false},
        {"two quads", 8, 12, 8, true},
        {"a quad with odd indices", 4, 3, 4, false},
    };
    for (const Case& c : cases) {
        DeformMesh mesh;
        for (int i = 0; i < c.vertices; ++i)
            mesh.vertices.push_back(Vertex(static_cast<float>(i), static_cast<float>(i * i), 1.0f));
        for (int i = 0; i < c.indices; ++i)
            mesh.indices.push_back(static_cast<uint32_t>(i % c.vertices));
        EXPECT_EQ(AutospriteDeform(view, mesh), c.whole) << c.what;
        EXPECT_EQ(mesh.vertices.size(), c.spriteVertices) << c.what;
        for (uint32_t index : mesh.indices)
            EXPECT_LT(index, mesh.vertices.size()) << c.what;
    }
    // All four at one point, or not numbers: a point-sized sprite, no crash.
    DeformMesh degenerate;
    degenerate.vertices.assign(4, Vertex(5, 5, 5));
    AutospriteDeform(view, degenerate);
    for (const BspVertex& v : degenerate.vertices)
        EXPECT_EQ(At(v), D3DXVECTOR3(5, 5, 5));
    DeformMesh bad;
    bad.vertices = {Vertex(NAN, 0, 0), Vertex(INFINITY, 0, 0), Vertex(0, 0, 0), Vertex(0, 0, 0)};
    AutospriteDeform(view, bad);
    EXPECT_EQ(bad.vertices.size(), 4u);
}

TEST(DeformVerticesTest, Autosprite2TurnsALongQuadAboutItsAxisToFaceTheView) {
    // 8 wide along x, 64 tall along z, in the plane y = 0: seen edge on from forward = +x. The indices
    // are those the compiler writes for such a card (oa_spirit3's textures/proto2/blue_zot).
    DeformMesh mesh;
    mesh.vertices = {Vertex(-4, 0, 0), Vertex(4, 0, 0), Vertex(4, 0, 64), Vertex(-4, 0, 64)};
    mesh.indices = {3, 0, 2, 2, 0, 1};
    DeformView view;
    view.forward = D3DXVECTOR3(1, 0, 0);
    Autosprite2Deform(view, mesh);
    for (const BspVertex& v : mesh.vertices)
        EXPECT_NEAR(v.position[0], 0.0f, 1e-5f);  // now across the view
    EXPECT_NEAR(std::fabs(mesh.vertices[0].position[1] - mesh.vertices[1].position[1]), 8.0f, 1e-4f);
    EXPECT_NEAR(mesh.vertices[0].position[2], 0.0f, 1e-5f);
    EXPECT_NEAR(mesh.vertices[2].position[2], 64.0f, 1e-5f);
    // Not twisted: each long edge keeps both its ends on one side of the axis.
    EXPECT_FLOAT_EQ(mesh.vertices[0].position[1], mesh.vertices[3].position[1]);
    EXPECT_FLOAT_EQ(mesh.vertices[1].position[1], mesh.vertices[2].position[1]);

    // Looking along the long axis: no direction across it, the quad closes to its axis.
    DeformMesh along;
    along.vertices = {Vertex(-4, 0, 0), Vertex(4, 0, 0), Vertex(4, 0, 64), Vertex(-4, 0, 64)};
    view.forward = D3DXVECTOR3(0, 0, 1);
    Autosprite2Deform(view, along);
    for (const BspVertex& v : along.vertices)
        EXPECT_TRUE(std::isfinite(v.position[0]) && std::isfinite(v.position[1]));
}

}  // namespace
