/*
 * Projects a sky shader's triangles onto the six sides of a box around the eye, then builds
 * vertices and indices for the covered parts. SkyCoverage shifts each triangle to be relative to
 * the eye, splits it recursively by six planes and widens the s/t extents of the side that each
 * piece faces. Those extents accumulate until Clear, so coverage for another eye point needs a
 * Clear first. Range turns them into grid cells, and AppendSkyBoxSide turns the cells into a mesh
 * through SkyBoxPoint, which reverses the projection.
 */
#include "extensions/look/sky_box.h"

#include <algorithm>
#include <cmath>

namespace {

// The planes through the eye between neighbouring sides.
const float kClipPlanes[6][3] = {{1, 1, 0}, {1, -1, 0}, {0, -1, 1}, {0, 1, 1}, {1, 0, 1}, {-1, 0, 1}};
// Compared with dot products against normals of length sqrt 2, so the band is about 0.07 world
// units to each side of a plane.
const float kOnEpsilon = 0.1f;
// A triangle cut by six planes gains at most six vertices.
const int kMaxClipPoints = 16;
// Inverted on purpose: the first projected point replaces both values, and an untouched side keeps
// min above max, which Range reports as not covered.
const float kEmptyMin = 9999.0f;
const float kEmptyMax = -9999.0f;

// Per side: which component (1-based, negative for minus) gives s, t and the distance to divide by.
const int kVectorToST[kSkySides][3] = {{-2, 3, 1}, {2, 3, -1}, {1, 3, 2}, {-1, 3, -2}, {-2, -1, 3}, {-2, 1, -3}};
// Per side: which of (s, t, 1) (1-based, negative for minus) gives x, y and z.
const int kSTToVector[kSkySides][3] = {{3, -1, 2}, {-3, 1, 2}, {1, 3, 2}, {-1, -3, 2}, {-2, -1, 3}, {2, -1, -3}};

// Indices count from 1 because 0 could not carry a sign; passing 0 would read before x. Example:
// -2 gives -y.
float Component(const D3DXVECTOR3& v, int signedIndex) {
    const float c = (&v.x)[std::abs(signedIndex) - 1];
    return signedIndex < 0 ? -c : c;
}

float Dot(const D3DXVECTOR3& v, const float* n) { return v.x * n[0] + v.y * n[1] + v.z * n[2]; }

// An extent in grid cells, held inside the side (the game widens to whole cells, then clamps).
int GridCell(float extent, bool up) {
    // Rounds outwards, so a partly covered cell counts whole: 0.3 is 1.2 cells, giving 1 as a
    // lower bound and 2 as an upper one.
    const float cells = up ? std::ceil(extent * kSkyHalfGrid) : std::floor(extent * kSkyHalfGrid);
    return static_cast<int>(std::clamp(cells, float{-kSkyHalfGrid}, float{kSkyHalfGrid}));
}

}  // namespace

float EffectiveCloudHeight(float cloudHeight) {
    // NaN has to be caught here because clamp would let it through. Negative heights stay
    // negative.
    if (cloudHeight == 0.0f || std::isnan(cloudHeight)) return kDefaultCloudHeight;
    return std::clamp(cloudHeight, -kMaxCloudHeight, kMaxCloudHeight);
}

std::vector<std::string> SkyBoxImageNames(const std::string& farBox) {
    if (farBox.empty() || farBox == "-") return {};
    std::vector<std::string> names;
    // SkySideImage returns positions in this list, so the two orders must change together.
    for (const char* suffix : {"_rt", "_bk", "_lf", "_ft", "_up", "_dn"})
        names.push_back(farBox + suffix);
    return names;
}

int SkySideImage(int side) {
    static const int kOrder[kSkySides] = {0, 2, 1, 3, 4, 5};
    // An out-of-range side is clamped to the nearest valid one, so the result can always index the
    // six names.
    return kOrder[std::clamp(side, 0, kSkySides - 1)];
}

void SkyCoverage::Clear() {
    for (int side = 0; side < kSkySides; ++side) {
        mins_[0][side] = mins_[1][side] = kEmptyMin;
        maxs_[0][side] = maxs_[1][side] = kEmptyMax;
    }
}

void SkyCoverage::AddTriangle(const D3DXVECTOR3& eye, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                              const D3DXVECTOR3& c) {
    // With the eye at the origin, the clip planes need only a normal and no offset.
    const D3DXVECTOR3 points[3] = {a - eye, b - eye, c - eye};
    ClipPolygon(3, points, 0);
}

void SkyCoverage::AddTriangles(const D3DXVECTOR3& eye, const D3DXVECTOR3* positions, size_t positionCount,
                               const uint32_t* indices, size_t indexCount) {
    // One or two leftover indices at the end are ignored, and a triangle with any bad index is
    // dropped whole.
    for (size_t i = 0; i + 3 <= indexCount; i += 3) {
        if (indices[i] >= positionCount || indices[i + 1] >= positionCount || indices[i + 2] >= positionCount) continue;
        AddTriangle(eye, positions[indices[i]], positions[indices[i + 1]], positions[indices[i + 2]]);
    }
}

void SkyCoverage::AddFaceTriangles(const D3DXVECTOR3& eye, const BspVertex* vertices, size_t vertexCount,
                                   const int32_t* indices, size_t indexCount) {
    auto at = [vertices](int32_t i) {
        const float* p = vertices[i].position;
        return D3DXVECTOR3(p[0], p[1], p[2]);
    };
    for (size_t i = 0; i + 3 <= indexCount; i += 3) {
        bool inside = true;
        for (size_t k = 0; k < 3; ++k)
            inside = inside && indices[i + k] >= 0 && static_cast<size_t>(indices[i + k]) < vertexCount;
        // The vertices are read only after all three indices have passed, since the lambda itself
        // checks nothing.
        if (inside) AddTriangle(eye, at(indices[i]), at(indices[i + 1]), at(indices[i + 2]));
    }
}

// Each stage cuts by one plane and hands the pieces to the next; after the sixth, AddPolygon
// records them.
void SkyCoverage::ClipPolygon(int count, const D3DXVECTOR3* points, int stage) {
    if (stage == kSkySides) {
        AddPolygon(count, points);
        return;
    }
    // A convex piece cannot grow past this; only rounding on a degenerate one could.
    if (count > kMaxClipPoints) {
        AddPolygon(count, points);
        return;
    }
    const float* normal = kClipPlanes[stage];
    float distances[kMaxClipPoints + 1];
    int sides[kMaxClipPoints + 1];  // 1 in front, -1 behind, 0 on the plane
    bool front = false, back = false;
    for (int i = 0; i < count; ++i) {
        distances[i] = Dot(points[i], normal);
        sides[i] = distances[i] > kOnEpsilon ? 1 : distances[i] < -kOnEpsilon ? -1 : 0;
        front = front || sides[i] == 1;
        back = back || sides[i] == -1;
    }
    // Nothing to split: a polygon on one side, or lying wholly within the plane's band, goes on
    // uncut.
    if (!front || !back) {
        ClipPolygon(count, points, stage + 1);
        return;
    }
    // Repeating the first entry lets the loop treat the closing edge, last point to first, like
    // the others.
    distances[count] = distances[0];
    sides[count] = sides[0];
    // Each input point adds at most itself and one cut to a piece, hence twice the limit.
    D3DXVECTOR3 pieces[2][2 * kMaxClipPoints];
    int sizes[2] = {0, 0};
    for (int i = 0; i < count; ++i) {
        const D3DXVECTOR3& p = points[i];
        if (sides[i] >= 0) pieces[0][sizes[0]++] = p;
        if (sides[i] <= 0) pieces[1][sizes[1]++] = p;
        // Points on the plane are already in both pieces, so a cut is made only where an edge runs
        // from strictly in front to strictly behind, or back.
        if (sides[i] == 0 || sides[i + 1] == 0 || sides[i + 1] == sides[i]) continue;
        const D3DXVECTOR3& q = points[(i + 1) % count];
        // Distances 3 and -1 give f = 0.75, three quarters of the way from p to q. The signs
        // differ and both exceed the epsilon, so the divisor cannot be 0.
        const float f = distances[i] / (distances[i] - distances[i + 1]);
        const D3DXVECTOR3 cut = p + (q - p) * f;
        pieces[0][sizes[0]++] = cut;
        pieces[1][sizes[1]++] = cut;
    }
    ClipPolygon(sizes[0], pieces[0], stage + 1);
    ClipPolygon(sizes[1], pieces[1], stage + 1);
}

void SkyCoverage::AddPolygon(int count, const D3DXVECTOR3* points) {
    // The side the piece's summed direction leans to most; ties go to the later axis, as in the game.
    D3DXVECTOR3 sum(0, 0, 0);
    for (int i = 0; i < count; ++i)
        sum += points[i];
    const float ax = std::fabs(sum.x), ay = std::fabs(sum.y), az = std::fabs(sum.z);
    int side;
    if (ax > ay && ax > az) {
        side = sum.x < 0 ? 1 : 0;
    } else if (ay > az && ay > ax) {
        side = sum.y < 0 ? 3 : 2;
    } else {
        side = sum.z < 0 ? 5 : 4;
    }
    for (int i = 0; i < count; ++i) {
        // Example: (2, 1, -1) on side 0 has distance 2, s = -1/2 and t = -1/2. SkyBoxPoint with
        // those values and box size 2 gives (2, 1, -1) back.
        const float distance = Component(points[i], kVectorToST[side][2]);
        if (!(distance >= 0.001f)) continue;  // the game skips these, which also keeps it from dividing by 0
        const float s = Component(points[i], kVectorToST[side][0]) / distance;
        const float t = Component(points[i], kVectorToST[side][1]) / distance;
        mins_[0][side] = std::min(mins_[0][side], s);
        mins_[1][side] = std::min(mins_[1][side], t);
        maxs_[0][side] = std::max(maxs_[0][side], s);
        maxs_[1][side] = std::max(maxs_[1][side], t);
    }
}

SkySideRange SkyCoverage::Range(int side) const {
    SkySideRange range;
    if (side < 0 || side >= kSkySides) return range;
    // Empty where nothing was projected, or where the widened extent has no area.
    const float sMin = std::floor(mins_[0][side] * kSkyHalfGrid), sMax = std::ceil(maxs_[0][side] * kSkyHalfGrid);
    const float tMin = std::floor(mins_[1][side] * kSkyHalfGrid), tMax = std::ceil(maxs_[1][side] * kSkyHalfGrid);
    // Tested before clamping, and negated so that NaN also counts as empty. Extents 0.1 to 0.6
    // become cells 0 to 3.
    if (!(sMin < sMax) || !(tMin < tMax)) return range;
    range.sMin = GridCell(mins_[0][side], false);
    range.sMax = GridCell(maxs_[0][side], true);
    range.tMin = GridCell(mins_[1][side], false);
    range.tMax = GridCell(maxs_[1][side], true);
    range.covered = true;
    return range;
}

float SkyBoxSize(float zFar) { return zFar / 1.75f; }

D3DXVECTOR3 SkyBoxPoint(int side, float s, float t, float boxSize) {
    const float b[3] = {s * boxSize, t * boxSize, boxSize};
    float out[3];
    for (int j = 0; j < 3; ++j) {
        // The side is not checked here; callers must pass 0 to 5.
        const int k = kSTToVector[side][j];
        out[j] = k < 0 ? -b[-k - 1] : b[k - 1];
    }
    return D3DXVECTOR3(out[0], out[1], out[2]);
}

void AppendSkyBoxSide(int side, const SkySideRange& range, float boxSize, SkyMesh& mesh) {
    if (!range.covered || side < 0 || side >= kSkySides) return;
    // Indices start after the vertices already present, so several sides can be appended to one
    // mesh.
    const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
    // Counts grid points, one more than cells: a full side has 9 x 9 points and 64 cells.
    const int width = range.sMax - range.sMin + 1;
    for (int t = range.tMin; t <= range.tMax; ++t) {
        for (int s = range.sMin; s <= range.sMax; ++s) {
            const float fs = static_cast<float>(s) / kSkyHalfGrid, ft = static_cast<float>(t) / kSkyHalfGrid;
            const D3DXVECTOR3 p = SkyBoxPoint(side, fs, ft, boxSize);
            // The top edge, t = 4, gets texture v = 0 and the bottom edge, t = -4, gets 1.
            SkyVertex v{{p.x, p.y, p.z},
                        {std::clamp((fs + 1) * 0.5f, 0.0f, 1.0f), 1.0f - std::clamp((ft + 1) * 0.5f, 0.0f, 1.0f)}};
            mesh.vertices.push_back(v);
        }
    }
    // Two triangles a cell, turning as the game's strips do.
    for (int t = 0; t < range.tMax - range.tMin; ++t) {
        for (int s = 0; s < width - 1; ++s) {
            const uint32_t a = first + t * width + s;
            const uint32_t below = a + width;
            // The cell's two triangles share the edge from below to a + 1; rows are width vertices
            // apart, matching the order they were pushed in.
            for (uint32_t index : {a, below, a + 1, below, below + 1, a + 1})
                mesh.indices.push_back(index);
        }
    }
}

D3DXMATRIX SkyViewMatrix(const D3DXMATRIX& view) {
    D3DXMATRIX sky = view;
    // Direct3D's row-vector matrices keep translation in the fourth row. The box vertices are
    // already relative to the eye, so leaving it in would shift the sky as the camera moves.
    sky._41 = sky._42 = sky._43 = 0.0f;
    return sky;
}
