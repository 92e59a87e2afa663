// The sky's computations: which cells of the box a sky face covers from the eye, the box's mesh and
// images, the cloud dome's texture coordinates against the sphere they come from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "extensions/look/sky_box.h"
#include "extensions/look/sky_clouds.h"

namespace {

const float kHalfPi = 1.57079632679f;

void AddQuad(SkyCoverage& coverage, const D3DXVECTOR3& eye, const D3DXVECTOR3 (&corners)[4]) {
    coverage.AddTriangle(eye, corners[0], corners[1], corners[2]);
    coverage.AddTriangle(eye, corners[0], corners[2], corners[3]);
}

void ExpectRange(const SkySideRange& range, int sMin, int sMax, int tMin, int tMax) {
    ASSERT_TRUE(range.covered);
    EXPECT_EQ(range.sMin, sMin);
    EXPECT_EQ(range.sMax, sMax);
    EXPECT_EQ(range.tMin, tMin);
    EXPECT_EQ(range.tMax, tMax);
}

TEST(SkyCoverageTest, ALevelFaceCoversWhatItsTrianglesDo) {
    BspVertex vertices[4] = {};
    const float corners[4][3] = {{-250, -250, 1000}, {250, -250, 1000}, {250, 250, 1000}, {-250, 250, 1000}};
    for (int i = 0; i < 4; ++i)
        std::copy(corners[i], corners[i] + 3, vertices[i].position);
    const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
    SkyCoverage coverage;
    coverage.AddFaceTriangles(D3DXVECTOR3(0, 0, 0), vertices, 4, indices, 6);
    ExpectRange(coverage.Range(4), -1, 1, -1, 1);
}

TEST(SkyCoverageTest, ACeilingAboveTheEyeCoversTheMiddleOfTheTopSide) {
    // 1000 up, 500 across: s = -y / z and t = -x / z run -0.25..0.25, one cell each way of the centre.
    const D3DXVECTOR3 eye(100, 200, 24);
    SkyCoverage coverage;
    AddQuad(coverage, eye,
            {eye + D3DXVECTOR3(-250, -250, 1000), eye + D3DXVECTOR3(250, -250, 1000), eye + D3DXVECTOR3(250, 250, 1000),
             eye + D3DXVECTOR3(-250, 250, 1000)});
    EXPECT_FLOAT_EQ(coverage.Min(0, 4), -0.25f);
    EXPECT_FLOAT_EQ(coverage.Max(1, 4), 0.25f);
    ExpectRange(coverage.Range(4), -1, 1, -1, 1);
    for (int side : {0, 1, 2, 3, 5})
        EXPECT_FALSE(coverage.Range(side).covered) << side;
}

TEST(SkyCoverageTest, AWallIsCutAtTheCornersOfTheBoxOntoThreeSides) {
    // The wall x = 500, y -1000..1000, z 0..250: within |y| < x it is the +x side's (s = -y / x,
    // t = z / x), past the corners the +y and -y sides' (s = x / y and -x / -y, t = z / |y|).
    SkyCoverage coverage;
    AddQuad(coverage, D3DXVECTOR3(0, 0, 0),
            {D3DXVECTOR3(500, -1000, 0), D3DXVECTOR3(500, 1000, 0), D3DXVECTOR3(500, 1000, 250),
             D3DXVECTOR3(500, -1000, 250)});
    ExpectRange(coverage.Range(0), -4, 4, 0, 2);
    ExpectRange(coverage.Range(2), 2, 4, 0, 2);
    ExpectRange(coverage.Range(3), -4, -2, 0, 2);
    EXPECT_NEAR(coverage.Min(0, 2), 0.5f, 1e-4f);
    EXPECT_NEAR(coverage.Max(0, 3), -0.5f, 1e-4f);
    for (int side : {1, 4, 5})
        EXPECT_FALSE(coverage.Range(side).covered) << side;
}

TEST(SkyCoverageTest, APointOfEachSideProjectsBackOntoItsOwnCoordinates) {
    // The box's own mapping and the projection agree: a small triangle about the box point (s, t) of a
    // side lands on that side at (s, t).
    for (int side = 0; side < kSkySides; ++side) {
        SkyCoverage coverage;
        const D3DXVECTOR3 p = SkyBoxPoint(side, 0.3f, -0.55f, 1000.0f);
        coverage.AddTriangle(D3DXVECTOR3(0, 0, 0), p, p + D3DXVECTOR3(0.01f, 0, 0), p + D3DXVECTOR3(0, 0.01f, 0.01f));
        EXPECT_NEAR(coverage.Min(0, side), 0.3f, 1e-4f) << side;
        EXPECT_NEAR(coverage.Min(1, side), -0.55f, 1e-4f) << side;
        ExpectRange(coverage.Range(side), 1, 2, -3, -2);
    }
}

TEST(SkyCoverageTest, EveryDirectionThroughATriangleLiesInItsSidesRange) {
    // Random triangles about the eye; points inside each, away from the box's edges, must fall in
    // the covered cells of the side they face.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    };
    for (int trial = 0; trial < 200; ++trial) {
        D3DXVECTOR3 corners[3];
        for (D3DXVECTOR3& c : corners)
            c = D3DXVECTOR3(next() * 1000, next() * 1000, next() * 1000);
        SkyCoverage coverage;
        coverage.AddTriangle(D3DXVECTOR3(0, 0, 0), corners[0], corners[1], corners[2]);
        for (int k = 0; k < 50; ++k) {
            float a = (next() + 1) / 2, b = (next() + 1) / 2;
            if (a + b > 1) {
                a = 1 - a;
                b = 1 - b;
            }
            const D3DXVECTOR3 p = corners[0] + (corners[1] - corners[0]) * a + (corners[2] - corners[0]) * b;
            const float ax = std::fabs(p.x), ay = std::fabs(p.y), az = std::fabs(p.z);
            const float most = std::max(ax, std::max(ay, az));
            const float second = ax == most ? std::max(ay, az) : ay == most ? std::max(ax, az) : std::max(ax, ay);
            if (most < 1.0f || second > 0.95f * most) continue;  // near the eye or an edge of the box
            int side;
            float s, t;
            if (ax == most) {
                side = p.x > 0 ? 0 : 1;
                s = (p.x > 0 ? -p.y : p.y) / ax;
                t = p.z / ax;
            } else if (ay == most) {
                side = p.y > 0 ? 2 : 3;
                s = (p.y > 0 ? p.x : -p.x) / ay;
                t = p.z / ay;
            } else {
                side = p.z > 0 ? 4 : 5;
                s = -p.y / az;
                t = (p.z > 0 ? -p.x : p.x) / az;
            }
            const SkySideRange range = coverage.Range(side);
            ASSERT_TRUE(range.covered) << trial << " " << k;
            EXPECT_GE(s * kSkyHalfGrid, range.sMin - 1e-3f) << trial;
            EXPECT_LE(s * kSkyHalfGrid, range.sMax + 1e-3f) << trial;
            EXPECT_GE(t * kSkyHalfGrid, range.tMin - 1e-3f) << trial;
            EXPECT_LE(t * kSkyHalfGrid, range.tMax + 1e-3f) << trial;
        }
    }
}

TEST(SkyCoverageTest, FacesAroundTheEyeOrNotNumbersStayBounded) {
    SkyCoverage coverage;
    const D3DXVECTOR3 eye(0, 0, 0);
    // Through the eye, at infinity and not a number: no range leaves the side.
    coverage.AddTriangle(eye, D3DXVECTOR3(-1, -1, 0), D3DXVECTOR3(1, -1, 0), D3DXVECTOR3(0, 1, 0));
    coverage.AddTriangle(eye, D3DXVECTOR3(INFINITY, 0, 1), D3DXVECTOR3(0, -INFINITY, 1), D3DXVECTOR3(0, 0, 1e30f));
    coverage.AddTriangle(eye, D3DXVECTOR3(NAN, 0, 1), D3DXVECTOR3(0, NAN, 1), D3DXVECTOR3(1, 1, NAN));
    const D3DXVECTOR3 positions[2] = {D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(10, 1, 0)};
    const uint32_t indices[4] = {0, 1, 7, 0};  // one past the positions, one incomplete
    coverage.AddTriangles(eye, positions, 2, indices, 4);
    BspVertex file[2] = {};
    file[1].position[0] = NAN;
    const int32_t fileIndices[6] = {0, 1, -1, 0, 0, 2};
    coverage.AddFaceTriangles(eye, file, 2, fileIndices, 6);
    for (int side = 0; side < kSkySides; ++side) {
        const SkySideRange range = coverage.Range(side);
        if (!range.covered) continue;
        for (int v : {range.sMin, range.sMax, range.tMin, range.tMax}) {
            EXPECT_GE(v, -kSkyHalfGrid);
            EXPECT_LE(v, kSkyHalfGrid);
        }
    }
}

TEST(SkyBoxTest, ASideIsItsCoveredCellsWithTheImageClampedAcross) {
    SkyMesh mesh;
    AppendSkyBoxSide(4, SkySideRange{true, -4, 4, -4, 4}, 100.0f, mesh);
    ASSERT_EQ(mesh.vertices.size(), 81u);
    ASSERT_EQ(mesh.indices.size(), 8u * 8u * 6u);
    // Row t = -4 first; the top side's (s, t) is (-y, -x) / z.
    const SkyVertex& corner = mesh.vertices[0];
    EXPECT_FLOAT_EQ(corner.position[0], 100.0f);
    EXPECT_FLOAT_EQ(corner.position[1], 100.0f);
    EXPECT_FLOAT_EQ(corner.position[2], 100.0f);
    EXPECT_FLOAT_EQ(corner.textureCoord[0], 0.0f);
    EXPECT_FLOAT_EQ(corner.textureCoord[1], 1.0f);
    const SkyVertex& centre = mesh.vertices[40];
    EXPECT_FLOAT_EQ(centre.position[2], 100.0f);
    EXPECT_FLOAT_EQ(centre.textureCoord[0], 0.5f);
    EXPECT_FLOAT_EQ(centre.textureCoord[1], 0.5f);
    for (uint32_t index : mesh.indices)
        EXPECT_LT(index, mesh.vertices.size());
    // Every triangle turns the same way seen from the eye inside the box.
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
        const float* a = mesh.vertices[mesh.indices[i]].position;
        const float* b = mesh.vertices[mesh.indices[i + 1]].position;
        const float* c = mesh.vertices[mesh.indices[i + 2]].position;
        const D3DXVECTOR3 ab(b[0] - a[0], b[1] - a[1], b[2] - a[2]), ac(c[0] - a[0], c[1] - a[1], c[2] - a[2]);
        const float nz = ab.x * ac.y - ab.y * ac.x;
        EXPECT_GT(nz, 0.0f) << i;
    }

    SkyMesh part;
    AppendSkyBoxSide(0, SkySideRange{true, -1, 1, 0, 2}, 100.0f, part);
    EXPECT_EQ(part.vertices.size(), 9u);
    EXPECT_EQ(part.indices.size(), 2u * 2u * 6u);
    AppendSkyBoxSide(0, SkySideRange{}, 100.0f, part);
    EXPECT_EQ(part.vertices.size(), 9u);
}

TEST(SkyBoxTest, ImagesSidesAndTheViewWithoutItsTranslation) {
    EXPECT_TRUE(SkyBoxImageNames("-").empty());
    EXPECT_TRUE(SkyBoxImageNames("").empty());
    const std::vector<std::string> names = SkyBoxImageNames("env/space1");
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "env/space1_rt");
    EXPECT_EQ(names[5], "env/space1_dn");
    // +x shows rt, -x lf, +y bk, -y ft.
    EXPECT_EQ(names[SkySideImage(1)], "env/space1_lf");
    EXPECT_EQ(names[SkySideImage(2)], "env/space1_bk");
    EXPECT_EQ(names[SkySideImage(3)], "env/space1_ft");
    EXPECT_FLOAT_EQ(SkyBoxSize(1750.0f), 1000.0f);

    D3DXMATRIX view(0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 5, -7, 9, 1);
    const D3DXMATRIX sky = SkyViewMatrix(view);
    EXPECT_EQ(sky._41, 0.0f);
    EXPECT_EQ(sky._42, 0.0f);
    EXPECT_EQ(sky._43, 0.0f);
    EXPECT_EQ(sky._44, 1.0f);
    EXPECT_EQ(sky._12, 1.0f);
    EXPECT_EQ(sky._31, 1.0f);
}

TEST(SkyCloudTest, CoordinatesAreWhereTheRayMeetsTheCloudShell) {
    // Straight up the ray meets the shell above the earth's centre: (acos 0, acos 0).
    float st[2];
    CloudTexCoordOf(D3DXVECTOR3(0, 0, 3), 512.0f, st);
    EXPECT_NEAR(st[0], kHalfPi, 1e-5f);
    EXPECT_NEAR(st[1], kHalfPi, 1e-5f);
    // Level along +x it meets it sqrt((r + h)^2 - r^2) out, r above the centre.
    const double r = 4096, h = 512, out = std::sqrt((r + h) * (r + h) - r * r);
    CloudTexCoordOf(D3DXVECTOR3(7, 0, 0), 512.0f, st);
    EXPECT_NEAR(st[0], std::acos(out / (r + h)), 1e-5);
    EXPECT_NEAR(st[1], kHalfPi, 1e-5f);
    // At 45 degrees towards -y: p (0, -1, 1) / sqrt 2 with p from |p d + (0, 0, r)| = r + h.
    const double p = (-r / std::sqrt(2.0) + std::sqrt(r * r / 2 + 2 * r * h + h * h));
    const double y = -p / std::sqrt(2.0) / (r + h);
    CloudTexCoordOf(D3DXVECTOR3(0, -1, 1), 512.0f, st);
    EXPECT_NEAR(st[0], kHalfPi, 1e-5f);
    EXPECT_NEAR(st[1], std::acos(y), 1e-5);

    // The table holds the same at the grid points: the top side's centre is straight up, the +x
    // side's centre level along +x.
    const CloudTexCoords table(512.0f);
    EXPECT_NEAR(table.At(4, 4, 4)[0], kHalfPi, 1e-5f);
    EXPECT_NEAR(table.At(0, 4, 4)[0], std::acos(out / (r + h)), 1e-5);
}

TEST(SkyCloudTest, HeightsThatAreZeroOrBadGiveFiniteCoordinates) {
    EXPECT_EQ(CloudTexCoords(0.0f).height(), kDefaultCloudHeight);
    EXPECT_EQ(CloudTexCoords(NAN).height(), kDefaultCloudHeight);
    EXPECT_EQ(CloudTexCoords(1e30f).height(), kMaxCloudHeight);
    EXPECT_EQ(CloudTexCoords(-INFINITY).height(), -kMaxCloudHeight);
    EXPECT_EQ(CloudTexCoords(128.0f).height(), 128.0f);
    for (float height : {-5000.0f, -100.0f, -4096.0f, 1e30f, -1e30f, 3.0f}) {
        const CloudTexCoords table(height);
        for (int side = 0; side < kSkySides; ++side) {
            for (int t = 0; t <= kSkyGrid; ++t) {
                for (int s = 0; s <= kSkyGrid; ++s) {
                    ASSERT_TRUE(std::isfinite(table.At(side, s, t)[0]) && std::isfinite(table.At(side, s, t)[1]))
                        << height << " " << side << " " << s << " " << t;
                }
            }
        }
    }
}

TEST(SkyCloudTest, TheLayerCoversWhatTheBoxDoesButTheBottom) {
    SkyCoverage coverage;
    const D3DXVECTOR3 eye(0, 0, 0);
    AddQuad(coverage, eye,
            {D3DXVECTOR3(-250, -250, 1000), D3DXVECTOR3(250, -250, 1000), D3DXVECTOR3(250, 250, 1000),
             D3DXVECTOR3(-250, 250, 1000)});
    AddQuad(coverage, eye,
            {D3DXVECTOR3(-250, -250, -1000), D3DXVECTOR3(-250, 250, -1000), D3DXVECTOR3(250, 250, -1000),
             D3DXVECTOR3(250, -250, -1000)});
    ASSERT_TRUE(coverage.Range(5).covered);
    const CloudTexCoords table(512.0f);
    SkyMesh mesh;
    AppendCloudLayer(coverage, table, 1000.0f, mesh);
    ASSERT_EQ(mesh.vertices.size(), 9u);  // the top's 3 x 3 points only
    EXPECT_EQ(mesh.indices.size(), 2u * 2u * 6u);
    const SkyVertex& centre = mesh.vertices[4];
    EXPECT_FLOAT_EQ(centre.position[2], 1000.0f);
    EXPECT_NEAR(centre.textureCoord[0], kHalfPi, 1e-5f);

    // A frame: the box's top and bottom, the clouds on the top only; no box without its first image.
    SkyFrame frame;
    BuildSkyFrame(coverage, true, &table, 1750.0f, frame);
    EXPECT_EQ(frame.box[4].vertices.size(), 9u);
    EXPECT_EQ(frame.box[5].vertices.size(), 9u);
    EXPECT_TRUE(frame.box[0].vertices.empty());
    EXPECT_EQ(frame.clouds.vertices.size(), 9u);
    BuildSkyFrame(coverage, false, nullptr, 1750.0f, frame);
    EXPECT_TRUE(frame.box[4].vertices.empty());
    EXPECT_TRUE(frame.clouds.vertices.empty());
}

}  // namespace
