// The rejection of draws that cannot reach a pixel, over a table of triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "platform/d3dx9_api.h"
#include "platform/linux/d3d9/clip_reject.h"

namespace {

using platform::d3d9::BoundsInsideViewVolume;
using platform::d3d9::BoundsOutsideViewVolume;
using platform::d3d9::BoxReach;
using platform::d3d9::ClassifyBounds;
using platform::d3d9::ClipPlanes;
using platform::d3d9::ClipTransform;
using platform::d3d9::DrawBounds;
using platform::d3d9::DrawInsideViewVolume;
using platform::d3d9::DrawOutsideViewVolume;
using platform::d3d9::DrawVertices;
using platform::d3d9::FindDrawBounds;
using platform::d3d9::MakeClipPlanes;

struct Vertex {
    float x, y, z;
    float u = 0, v = 0;  // what follows the position: the stride is not 12
};

// A camera at the origin looking along +z, 90 degrees wide, near 1, far 100, on a 64x64 viewport.
ClipTransform Perspective() {
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    ClipTransform t{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t.m[i][j] = projection.m[i][j];
    t.shiftX = 1.0f / 64;
    t.shiftY = -1.0f / 64;
    return t;
}

DrawVertices Draw(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices, int64_t base = 0) {
    return {reinterpret_cast<const uint8_t*>(vertices.data()),
            vertices.size() * sizeof(Vertex),
            sizeof(Vertex),
            indices.data(),
            2,
            indices.size(),
            base};
}

bool Outside(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices, int64_t base = 0) {
    return DrawOutsideViewVolume(Perspective(), Draw(vertices, indices, base));
}

// The box test, or nullopt when the draw has no bounds.
std::optional<bool> BoxOutside(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices) {
    DrawBounds bounds{};
    if (!FindDrawBounds(Draw(vertices, indices), &bounds)) return std::nullopt;
    return BoundsOutsideViewVolume(MakeClipPlanes(Perspective()), bounds);
}

struct Case {
    const char* what;
    std::vector<Vertex> triangle;
    bool skipped;
};

const float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(ClipRejectTest, SkipsOnlyDrawsWhollyBeyondOnePlane) {
    const Case cases[] = {
        {"in view", {{0, 0, 10}, {1, 0, 10}, {0, 1, 10}}, false},
        {"beyond the right plane", {{20, 0, 10}, {30, 0, 10}, {20, 5, 10}}, true},
        {"beyond the left plane", {{-20, 0, 10}, {-30, 0, 10}, {-20, 5, 10}}, true},
        {"above the top plane", {{0, 20, 10}, {1, 30, 10}, {0, 25, 10}}, true},
        {"below the bottom plane", {{0, -20, 10}, {1, -30, 10}, {0, -25, 10}}, true},
        {"beyond the far plane", {{0, 0, 200}, {1, 0, 200}, {0, 1, 300}}, true},
        {"behind the camera", {{0, 0, -10}, {1, 0, -10}, {0, 1, -5}}, true},
        {"between the camera and the near plane", {{0, 0, 0.5f}, {0.1f, 0, 0.5f}, {0, 0.1f, 0.5f}}, true},
        {"straddling the near plane", {{0, 0, -10}, {1, 0, 10}, {0, 1, -5}}, false},
        {"behind the camera and wide", {{-100, -100, -1}, {100, -100, -1}, {0, 100, -1}}, true},
        // Every vertex outside the view volume, but beside different planes: it crosses the view.
        {"crossing the view, every vertex outside", {{-30, -5, 10}, {30, -5, 10}, {0, 40, 10}}, false},
        {"across a corner", {{20, 0, 10}, {0, 20, 10}, {20, 20, 10}}, false},
        // x = w once moved half a pixel right (1/64 of clip space here).
        {"touching the right plane", {{10 - 10.0f / 64, 0, 10}, {15, 0, 10}, {15, 5, 10}}, false},
        {"not a number", {{20, 0, 10}, {kNan, 0, 10}, {20, 5, 10}}, false},
        {"degenerate, beyond the right plane", {{20, 0, 10}, {20, 0, 10}, {20, 0, 10}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Outside(c.triangle, {0, 1, 2}), c.skipped) << c.what;
        // The box of a triangle this small is beyond a plane exactly when its vertices are; one
        // with a position that is not a number has no box.
        const std::optional<bool> box = BoxOutside(c.triangle, {0, 1, 2});
        if (std::isnan(c.triangle[1].x))
            EXPECT_FALSE(box.has_value()) << c.what;
        else
            EXPECT_EQ(box, c.skipped) << c.what;
    }
}

// A box reaches further than its vertices: a triangle running along the right plane (x = z here)
// has a box that crosses it, so the box keeps what the vertices reject; never the other way round.
TEST(ClipRejectTest, BoxRejectsNoMoreThanTheVertices) {
    const std::vector<Vertex> diagonal = {{11, 0, 10}, {40, 0, 39}, {40, 1, 39}};
    EXPECT_TRUE(Outside(diagonal, {0, 1, 2}));
    EXPECT_EQ(BoxOutside(diagonal, {0, 1, 2}), false);
    // Half a pixel matters to the box as to the vertices (the move is 1/64 of clip space here).
    const float z = 10, in = z * (1 - 0.5f / 64);
    const std::vector<Vertex> right = {{in + 0.001f, 0, z}, {in + 0.001f, 1, z}, {in + 0.002f, 0, z}};
    EXPECT_EQ(BoxOutside(right, {0, 1, 2}), true);
    const float x = z * (1 + 0.5f / 64);
    const std::vector<Vertex> left = {{-x, 0, z}, {-x, 1, z}, {-x - 0.001f, 0, z}};
    EXPECT_EQ(BoxOutside(left, {0, 1, 2}), false);
}

// The half-pixel move counts: positions are tested where the shader puts them.
TEST(ClipRejectTest, TestsThePositionsTheShaderMakes) {
    // Half of the move (1/64 of clip space here) inside the left and right planes, or beyond them.
    const float z = 10, x = z * (1 + 0.5f / 64), in = z * (1 - 0.5f / 64);
    const std::vector<Vertex> left = {{-x, 0, z}, {-x, 1, z}, {-x - 0.001f, 0, z}};
    EXPECT_FALSE(Outside(left, {0, 1, 2})) << "moved into the view";
    const std::vector<Vertex> right = {{in, 0, z}, {in, 1, z}, {in + 0.001f, 0, z}};
    EXPECT_TRUE(Outside(right, {0, 1, 2})) << "moved out of the view";
}

TEST(ClipRejectTest, NeverReadsOutsideTheVertices) {
    const std::vector<Vertex> vertices = {{20, 0, 10}, {30, 0, 10}, {20, 5, 10}};
    // An index or a base vertex past the buffer: not rejected, the draw path refuses it.
    EXPECT_FALSE(Outside(vertices, {0, 1, 3}));
    EXPECT_FALSE(Outside(vertices, {0, 1, 2}, 1));
    EXPECT_FALSE(Outside(vertices, {0, 1, 2}, -1));
    EXPECT_FALSE(Outside(vertices, {0, 1, 65535}));
    // A base vertex that brings the indices back into the buffer.
    EXPECT_TRUE(Outside(vertices, {0, 1}, 1));
    // A position cut off by the buffer's end.
    DrawVertices cut{
        reinterpret_cast<const uint8_t*>(vertices.data()), 2 * sizeof(Vertex) + 8, sizeof(Vertex), nullptr, 2, 0, 0};
    const uint16_t indices[] = {0, 1, 2};
    cut.indices = indices;
    cut.indexCount = 3;
    EXPECT_FALSE(DrawOutsideViewVolume(Perspective(), cut));
    cut.indexCount = 2;
    EXPECT_TRUE(DrawOutsideViewVolume(Perspective(), cut));
}

// A few 32-bit indices spread over a long buffer test only the vertices they name.
TEST(ClipRejectTest, SparseIndicesTestTheVerticesNamed) {
    std::vector<Vertex> vertices(1000, Vertex{0, 0, 10});  // in view
    vertices[0] = {20, 0, 10};
    vertices[500] = {30, 0, 10};
    vertices[999] = {20, 5, 10};
    const uint32_t indices[] = {0, 500, 999};
    const DrawVertices draw{reinterpret_cast<const uint8_t*>(vertices.data()),
                            vertices.size() * sizeof(Vertex),
                            sizeof(Vertex),
                            indices,
                            4,
                            3,
                            0};
    EXPECT_TRUE(DrawOutsideViewVolume(Perspective(), draw));
}

// Whether the GL has nothing to clip in a draw: every vertex inside every plane by more than
// rounding. A wrong "inside" would merge a draw the GL clips with others; a wrong "may clip" only
// costs a GL draw, so the test leans that way.
TEST(ClipRejectTest, KnowsTheDrawsTheGlHasNothingToClip) {
    const float z = 10, on = z * (1 - 1.0f / 64);  // x = w once moved half a pixel right
    struct InsideCase {
        const char* what;
        std::vector<Vertex> triangle;
        bool inside;     // by the vertices
        bool boxInside;  // by the box alone
    };
    const InsideCase cases[] = {
        {"in view", {{0, 0, 10}, {1, 0, 10}, {0, 1, 10}}, true, true},
        {"crossing the right plane", {{0, 0, 10}, {30, 0, 10}, {0, 1, 10}}, false, false},
        {"straddling the near plane", {{0, 0, 0.5f}, {1, 0, 10}, {0, 1, 10}}, false, false},
        {"crossing the far plane", {{0, 0, 10}, {1, 0, 200}, {0, 1, 10}}, false, false},
        {"beyond the right plane", {{20, 0, 10}, {30, 0, 10}, {20, 5, 10}}, false, false},
        {"on the right plane after the half-pixel move", {{on, 0, z}, {0, 1, z}, {0, 0, z}}, false, false},
        {"inside the right plane by less than rounding",
         {{on * (1 - 1e-7f), 0, z}, {0, 1, z}, {0, 0, z}},
         false,
         false},
        {"half a pixel inside the right plane", {{z * (1 - 2.0f / 64), 0, z}, {0, 1, z}, {0, 0, z}}, true, true},
        // Its box reaches beyond the right plane (x = z) where the triangle does not.
        {"along the right plane", {{9, 0, 10}, {38, 0, 39}, {38, 0, 39.5f}}, true, false},
        {"not a number", {{0, 0, 10}, {kNan, 0, 10}, {0, 1, 10}}, false, false},
    };
    const std::vector<uint16_t> indices = {0, 1, 2};
    for (const InsideCase& c : cases) {
        const DrawVertices draw = Draw(c.triangle, indices);
        DrawBounds bounds{};
        if (!FindDrawBounds(draw, &bounds)) {
            EXPECT_FALSE(c.inside) << c.what << ": a draw without bounds is taken as one the GL may clip";
            continue;
        }
        EXPECT_EQ(DrawInsideViewVolume(Perspective(), draw, bounds), c.inside) << c.what;
        EXPECT_EQ(BoundsInsideViewVolume(MakeClipPlanes(Perspective()), bounds), c.boxInside) << c.what;
    }
}

// The one-pass box test gives what the two tests with their margins give, from whichever plane it
// starts: over views of a level, a degenerate and a non-finite matrix, and boxes of every size, many
// of them placed within rounding of a plane, where only the margins decide.
TEST(ClipRejectTest, OnePassBoxTestAgreesWithTheMargins) {
    auto fromMatrix = [](const D3DXMATRIX& m, float shift) {
        ClipTransform t{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                t.m[i][j] = m.m[i][j];
        t.shiftX = shift;
        t.shiftY = -shift;
        return t;
    };
    // A level's camera: turned about a slanted axis, moved, then the wide projection of the viewer.
    D3DXMATRIX projection, turn, view;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3, 4.0f / 3, 4.0f, 8192.0f);
    const D3DXVECTOR3 axis(0.3f, 0.9f, -0.2f);
    D3DXMatrixRotationAxis(&turn, &axis, 2.2f);
    turn.m[3][0] = 1200.5f, turn.m[3][1] = -340.25f, turn.m[3][2] = 77.0f;
    D3DXMatrixMultiply(&view, &turn, &projection);
    D3DXMATRIX zero{}, infinite = view, nan = view;
    infinite.m[0][0] = std::numeric_limits<float>::infinity();
    nan.m[2][1] = kNan;
    const ClipTransform transforms[] = {Perspective(), fromMatrix(view, 1.0f / 800), fromMatrix(zero, 0),
                                        fromMatrix(infinite, 1.0f / 800), fromMatrix(nan, 1.0f / 800)};

    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int decidedByMargins = 0;
    for (const ClipTransform& transform : transforms) {
        const ClipPlanes planes = MakeClipPlanes(transform);
        auto check = [&](const DrawBounds& box) {
            const bool outside = BoundsOutsideViewVolume(planes, box);
            const BoxReach expected = outside                               ? BoxReach::kOutside
                                      : BoundsInsideViewVolume(planes, box) ? BoxReach::kInside
                                                                            : BoxReach::kStraddles;
            for (uint8_t first = 0; first < 7; ++first) {
                DrawBounds tried = box;
                tried.firstPlane = first;
                ASSERT_EQ(int(ClassifyBounds(planes, tried)), int(expected))
                    << "centre " << box.centre[0] << "," << box.centre[1] << "," << box.centre[2] << " extent "
                    << box.extent[0] << "," << box.extent[1] << "," << box.extent[2] << " from plane " << int(first);
            }
        };
        for (int n = 0; n < 3000; ++n) {
            const double scale = std::pow(10.0, 4 * (unit(random) + 1) - 2);  // 0.01 to 1e6
            const double size = n % 5 == 0 ? 0 : std::pow(10.0, 3 * (unit(random) + 1) - 3) * scale;
            DrawBounds box{};
            for (int i = 0; i < 3; ++i) {
                box.centre[i] = static_cast<float>(unit(random) * scale);
                box.extent[i] = std::fabs(unit(random)) * size;
            }
            check(box);
            // The same box moved along each plane's normal to just beyond or inside it, by about
            // the margin the plane allows there.
            for (const ClipPlanes::Plane& p : planes.planes) {
                const double* g = p.beyond;
                const double length = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
                if (!(length > 0) || !std::isfinite(length)) continue;
                for (const double wanted : {-3e-5, -2e-5, -1e-5, -1e-7, 0.0, 1e-7, 1e-5, 2e-5, 3e-5}) {
                    DrawBounds near = box;
                    double reach = 0, terms = std::fabs(p.a[3]) + std::fabs(p.b[3]), at = g[3];
                    for (int i = 0; i < 3; ++i) {
                        reach += std::fabs(g[i]) * box.extent[i];
                        terms += (std::fabs(p.a[i]) + std::fabs(p.b[i])) * (std::fabs(box.centre[i]) + box.extent[i]);
                        at += g[i] * box.centre[i];
                    }
                    // The side facing the plane at `wanted` times the terms from it.
                    const double target = (wanted >= 0 ? reach : -reach) + wanted * terms;
                    for (int i = 0; i < 3; ++i)
                        near.centre[i] += g[i] * (target - at) / length;
                    check(near);
                    const double least = near.centre[0] * g[0] + near.centre[1] * g[1] + near.centre[2] * g[2] + g[3] -
                                         (std::fabs(g[0]) * near.extent[0] + std::fabs(g[1]) * near.extent[1] +
                                          std::fabs(g[2]) * near.extent[2]);
                    decidedByMargins += least > 0 && !BoundsOutsideViewVolume(planes, near);
                }
            }
        }
    }
    EXPECT_GT(decidedByMargins, 100) << "boxes beyond a plane by less than its margin";
}

}  // namespace
