// Large triangles drawn depth-only before their batch: chosen where they hide earlier triangles,
// and only under states where the picture stays the plain path's.
#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/d3d9/depth_first.h"
#include "tests/device/headless_fixture.h"

namespace {

using platform::d3d9::BatchPositions;
using platform::d3d9::ClipTransform;
using platform::d3d9::CulledWinding;
using platform::d3d9::DepthFirstPlan;
using platform::d3d9::DepthFirstView;
using platform::d3d9::PassStaysLarge;
using platform::d3d9::PlanDepthFirst;

struct Position {
    float x, y, z;
};

constexpr DepthFirstView kView{64, 64, CulledWinding::kNone};

// Positions are clip coordinates with w = 1 (identity transform).
ClipTransform Identity() {
    ClipTransform t{};
    for (int i = 0; i < 4; ++i)
        t.m[i][i] = 1;
    return t;
}

// A square of `size` clip units at (x, y), two triangles.
void AddSquare(std::vector<Position>& p, std::vector<uint32_t>& idx, float x, float y, float size, float z) {
    const uint32_t base = static_cast<uint32_t>(p.size());
    p.push_back({x, y, z});
    p.push_back({x + size, y, z});
    p.push_back({x + size, y + size, z});
    p.push_back({x, y + size, z});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        idx.push_back(base + i);
}

// A grid of small squares, 16 rows of `columns` from the view's left edge, at depth z.
void AddGrid(std::vector<Position>& p, std::vector<uint32_t>& idx, float z, int columns = 16) {
    for (int gy = 0; gy < 16; ++gy)
        for (int gx = 0; gx < columns; ++gx)
            AddSquare(p, idx, -1 + gx / 8.0f, -1 + gy / 8.0f, 1 / 8.0f, z);
}

TEST(DepthFirstTest, ChoosesLargeTrianglesThatHideEarlierOnes) {
    struct Case {
        const char* what;
        bool gridFirst;  // the small squares before the large one, else after
        float gridZ;
        float largeZ;
        CulledWinding culled;  // the large square winds counter-clockwise
        bool chosen;
    };
    const Case cases[] = {
        {"hiding earlier squares", true, 0.9f, 0.5f, CulledWinding::kNone, true},
        {"drawn before what it hides", false, 0.9f, 0.5f, CulledWinding::kNone, false},
        {"behind the earlier squares", true, 0.5f, 0.9f, CulledWinding::kNone, false},
        {"at their depth", true, 0.5f, 0.5f, CulledWinding::kNone, false},
        {"facing the camera", true, 0.9f, 0.5f, CulledWinding::kClockwise, true},
        {"culled", true, 0.9f, 0.5f, CulledWinding::kCounterClockwise, false},
    };
    for (const Case& c : cases) {
        std::vector<Position> p;
        std::vector<uint32_t> idx;
        if (c.gridFirst) AddGrid(p, idx, c.gridZ);
        const size_t large = idx.size();
        AddSquare(p, idx, -1, -1, 2, c.largeZ);
        if (!c.gridFirst) AddGrid(p, idx, c.gridZ);
        const BatchPositions batch{reinterpret_cast<const uint8_t*>(p.data()), sizeof(Position), p.size(), idx.data(),
                                   idx.size()};
        DepthFirstPlan plan;
        EXPECT_EQ(PlanDepthFirst(Identity(), {64, 64, c.culled}, batch, &plan), c.chosen) << c.what;
        if (c.chosen) {
            // The large square's two triangles alone, in order.
            EXPECT_EQ(plan.indices, std::vector<uint32_t>(idx.begin() + large, idx.begin() + large + 6)) << c.what;
        } else {
            EXPECT_TRUE(plan.indices.empty()) << c.what;
        }
    }
}

// Each large triangle must pay for itself. The far squares fill the left half; of the large squares
// after them, one hides the lower left, one behind it hides only what that one hides, and one over
// the empty right half hides nothing; the nearer squares after them fill the left half again, and a
// last large square hides the upper left. The pass holds the first and the last, the nearer first.
TEST(DepthFirstTest, ChoosesEachTriangleThatPaysNearestFirst) {
    std::vector<Position> p;
    std::vector<uint32_t> idx;
    AddGrid(p, idx, 0.9f, 8);
    const size_t lowerLeft = idx.size();
    AddSquare(p, idx, -1, -1, 1, 0.6f);
    AddSquare(p, idx, -1, -1, 1, 0.7f);
    AddSquare(p, idx, 0, -1, 1, 0.6f);
    AddGrid(p, idx, 0.8f, 8);
    const size_t upperLeft = idx.size();
    AddSquare(p, idx, -1, 0, 1, 0.3f);
    const BatchPositions batch{reinterpret_cast<const uint8_t*>(p.data()), sizeof(Position), p.size(), idx.data(),
                               idx.size()};
    DepthFirstPlan plan;
    ASSERT_TRUE(PlanDepthFirst(Identity(), kView, batch, &plan));
    std::vector<uint32_t> expected(idx.begin() + upperLeft, idx.begin() + upperLeft + 6);
    expected.insert(expected.end(), idx.begin() + lowerLeft, idx.begin() + lowerLeft + 6);
    EXPECT_EQ(plan.indices, expected);
}

TEST(DepthFirstTest, LeavesTrianglesAcrossTheCameraToTheBatch) {
    std::vector<Position> p;
    std::vector<uint32_t> idx;
    AddGrid(p, idx, 0.9f);
    AddSquare(p, idx, -1, -1, 2, 0.5f);
    ClipTransform t = Identity();
    // w = 1 - y: the large square's top edge (y = 1) lies on the camera's plane.
    t.m[1][3] = -1;
    const BatchPositions batch{reinterpret_cast<const uint8_t*>(p.data()), sizeof(Position), p.size(), idx.data(),
                               idx.size()};
    DepthFirstPlan plan;
    EXPECT_FALSE(PlanDepthFirst(t, kView, batch, &plan));
}

// A large triangle fills only part of its box: one over the lower left half of the view is not
// hidden by a nearer one drawn after it over the upper right half, though both boxes fill the view.
TEST(DepthFirstTest, CreditsOnlyWhatALargeTriangleHides) {
    const std::vector<Position> p = {{-1, -1, 0.9f}, {1, -1, 0.9f}, {-1, 1, 0.9f},
                                     {1, -1, 0.5f},  {1, 1, 0.5f},  {-1, 1, 0.5f}};
    const std::vector<uint32_t> idx = {0, 1, 2, 3, 4, 5};
    const BatchPositions batch{reinterpret_cast<const uint8_t*>(p.data()), sizeof(Position), p.size(), idx.data(),
                               idx.size()};
    DepthFirstPlan plan;
    EXPECT_FALSE(PlanDepthFirst(Identity(), kView, batch, &plan));
}

// A pass kept for a later scene must still hold large triangles alone.
TEST(DepthFirstTest, KeptPassMustStayLarge) {
    struct Case {
        const char* what;
        ClipTransform transform;
        bool large;
    };
    ClipTransform edgeOn = Identity(), far = Identity(), behind = Identity();
    edgeOn.m[1][1] = 0;  // the camera in the square's plane: every corner on one line
    far.m[3][3] = 20;    // a twentieth of the view across
    behind.m[3][3] = -1;
    const Case cases[] = {
        {"as planned", Identity(), true},
        {"seen edge-on", edgeOn, false},
        {"far away", far, false},
        {"behind the camera", behind, false},
    };
    std::vector<Position> p;
    std::vector<uint32_t> idx;
    AddSquare(p, idx, -1, -1, 2, 0.5f);
    const BatchPositions pass{reinterpret_cast<const uint8_t*>(p.data()), sizeof(Position), p.size(), idx.data(),
                              idx.size()};
    DepthFirstPlan scratch;
    for (const Case& c : cases)
        EXPECT_EQ(PassStaysLarge(c.transform, kView, pass, &scratch), c.large) << c.what;
}

class DepthFirstPixelsTest : public HeadlessTest {
protected:
    static constexpr D3DCOLOR kClear = 0xFF202020;
    static constexpr D3DCOLOR kGrid = 0xFF0000FF;
    static constexpr D3DCOLOR kRed = 0xFFFF0000;

    // Far small squares, a large green square in front of them, then a red square coplanar with
    // the green one over the right half; one draw per square, as a level draws its faces.
    void DrawScene(D3DCOLOR green) {
        std::vector<TestVertex> v;
        std::vector<uint32_t> idx;
        for (int gy = 0; gy < 16; ++gy)
            for (int gx = 0; gx < 16; ++gx) {
                const float x = -1 + gx / 8.0f, y = 1 - gy / 8.0f;
                AddQuad(v, idx, x, y, x + 1 / 8.0f, y - 1 / 8.0f, 0.9f, kGrid);
            }
        AddQuad(v, idx, -1, 1, 1, -1, 0.5f, green);
        AddQuad(v, idx, 0, 1, 1, -1, 0.5f, kRed);
        SetGeometry(v, idx);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        device->BeginScene();
        const UINT quads = static_cast<UINT>(v.size() / 4);
        for (UINT q = 0; q < quads; ++q)
            EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, quads * 4, q * 6, 2), D3D_OK);
        device->EndScene();
        Read();
    }
};

// The pass runs under the default state and must give its picture; under the other states it must
// not run: under LESS the coplanar red square loses and the pass would blank the green one; with
// blending the far squares show through and the pass would hide them.
TEST_P(DepthFirstPixelsTest, PictureStaysTheSameUnderEachState) {
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // D3DBLEND_SRCALPHA and D3DBLEND_INVSRCALPHA, which our headers do not name.
    device->SetRenderState(D3DRS_SRCBLEND, 5);
    device->SetRenderState(D3DRS_DESTBLEND, 6);

    DrawScene(0xFF00FF00);
    EXPECT_EQ(Pixel(16, 32), 0xFF00FF00u) << "LESSEQUAL: green";
    EXPECT_EQ(Pixel(48, 32), kRed) << "LESSEQUAL: the later coplanar red";

    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    DrawScene(0xFF00FF00);
    EXPECT_EQ(Pixel(16, 32), 0xFF00FF00u) << "LESS: green";
    EXPECT_EQ(Pixel(48, 32), 0xFF00FF00u) << "LESS: the earlier green keeps its pixels";
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);

    // Half-transparent green over the far blue squares.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    DrawScene(0x8000FF00);
    EXPECT_TRUE(ColorNear(Pixel(16, 32), 0xFF00807F, 2)) << "blending: green over the far squares";
}

INSTANTIATE_TEST_SUITE_P(TexturePaths, DepthFirstPixelsTest, EveryDrawPath(), DrawPathTestName);

}  // namespace
