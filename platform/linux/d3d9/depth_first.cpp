#include "platform/linux/d3d9/depth_first.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::d3d9 {

namespace {

// A triangle drawn twice when it covers this share of the viewport (4,800 pixels at 800x600): its
// depth pass then costs little beside the shading it can spare.
constexpr double kLargeShare = 1.0 / 100;
// The grid of the estimate, over the viewport.
constexpr int kCellsX = 32;
constexpr int kCellsY = 24;
// Shading a pixel costs llvmpipe several times its depth pass (two filtered textures against a
// depth test); the pass also costs a fixed amount per batch. The estimate counts boxes as covered,
// so it spares less than it says: measured over the 38 test levels, the pass paid where the spared
// area passed about a third of the large triangles' area.
constexpr double kShadeOverDepth = 2.8;
constexpr double kPassShare = 1.0 / 24;

struct Triangle {
    int x0, y0, x1, y1;  // cells of its box on screen, inclusive; x0 > x1 when off screen
    double area;         // pixels, at most its box's on-screen area
    double nearest;      // the least and greatest depth of its corners
    double farthest;
    bool large;
};

}  // namespace

bool PlanDepthFirst(const ClipTransform& t, double width, double height, const BatchPositions& batch,
                    DepthFirstPlan* plan) {
    plan->indices.clear();
    const double largeArea = kLargeShare * width * height;
    std::vector<Triangle> triangles;
    triangles.reserve(batch.indexCount / 3);
    double drawnTwice = 0;
    for (size_t i = 0; i + 3 <= batch.indexCount; i += 3) {
        double x[3], y[3], z[3];
        bool projected = true;
        for (int k = 0; k < 3 && projected; ++k) {
            float p[3];
            std::memcpy(p, batch.bytes + static_cast<size_t>(batch.indices[i + k]) * batch.stride, sizeof p);
            auto row = [&](int j) {
                return static_cast<double>(p[0]) * t.m[0][j] + static_cast<double>(p[1]) * t.m[1][j] +
                       static_cast<double>(p[2]) * t.m[2][j] + t.m[3][j];
            };
            const double w = row(3);
            // Behind or across the camera: left to the batch alone.
            projected = w > 1e-6 && std::isfinite(w);
            if (!projected) break;
            // Pixels, y down or up alike: only areas and boxes are wanted. z: the depth tested.
            x[k] = (row(0) / w + 1) * 0.5 * width;
            y[k] = (row(1) / w + 1) * 0.5 * height;
            z[k] = row(2) / w;
            projected = std::isfinite(x[k]) && std::isfinite(y[k]) && std::isfinite(z[k]);
        }
        if (!projected) continue;
        Triangle tri{};
        const double left = std::max(0.0, std::min({x[0], x[1], x[2]}));
        const double right = std::min(width, std::max({x[0], x[1], x[2]}));
        const double bottom = std::max(0.0, std::min({y[0], y[1], y[2]}));
        const double top = std::min(height, std::max({y[0], y[1], y[2]}));
        if (left >= right || bottom >= top) continue;
        tri.area = std::min(0.5 * std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])),
                            (right - left) * (top - bottom));
        tri.x0 = std::clamp(static_cast<int>(left / width * kCellsX), 0, kCellsX - 1);
        tri.x1 = std::clamp(static_cast<int>(right / width * kCellsX), 0, kCellsX - 1);
        tri.y0 = std::clamp(static_cast<int>(bottom / height * kCellsY), 0, kCellsY - 1);
        tri.y1 = std::clamp(static_cast<int>(top / height * kCellsY), 0, kCellsY - 1);
        // Depth is linear across the triangle on screen: its extremes are at corners.
        tri.nearest = std::min({z[0], z[1], z[2]});
        tri.farthest = std::max({z[0], z[1], z[2]});
        tri.large = tri.area >= largeArea;
        if (tri.large) {
            drawnTwice += tri.area;
            for (int k = 0; k < 3; ++k)
                plan->indices.push_back(batch.indices[i + k]);
        }
        triangles.push_back(tri);
    }
    if (plan->indices.empty()) return false;

    // From the batch's end back: each cell keeps the farthest depth of the large triangles drawn
    // after the one at hand over it (their boxes taken as covered: an estimate). A triangle wholly
    // behind that depth is shaded for nothing where they cover it.
    std::vector<double> cover(kCellsX * kCellsY, INFINITY);
    double spared = 0;
    for (size_t i = triangles.size(); i-- > 0;) {
        const Triangle& tri = triangles[i];
        int cells = 0, hidden = 0;
        for (int cy = tri.y0; cy <= tri.y1; ++cy)
            for (int cx = tri.x0; cx <= tri.x1; ++cx) {
                ++cells;
                hidden += cover[cy * kCellsX + cx] < tri.nearest;
            }
        spared += tri.area * hidden / cells;
        if (!tri.large) continue;
        for (int cy = tri.y0; cy <= tri.y1; ++cy)
            for (int cx = tri.x0; cx <= tri.x1; ++cx) {
                double& depth = cover[cy * kCellsX + cx];
                depth = std::min(depth, tri.farthest);
            }
    }
    if (spared * kShadeOverDepth <= drawnTwice + kPassShare * width * height) {
        plan->indices.clear();
        return false;
    }
    const auto [lowest, highest] = std::minmax_element(plan->indices.begin(), plan->indices.end());
    plan->lowest = *lowest;
    plan->highest = *highest;
    return true;
}

}  // namespace platform::d3d9
