// Tessellation of curved surfaces over small grids built here.
#include "extensions/patches/patch_tessellation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

BspVertex Point(float x, float y, float z) {
    BspVertex vertex{};
    vertex.position[0] = x;
    vertex.position[1] = y;
    vertex.position[2] = z;
    vertex.normal[2] = 1.0f;
    vertex.color[3] = 255;
    return vertex;
}

struct Tessellation {
    std::vector<BspVertex> vertices;
    std::vector<uint32_t> indices;
    int columns = 0;
    int rows = 0;
    const BspVertex& At(int row, int column) const { return vertices[static_cast<size_t>(row * columns + column)]; }
};

Tessellation Tessellate(const std::vector<BspVertex>& controls, int width, int height,
                        const PatchSubdivision& subdivision) {
    Tessellation out;
    TessellatePatch(controls.data(), width, height, subdivision, out.vertices, out.indices);
    out.columns = PatchGridColumns(subdivision);
    out.rows = PatchGridRows(subdivision);
    EXPECT_EQ(out.vertices.size(), static_cast<size_t>(out.columns * out.rows));
    return out;
}

bool SameVertex(const BspVertex& a, const BspVertex& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A grid spaced evenly over a tilted plane maps the parameters linearly: the tessellated point
// (u, v) is corner + u U + v V, its coordinates and colour interpolate the same way.
TEST(PatchTessellation, FlatEvenGridGivesPointsOnItsPlaneAtTheirParameters) {
    const float ux = 40, uy = 0, uz = 20;  // U, the width; V, the height
    const float vx = 0, vy = 30, vz = -10;
    std::vector<BspVertex> controls;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            BspVertex p = Point(8 + ux * i / 2 + vx * j / 2, -4 + uy * i / 2 + vy * j / 2, 2 + uz * i / 2 + vz * j / 2);
            p.textureCoord[0] = i * 0.5f;
            p.textureCoord[1] = j;
            p.lightmapCoord[0] = 0.25f + j * 0.125f;
            p.color[0] = static_cast<uint8_t>(i * 100);
            controls.push_back(p);
        }
    }
    const Tessellation grid = Tessellate(controls, 3, 3, UniformPatchSubdivision(3, 3, 4));
    ASSERT_EQ(grid.columns, 5);
    ASSERT_EQ(grid.rows, 5);
    // The plane's normal, U x V.
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.columns; ++c) {
            const float u = c / 4.0f, v = r / 4.0f;
            const BspVertex& p = grid.At(r, c);
            EXPECT_NEAR(p.position[0], 8 + ux * u + vx * v, 1e-4);
            EXPECT_NEAR(p.position[1], -4 + uy * u + vy * v, 1e-4);
            EXPECT_NEAR(p.position[2], 2 + uz * u + vz * v, 1e-4);
            const double off = (p.position[0] - 8) * nx + (p.position[1] + 4) * ny + (p.position[2] - 2) * nz;
            EXPECT_NEAR(off, 0.0, 1e-2);
            EXPECT_NEAR(p.textureCoord[0], u, 1e-6);
            EXPECT_NEAR(p.textureCoord[1], 2 * v, 1e-6);
            EXPECT_NEAR(p.lightmapCoord[0], 0.25f + v * 0.25f, 1e-6);
            EXPECT_EQ(p.color[0], static_cast<int>(std::lround(u * 200)));
            EXPECT_EQ(p.color[3], 255);
        }
    }
}

TEST(PatchTessellation, ACurvedRowPassesThroughTheQuadraticsMidpoint) {
    std::vector<BspVertex> controls;
    for (int j = 0; j < 3; ++j) {
        for (BspVertex p : {Point(0, 0, 0), Point(10, 20, 0), Point(30, 4, 0)}) {
            p.position[2] = 16.0f * j;
            controls.push_back(p);
        }
    }
    controls[1].color[1] = 200;
    controls[2].color[1] = 100;
    const Tessellation grid = Tessellate(controls, 3, 3, UniformPatchSubdivision(3, 3, 2));
    const BspVertex& middle = grid.At(0, 1);
    // (P0 + 2 P1 + P2) / 4
    EXPECT_FLOAT_EQ(middle.position[0], (0 + 2 * 10 + 30) / 4.0f);
    EXPECT_FLOAT_EQ(middle.position[1], (0 + 2 * 20 + 4) / 4.0f);
    EXPECT_FLOAT_EQ(middle.position[2], 0.0f);
    EXPECT_EQ(middle.color[1], (0 + 2 * 200 + 100) / 4);
    EXPECT_FLOAT_EQ(grid.At(1, 1).position[2], 16.0f);
}

// A 5 x 5 grid: the corners of its four pieces are control points 0, 2 and 4 of each side, bit for
// bit, however the pieces are cut.
TEST(PatchTessellation, PieceCornersAreTheControlCorners) {
    std::vector<BspVertex> controls;
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 5; ++i) {
            BspVertex p = Point(17.3f * i, 11.1f * j + (i % 2) * 9.7f, std::sin(i * 0.7f + j) * 40);
            p.textureCoord[0] = 0.37f * i;
            p.textureCoord[1] = 0.21f * j;
            p.lightmapCoord[0] = 0.013f * i * j;
            p.color[2] = static_cast<uint8_t>(37 * i + 11 * j);
            controls.push_back(p);
        }
    }
    const PatchSubdivision subdivision = ChoosePatchSubdivision(controls.data(), 5, 5);
    ASSERT_EQ(subdivision.columns.size(), 2u);
    ASSERT_EQ(subdivision.rows.size(), 2u);
    const Tessellation grid = Tessellate(controls, 5, 5, subdivision);
    const int columnAt[3] = {0, subdivision.columns[0], subdivision.columns[0] + subdivision.columns[1]};
    const int rowAt[3] = {0, subdivision.rows[0], subdivision.rows[0] + subdivision.rows[1]};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const BspVertex& corner = grid.At(rowAt[j], columnAt[i]);
            const BspVertex& control = controls[static_cast<size_t>(2 * j * 5 + 2 * i)];
            EXPECT_EQ(std::memcmp(corner.position, control.position, sizeof corner.position), 0) << i << "," << j;
            EXPECT_EQ(std::memcmp(corner.textureCoord, control.textureCoord, 8), 0);
            EXPECT_EQ(std::memcmp(corner.lightmapCoord, control.lightmapCoord, 8), 0);
            EXPECT_EQ(corner.color[2], control.color[2]);
        }
    }
}

// A 5 x 3 grid, flat on the left and bent hard on the right: the pieces are cut differently along
// the width, but the edge they share is cut once, and each piece tessellated on its own gives the
// very vertices the whole grid has there.
TEST(PatchTessellation, TwoPiecesShareIdenticalVerticesAlongTheirEdge) {
    std::vector<BspVertex> controls;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 5; ++i)
            controls.push_back(Point(32.0f * i, 48.0f * j, (j == 1 ? 60.0f : 0.0f) + (i == 3 ? 200.0f : 0.0f)));
    }
    const PatchSubdivision whole = ChoosePatchSubdivision(controls.data(), 5, 3);
    ASSERT_EQ(whole.columns.size(), 2u);
    EXPECT_LT(whole.columns[0], whole.columns[1]);
    const Tessellation grid = Tessellate(controls, 5, 3, whole);

    auto piece = [&](int first) {
        std::vector<BspVertex> part;
        for (int j = 0; j < 3; ++j)
            part.insert(part.end(), controls.begin() + j * 5 + first, controls.begin() + j * 5 + first + 3);
        PatchSubdivision subdivision{{whole.columns[static_cast<size_t>(first / 2)]}, whole.rows};
        return Tessellate(part, 3, 3, subdivision);
    };
    const Tessellation left = piece(0);
    const Tessellation right = piece(2);
    ASSERT_EQ(left.rows, grid.rows);
    ASSERT_EQ(right.rows, grid.rows);
    for (int r = 0; r < grid.rows; ++r) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(SameVertex(left.At(r, left.columns - 1), right.At(r, 0)));
        EXPECT_TRUE(SameVertex(grid.At(r, whole.columns[0]), right.At(r, 0)));
        for (int c = 0; c < left.columns; ++c)
            EXPECT_TRUE(SameVertex(grid.At(r, c), left.At(r, c))) << c;
    }
}

TEST(PatchTessellation, VertexAndIndexCountsOfASubdivision) {
    struct Case {
        int width, height, segments;
        size_t vertices, indices;
    };
    const Case cases[] = {
        {3, 3, 1, 4, 6},        // the corners: one quad
        {3, 3, 4, 25, 96},      // 5 x 5 points, 4 x 4 cells
        {5, 3, 2, 15, 48},      // 5 x 3 points
        {9, 3, 8, 297, 1536},   // 33 x 9 points
        {31, 3, 4, 305, 1440},  // 61 x 5 points
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " by " + std::to_string(c.segments));
        std::vector<BspVertex> controls(static_cast<size_t>(c.width * c.height), Point(0, 0, 0));
        const Tessellation grid =
            Tessellate(controls, c.width, c.height, UniformPatchSubdivision(c.width, c.height, c.segments));
        EXPECT_EQ(grid.vertices.size(), c.vertices);
        EXPECT_EQ(grid.indices.size(), c.indices);
        for (uint32_t index : grid.indices)
            ASSERT_LT(index, grid.vertices.size());
    }
}

// The flat faces of the levels run clockwise about their normal; a patch's normal lies along
// (along the width) x (down the rows). Its triangles must turn the same way, or culling removes them.
TEST(PatchTessellation, TrianglesTurnClockwiseAboutTheNormal) {
    std::vector<BspVertex> controls;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i)
            controls.push_back(Point(10.0f * i, 10.0f * j, 0.0f));  // normal +z = x by y
    }
    const Tessellation grid = Tessellate(controls, 3, 3, UniformPatchSubdivision(3, 3, 2));
    for (size_t t = 0; t < grid.indices.size(); t += 3) {
        const float* a = grid.vertices[grid.indices[t]].position;
        const float* b = grid.vertices[grid.indices[t + 1]].position;
        const float* c = grid.vertices[grid.indices[t + 2]].position;
        const float z = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_LT(z, 0.0f) << "triangle " << t / 3;
    }
}

// The largest distance between the chords and the curve they stand for, sampled finely.
double ChordDeviation(const BspVertex* p, int segments) {
    auto at = [&](double t, int k) {
        return (1 - t) * (1 - t) * p[0].position[k] + 2 * t * (1 - t) * p[1].position[k] + t * t * p[2].position[k];
    };
    double worst = 0;
    for (int s = 0; s < segments; ++s) {
        const double t0 = double(s) / segments, t1 = double(s + 1) / segments;
        for (int k = 1; k < 16; ++k) {
            const double f = k / 16.0, t = t0 + (t1 - t0) * f;
            double d2 = 0;
            for (int axis = 0; axis < 3; ++axis) {
                const double chord = at(t0, axis) + (at(t1, axis) - at(t0, axis)) * f;
                d2 += (chord - at(t, axis)) * (chord - at(t, axis));
            }
            worst = std::max(worst, std::sqrt(d2));
        }
    }
    return worst;
}

TEST(PatchTessellation, SubdivisionFollowsTheCurvatureAndStaysWithinTheCaps) {
    // Flat: one segment a piece.
    std::vector<BspVertex> flat;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 5; ++i)
            flat.push_back(Point(16.0f * i, 16.0f * j, 0));
    }
    const PatchSubdivision flatCut = ChoosePatchSubdivision(flat.data(), 5, 3);
    EXPECT_EQ(flatCut.columns, (std::vector<int>{1, 1}));
    EXPECT_EQ(flatCut.rows, (std::vector<int>{1}));

    // Quarter circles of radius 128 and 8 across the width: the fewest segments whose chords stay
    // within half a unit of the curve, so more for the larger.
    int segments[2];
    for (int k = 0; k < 2; ++k) {
        const float radius = k == 0 ? 128.0f : 8.0f;
        SCOPED_TRACE(radius);
        std::vector<BspVertex> arch;
        for (int j = 0; j < 3; ++j) {
            for (BspVertex p : {Point(radius, 0, 0), Point(radius, radius, 0), Point(0, radius, 0)}) {
                p.position[2] = 32.0f * j;
                arch.push_back(p);
            }
        }
        const PatchSubdivision cut = ChoosePatchSubdivision(arch.data(), 3, 3);
        segments[k] = cut.columns[0];
        ASSERT_GT(segments[k], 1);
        EXPECT_LE(ChordDeviation(arch.data(), segments[k]), 0.5);
        EXPECT_GT(ChordDeviation(arch.data(), segments[k] - 1), 0.5);
        EXPECT_EQ(cut.rows, (std::vector<int>{1}));
    }
    EXPECT_GT(segments[0], segments[1]);

    // The game's largest grid, wildly bent, and one whose points are not numbers: at most 65 points
    // a side.
    std::vector<BspVertex> wild;
    for (int j = 0; j < 31; ++j) {
        for (int i = 0; i < 31; ++i)
            wild.push_back(Point(i * 10.0f, j * 10.0f, ((i + j) % 2) * 1e6f));
    }
    std::vector<BspVertex> broken = wild;
    broken[7].position[0] = NAN;
    broken[40].position[2] = INFINITY;
    for (const std::vector<BspVertex>* grid : {&wild, &broken}) {
        const PatchSubdivision cut = ChoosePatchSubdivision(grid->data(), 31, 31);
        EXPECT_EQ(cut.columns.size(), 15u);
        EXPECT_EQ(PatchGridColumns(cut), kMaxPatchGridSide);
        EXPECT_EQ(PatchGridRows(cut), kMaxPatchGridSide);
        for (int segments : cut.columns)
            EXPECT_GE(segments, 1);
    }
}

TEST(PatchTessellation, SizesTheGameAccepts) {
    EXPECT_TRUE(IsPatchSizeValid(3, 3));
    EXPECT_TRUE(IsPatchSizeValid(31, 5));
    EXPECT_FALSE(IsPatchSizeValid(1, 3));
    EXPECT_FALSE(IsPatchSizeValid(4, 3));
    EXPECT_FALSE(IsPatchSizeValid(3, 0));
    EXPECT_FALSE(IsPatchSizeValid(33, 3));
    EXPECT_FALSE(IsPatchSizeValid(-3, 3));
}

}  // namespace
