#include "platform/linux/d3d9/depth_first.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::d3d9 {

namespace {

// A triangle is drawn twice only when it covers this share of the viewport (4,800 pixels at
// 800x600): a sliver could be culled by one of llvmpipe's paths and drawn by the other, and a small
// triangle spares too little to pay for its setup.
constexpr float kLargeShare = 1.0f / 100;
// Shading a pixel costs llvmpipe several times its depth pass (two filtered textures against a
// depth test). Each triangle drawn twice also costs the main thread its setup and binning (about
// 2.5 us for a large one), and the pass a fixed amount per batch (about 60 us: a program switch
// each way and the GL's validation), both counted here as pixels of depth pass at 800x600 with
// llvmpipe's 15 rasterising threads, where such a pixel costs about 0.8 ns of the frame.
constexpr float kShadeOverDepth = 2.8f;
constexpr float kTriangleShare = 1.0f / 160;
constexpr float kPassShare = 1.0f / 7;
// Rounds of the estimate: a candidate found not to pay leaves the next round's cover, so the cells
// it covered credit the candidates still kept. One: on oasago2 a second chose the same pass for a
// seventh more planning.
constexpr int kRounds = 1;

// The grid of the estimate, over the viewport.
constexpr int kCellsX = 32;
constexpr int kCellsY = 24;

struct Corner {
    float x, y, z;  // pixels (y up) and the depth tested; NaN when behind or across the camera
};

// A triangle that reaches the viewport and faces the camera.
struct Triangle {
    int16_t x0, y0, x1, y1;  // the cells of its box on screen, inclusive
    int32_t candidate;       // its entry in Scratch::candidates, or -1 when small
    float area;              // pixels, at most its box's on-screen area
    float nearest;           // the least depth of its corners
    float shaded;            // the share of its box not hidden by a large triangle drawn before it
};

// A large triangle: its corners and its depth as a plane over the screen, which is exact since
// depth is affine in window coordinates across a triangle.
struct Candidate {
    size_t first;  // its first index in the batch
    float x[3], y[3];
    float depthAtOrigin, depthPerX, depthPerY;
    float nearest;
    float area;
    float credit;  // the shading its depth spares, in pixels
    bool active;   // taken as drawn in the pass in this round of the estimate
    bool covered;  // covered some cell in this round
};

}  // namespace

struct DepthFirstPlan::Scratch {
    std::vector<Corner> corners;  // per index of the batch
    std::vector<Triangle> triangles;
    std::vector<Candidate> candidates;
    std::vector<float> cover;     // per cell: the farthest depth of the nearest later candidate over all of it
    std::vector<int32_t> owners;  // per cell: that candidate, or -1
    std::vector<uint32_t> chosen;
};

DepthFirstPlan::DepthFirstPlan() : scratch(std::make_unique<Scratch>()) {}
DepthFirstPlan::~DepthFirstPlan() = default;

namespace {

class Planner {
public:
    Planner(const ClipTransform& t, const DepthFirstView& view, const BatchPositions& batch, DepthFirstPlan::Scratch& s)
        : t_(t), view_(view), batch_(batch), s_(s) {
        cellWidth_ = view.width / kCellsX;
        cellHeight_ = view.height / kCellsY;
        // Pixels from clip coordinates, (x / w + 1) * width / 2, folded into the matrix: x = X / w.
        for (int r = 0; r < 4; ++r) {
            const float w = t.m[r][3];
            rows_[r][0] = (t.m[r][0] + w) * 0.5f * view.width;
            rows_[r][1] = (t.m[r][1] + w) * 0.5f * view.height;
            rows_[r][2] = t.m[r][2];
            rows_[r][3] = w;
        }
    }

    void FindTriangles();
    bool AllLarge();
    void FindShaded();
    void Estimate();
    size_t Choose(float* gain, float* dropped, bool* changed);

private:
    void ProjectCorners();
    static void Span(const Candidate& c, float bottom, float top, float* low, float* high);
    template <typename F>
    void ForEachCell(const Triangle& tri, F&& visit);
    void CreditHidden(const Triangle& tri);
    void Cover(int32_t id, const Triangle& tri);
    void ClearCover() {
        s_.cover.assign(kCellsX * kCellsY, INFINITY);
        s_.owners.assign(kCellsX * kCellsY, -1);
        coveredCells_ = 0;
    }
    // The least and greatest of a depth plane over a cell.
    void PlaneOverCell(const Candidate& c, int cx, int cy, float* least, float* greatest) const {
        const float x = (static_cast<float>(cx) + 0.5f) * cellWidth_;
        const float y = (static_cast<float>(cy) + 0.5f) * cellHeight_;
        const float centre = c.depthAtOrigin + c.depthPerX * x + c.depthPerY * y;
        const float half = 0.5f * (std::fabs(c.depthPerX) * cellWidth_ + std::fabs(c.depthPerY) * cellHeight_);
        *least = centre - half;
        *greatest = centre + half;
    }

    const ClipTransform& t_;
    const DepthFirstView& view_;
    const BatchPositions& batch_;
    DepthFirstPlan::Scratch& s_;
    float cellWidth_ = 0;
    float cellHeight_ = 0;
    float rows_[4][4];
    size_t coveredCells_ = 0;  // cells with an owner
};

// Every corner of every triangle, in the batch's order: without a branch per corner this measured
// cheaper than finding the vertices triangles share, though it projects twice as many.
void Planner::ProjectCorners() {
    const size_t count = batch_.indexCount - batch_.indexCount % 3;
    if (s_.corners.size() < count) s_.corners.resize(count);
    Corner* out = s_.corners.data();
    const uint32_t* indices = batch_.indices;
    const uint8_t* bytes = batch_.bytes;
    const size_t stride = batch_.stride;
    const size_t vertexCount = batch_.vertexCount;
    // The matrix in locals: the stores below cannot alias them.
    const float m00 = rows_[0][0], m10 = rows_[1][0], m20 = rows_[2][0], m30 = rows_[3][0];
    const float m01 = rows_[0][1], m11 = rows_[1][1], m21 = rows_[2][1], m31 = rows_[3][1];
    const float m02 = rows_[0][2], m12 = rows_[1][2], m22 = rows_[2][2], m32 = rows_[3][2];
    const float m03 = rows_[0][3], m13 = rows_[1][3], m23 = rows_[2][3], m33 = rows_[3][3];
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = indices[i];
        const bool inside = index < vertexCount;
        const uint8_t* at = bytes + static_cast<size_t>(inside ? index : 0) * stride;
        float x, y, z;
        std::memcpy(&x, at, 4);
        std::memcpy(&y, at + 4, 4);
        std::memcpy(&z, at + 8, 4);
        const float w = x * m03 + y * m13 + z * m23 + m33;
        // Behind or across the camera, or past the stream: NaN, which leaves the triangle to the batch.
        const float inverse = (inside && w > 1e-6f ? 1.0f : NAN) / w;
        out[i].x = (x * m00 + y * m10 + z * m20 + m30) * inverse;
        out[i].y = (x * m01 + y * m11 + z * m21 + m31) * inverse;
        out[i].z = (x * m02 + y * m12 + z * m22 + m32) * inverse;
    }
}

void Planner::FindTriangles() {
    s_.triangles.clear();
    s_.candidates.clear();
    if (batch_.vertexCount == 0) return;
    ProjectCorners();
    const float largeArea = kLargeShare * view_.width * view_.height;
    for (size_t i = 0; i + 3 <= batch_.indexCount; i += 3) {
        const Corner* v[3] = {&s_.corners[i], &s_.corners[i + 1], &s_.corners[i + 2]};
        // One sum tells whether every coordinate is finite.
        if (!std::isfinite(v[0]->x + v[1]->x + v[2]->x + v[0]->y + v[1]->y + v[2]->y + v[0]->z + v[1]->z + v[2]->z))
            continue;
        // Twice the signed area, counter-clockwise positive.
        const float ax = v[1]->x - v[0]->x, ay = v[1]->y - v[0]->y;
        const float bx = v[2]->x - v[0]->x, by = v[2]->y - v[0]->y;
        const float twice = ax * by - bx * ay;
        if (twice == 0 || (view_.culled == CulledWinding::kClockwise && twice < 0) ||
            (view_.culled == CulledWinding::kCounterClockwise && twice > 0))
            continue;
        const float left = std::max(0.0f, std::min({v[0]->x, v[1]->x, v[2]->x}));
        const float right = std::min(view_.width, std::max({v[0]->x, v[1]->x, v[2]->x}));
        const float bottom = std::max(0.0f, std::min({v[0]->y, v[1]->y, v[2]->y}));
        const float top = std::min(view_.height, std::max({v[0]->y, v[1]->y, v[2]->y}));
        if (!(left < right && bottom < top)) continue;
        Triangle tri;
        tri.area = std::min(0.5f * std::fabs(twice), (right - left) * (top - bottom));
        tri.x0 = static_cast<int16_t>(std::clamp(static_cast<int>(left / cellWidth_), 0, kCellsX - 1));
        tri.x1 = static_cast<int16_t>(std::clamp(static_cast<int>(right / cellWidth_), 0, kCellsX - 1));
        tri.y0 = static_cast<int16_t>(std::clamp(static_cast<int>(bottom / cellHeight_), 0, kCellsY - 1));
        tri.y1 = static_cast<int16_t>(std::clamp(static_cast<int>(top / cellHeight_), 0, kCellsY - 1));
        tri.nearest = std::min({v[0]->z, v[1]->z, v[2]->z});
        tri.candidate = -1;
        tri.shaded = 1;
        if (tri.area >= largeArea) {
            Candidate c;
            c.first = i;
            for (int k = 0; k < 3; ++k) {
                c.x[k] = v[k]->x;
                c.y[k] = v[k]->y;
            }
            const float az = v[1]->z - v[0]->z, bz = v[2]->z - v[0]->z;
            c.depthPerX = (az * by - bz * ay) / twice;
            c.depthPerY = (ax * bz - bx * az) / twice;
            c.depthAtOrigin = v[0]->z - c.depthPerX * v[0]->x - c.depthPerY * v[0]->y;
            c.nearest = tri.nearest;
            c.area = tri.area;
            c.credit = 0;
            c.active = true;
            c.covered = false;
            tri.candidate = static_cast<int32_t>(s_.candidates.size());
            s_.candidates.push_back(c);
        }
        s_.triangles.push_back(tri);
    }
}

bool Planner::AllLarge() {
    FindTriangles();
    return s_.candidates.size() * 3 == batch_.indexCount;
}

// Where a later candidate lies nearer over a whole cell of the triangle's box, the triangle's share
// of that cell is shaded for nothing without the pass: the candidate is credited with it.
// The cells of a triangle's box where it may be hidden, each with its share of the triangle: a
// small one spread over its box, a large one (whose box may hold little of it) a cell's pixels
// over each cell whose centre it covers.
template <typename F>
void Planner::ForEachCell(const Triangle& tri, F&& visit) {
    if (tri.candidate < 0) {
        const float share = tri.area / static_cast<float>((tri.x1 - tri.x0 + 1) * (tri.y1 - tri.y0 + 1));
        for (int cy = tri.y0; cy <= tri.y1; ++cy)
            for (int cx = tri.x0; cx <= tri.x1; ++cx)
                visit(static_cast<size_t>(cy * kCellsX + cx), tri.nearest, share);
        return;
    }
    const Candidate& c = s_.candidates[static_cast<size_t>(tri.candidate)];
    for (int cy = tri.y0; cy <= tri.y1; ++cy) {
        const float centre = (static_cast<float>(cy) + 0.5f) * cellHeight_;
        float low, high;
        Span(c, centre, centre, &low, &high);
        low = std::max(low, 0.0f);
        high = std::min(high, view_.width);
        if (!(low <= high)) continue;
        const int first = std::max(static_cast<int>(tri.x0), static_cast<int>(std::ceil(low / cellWidth_ - 0.5f)));
        const int last = std::min(static_cast<int>(tri.x1), static_cast<int>(std::floor(high / cellWidth_ - 0.5f)));
        for (int cx = first; cx <= last; ++cx) {
            float least, greatest;
            PlaneOverCell(c, cx, cy, &least, &greatest);
            visit(static_cast<size_t>(cy * kCellsX + cx), std::max(tri.nearest, least), cellWidth_ * cellHeight_);
        }
    }
}

void Planner::CreditHidden(const Triangle& tri) {
    if (!(tri.shaded > 0)) return;
    ForEachCell(tri, [&](size_t cell, float nearest, float share) {
        const int32_t owner = s_.owners[cell];
        if (owner >= 0 && s_.cover[cell] < nearest)
            s_.candidates[static_cast<size_t>(owner)].credit += share * tri.shaded;
    });
}

// In the batch's order: what of each triangle the large ones drawn before it hide already, which
// the batch does not shade with or without the pass.
void Planner::FindShaded() {
    ClearCover();
    for (Triangle& tri : s_.triangles) {
        tri.shaded = 1;
        if (coveredCells_ > 0) {
            float hidden = 0, all = 0;
            ForEachCell(tri, [&](size_t cell, float nearest, float share) {
                all += share;
                if (s_.owners[cell] >= 0 && s_.cover[cell] < nearest) hidden += share;
            });
            if (all > 0) tri.shaded = 1 - hidden / all;
        }
        if (tri.candidate >= 0) Cover(tri.candidate, tri);
    }
}

// The candidate's depth over the cells it covers whole, where it is nearer than what covers them.
// The span of x where the points at both heights lie inside all three edges of the triangle.
void Planner::Span(const Candidate& c, float bottom, float top, float* low, float* high) {
    const float twice = (c.x[1] - c.x[0]) * (c.y[2] - c.y[0]) - (c.x[2] - c.x[0]) * (c.y[1] - c.y[0]);
    const float sign = twice > 0 ? 1.0f : -1.0f;
    *low = -INFINITY;
    *high = INFINITY;
    for (int k = 0; k < 3; ++k) {
        const int next = (k + 1) % 3;
        // Inside: a * (x - xk) >= -b * (y - yk), with the winding's sign folded in.
        const float a = -sign * (c.y[next] - c.y[k]);
        const float b = sign * (c.x[next] - c.x[k]);
        const float need = std::max(-b * (bottom - c.y[k]), -b * (top - c.y[k]));
        if (a > 0)
            *low = std::max(*low, c.x[k] + need / a);
        else if (a < 0)
            *high = std::min(*high, c.x[k] + need / a);
        else if (need > 0)
            *high = -INFINITY;
    }
}

void Planner::Cover(int32_t id, const Triangle& tri) {
    const Candidate& c = s_.candidates[static_cast<size_t>(id)];
    for (int cy = tri.y0; cy <= tri.y1; ++cy) {
        const float rowBottom = static_cast<float>(cy) * cellHeight_;
        // Cells with all four corners inside.
        float low, high;
        Span(c, rowBottom, rowBottom + cellHeight_, &low, &high);
        low = std::max(low, 0.0f);
        high = std::min(high, view_.width);
        if (!(low < high)) continue;
        const int first = std::max(static_cast<int>(tri.x0), static_cast<int>(std::ceil(low / cellWidth_)));
        const int last = std::min(static_cast<int>(tri.x1), static_cast<int>(std::floor(high / cellWidth_)) - 1);
        for (int cx = first; cx <= last; ++cx) {
            const size_t cell = static_cast<size_t>(cy * kCellsX + cx);
            float least, greatest;
            PlaneOverCell(c, cx, cy, &least, &greatest);
            if (greatest < s_.cover[cell]) {
                s_.cover[cell] = greatest;
                if (s_.owners[cell] < 0) ++coveredCells_;
                s_.owners[cell] = id;
                s_.candidates[static_cast<size_t>(id)].covered = true;
            }
        }
    }
}

// From the batch's end back: each cell keeps the nearest cover of the candidates drawn after the
// triangle at hand.
void Planner::Estimate() {
    ClearCover();
    for (Candidate& c : s_.candidates) {
        c.credit = 0;
        c.covered = false;
    }
    for (size_t i = s_.triangles.size(); i-- > 0;) {
        const Triangle& tri = s_.triangles[i];
        if (coveredCells_ > 0) CreditHidden(tri);
        if (tri.candidate >= 0 && s_.candidates[static_cast<size_t>(tri.candidate)].active) Cover(tri.candidate, tri);
    }
}

// Keeps the candidates whose credit pays for drawing them twice; the number kept. dropped: the
// credit of those left out; changed: whether one of them covered a cell, so that another round
// would credit differently.
size_t Planner::Choose(float* gain, float* dropped, bool* changed) {
    size_t kept = 0;
    *gain = 0;
    *dropped = 0;
    *changed = false;
    for (Candidate& c : s_.candidates) {
        if (!c.active) continue;
        const float pays = c.credit * kShadeOverDepth - c.area - kTriangleShare * view_.width * view_.height;
        c.active = pays > 0;
        if (c.active) {
            ++kept;
            *gain += pays;
        } else {
            *dropped += c.credit;
            *changed = *changed || c.covered;
        }
    }
    return kept;
}

}  // namespace

bool PlanDepthFirst(const ClipTransform& t, const DepthFirstView& view, const BatchPositions& batch,
                    DepthFirstPlan* plan) {
    plan->indices.clear();
    if (!(view.width >= 1 && view.height >= 1)) return false;
    DepthFirstPlan::Scratch& s = *plan->scratch;
    Planner planner(t, view, batch, s);
    planner.FindTriangles();
    if (s.candidates.empty()) return false;
    planner.FindShaded();
    const float passCost = kPassShare * view.width * view.height;
    float gain = 0;
    for (int round = 0; round < kRounds; ++round) {
        planner.Estimate();
        float dropped = 0;
        bool changed = false;
        if (planner.Choose(&gain, &dropped, &changed) == 0) return false;
        // Another round can only hand the credit of those left out to those kept.
        if (gain + dropped * kShadeOverDepth <= passCost) return false;
        if (!changed) break;
    }
    if (gain <= passCost) return false;
    s.chosen.clear();
    for (size_t i = 0; i < s.candidates.size(); ++i)
        if (s.candidates[i].active) s.chosen.push_back(static_cast<uint32_t>(i));
    // Nearest first, so the pass's own hidden fragments fail their depth test.
    std::sort(s.chosen.begin(), s.chosen.end(), [&](uint32_t a, uint32_t b) {
        const Candidate &x = s.candidates[a], &y = s.candidates[b];
        return x.nearest < y.nearest || (x.nearest == y.nearest && x.first < y.first);
    });
    uint32_t lowest = ~0u, highest = 0;
    for (uint32_t id : s.chosen) {
        const size_t first = s.candidates[id].first;
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t index = batch.indices[first + k];
            plan->indices.push_back(index);
            lowest = std::min(lowest, index);
            highest = std::max(highest, index);
        }
    }
    plan->lowest = lowest;
    plan->highest = highest;
    return true;
}

bool PassStaysLarge(const ClipTransform& t, const DepthFirstView& view, const BatchPositions& pass,
                    DepthFirstPlan* plan) {
    if (!(view.width >= 1 && view.height >= 1) || pass.vertexCount == 0) return false;
    Planner planner(t, view, pass, *plan->scratch);
    return planner.AllLarge();
}

}  // namespace platform::d3d9
