#include "platform/linux/d3d9/clip_reject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::d3d9 {

namespace {

// The planes of the GL's view volume (-w..w in x and y, 0..w in Direct3D's z), one bit each.
enum : unsigned { kRight = 1, kLeft = 2, kTop = 4, kBottom = 8, kNear = 16, kFar = 32, kAll = 63 };

// Beyond by more than rounding: the GL evaluates the same products in its own order.
bool Beyond(float value, float limit) {
    constexpr float kMargin = 1e-5f;
    return value - limit > kMargin * (std::fabs(value) + std::fabs(limit));
}

// Inside by more than rounding.
bool Within(float value, float limit) {
    constexpr float kMargin = 1e-5f;
    return limit - value > kMargin * (std::fabs(value) + std::fabs(limit));
}

bool Inside(const ClipTransform& t, const float* p) {
    auto row = [&](int j) { return p[0] * t.m[0][j] + p[1] * t.m[1][j] + p[2] * t.m[2][j] + t.m[3][j]; };
    const float w = row(3);
    const float x = row(0) + w * t.shiftX;
    const float y = row(1) + w * t.shiftY;
    const float z = row(2);
    return Within(x, w) && Within(-w, x) && Within(y, w) && Within(-w, y) && Within(0.0f, z) && Within(z, w);
}

// The planes among `planes` that the position lies beyond. Only the coordinates those planes need
// are computed: after the first vertex, a draw is usually down to one or two planes.
unsigned Outcode(const ClipTransform& t, const float* p, unsigned planes) {
    auto row = [&](int j) { return p[0] * t.m[0][j] + p[1] * t.m[1][j] + p[2] * t.m[2][j] + t.m[3][j]; };
    const float w = row(3);
    unsigned code = 0;
    if (planes & (kRight | kLeft)) {
        const float x = row(0) + w * t.shiftX;
        if ((planes & kRight) && Beyond(x, w)) code |= kRight;
        if ((planes & kLeft) && Beyond(-w, x)) code |= kLeft;
    }
    if (planes & (kTop | kBottom)) {
        const float y = row(1) + w * t.shiftY;
        if ((planes & kTop) && Beyond(y, w)) code |= kTop;
        if ((planes & kBottom) && Beyond(-w, y)) code |= kBottom;
    }
    if (planes & (kNear | kFar)) {
        const float z = row(2);
        if ((planes & kNear) && Beyond(0.0f, z)) code |= kNear;
        if ((planes & kFar) && Beyond(z, w)) code |= kFar;
    }
    return code;
}

// The vertex range the indices name, base vertex added; false when the draw reads no position or
// leaves the stream.
bool IndexRange(const DrawVertices& draw, uint64_t* first, uint64_t* last) {
    if (draw.indexCount == 0 || draw.stride < 12 || draw.length < 12 || draw.baseVertex < 0) return false;
    // The range of vertices the indices name: a superset of those read, so rejecting it is safe.
    uint32_t lowest = ~0u, highest = 0;
    auto range = [&](const auto* in) {
        for (size_t i = 0; i < draw.indexCount; ++i) {
            lowest = std::min<uint32_t>(lowest, in[i]);
            highest = std::max<uint32_t>(highest, in[i]);
        }
    };
    if (draw.indexSize == 4)
        range(static_cast<const uint32_t*>(draw.indices));
    else
        range(static_cast<const uint16_t*>(draw.indices));
    *first = static_cast<uint64_t>(draw.baseVertex) + lowest;
    *last = static_cast<uint64_t>(draw.baseVertex) + highest;
    const uint64_t vertices = (draw.length - 12) / draw.stride + 1;  // those whose position fits
    return *last < vertices;
}

// Calls visit(position) for the vertices of first..last the draw reads: the whole range when it is
// dense, else only the vertices named. Stops when visit returns false.
template <typename Visit>
void ForEachPosition(const DrawVertices& draw, uint64_t first, uint64_t last, Visit visit) {
    auto at = [&](uint64_t v) {
        float p[3];
        std::memcpy(p, draw.bytes + v * draw.stride, sizeof p);
        return visit(p);
    };
    if (last - first + 1 <= draw.indexCount) {
        for (uint64_t v = first; v <= last; ++v)
            if (!at(v)) return;
    } else {
        // A few indices spread over a long range: only the vertices named.
        auto each = [&](const auto* in) {
            for (size_t i = 0; i < draw.indexCount; ++i)
                if (!at(static_cast<uint64_t>(draw.baseVertex) + in[i])) return;
        };
        if (draw.indexSize == 4)
            each(static_cast<const uint32_t*>(draw.indices));
        else
            each(static_cast<const uint16_t*>(draw.indices));
    }
}

bool VerticesOutside(const ClipTransform& transform, const DrawVertices& draw, uint64_t first, uint64_t last) {
    unsigned common = kAll;
    ForEachPosition(draw, first, last, [&](const float* p) {
        common = Outcode(transform, p, common);
        return common != 0;
    });
    return common != 0;
}

// A linear function of the position: c[0..2] . p + c[3].
struct Linear {
    double c[4];
    Linear operator+(const Linear& o) const { return {{c[0] + o.c[0], c[1] + o.c[1], c[2] + o.c[2], c[3] + o.c[3]}}; }
    Linear operator*(double k) const { return {{c[0] * k, c[1] * k, c[2] * k, c[3] * k}}; }
    double At(const double* p) const { return c[0] * p[0] + c[1] * p[1] + c[2] * p[2] + c[3]; }
    // How far the function moves from the box's centre to its farthest corner.
    double Reach(const double* extent) const {
        return std::fabs(c[0]) * extent[0] + std::fabs(c[1]) * extent[1] + std::fabs(c[2]) * extent[2];
    }
};

}  // namespace

bool DrawOutsideViewVolume(const ClipTransform& transform, const DrawVertices& draw) {
    uint64_t first = 0, last = 0;
    if (!IndexRange(draw, &first, &last)) return false;
    return VerticesOutside(transform, draw, first, last);
}

bool DrawOutsideViewVolume(const ClipTransform& transform, const DrawVertices& draw, const DrawBounds& bounds) {
    return VerticesOutside(transform, draw, bounds.first, bounds.last);
}

bool FindDrawBounds(const DrawVertices& draw, DrawBounds* bounds) {
    uint64_t first = 0, last = 0;
    if (!IndexRange(draw, &first, &last)) return false;
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool finite = true;
    ForEachPosition(draw, first, last, [&](const float* p) {
        for (int i = 0; i < 3; ++i) {
            finite = finite && std::isfinite(p[i]);
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
        return finite;
    });
    if (!finite) return false;
    for (int i = 0; i < 3; ++i) {
        // Exact in double: the box is the floats' own.
        bounds->centre[i] = (static_cast<double>(lo[i]) + hi[i]) / 2;
        bounds->extent[i] = (static_cast<double>(hi[i]) - lo[i]) / 2;
    }
    bounds->first = first;
    bounds->last = last;
    return true;
}

ClipPlanes MakeClipPlanes(const ClipTransform& t) {
    auto row = [&](int j) { return Linear{{t.m[0][j], t.m[1][j], t.m[2][j], t.m[3][j]}}; };
    const Linear w = row(3), z = row(2);
    const Linear x = row(0) + w * t.shiftX, y = row(1) + w * t.shiftY;
    const Linear zero{{0, 0, 0, 0}};
    // The vertex test's Beyond(a, b) for each plane, in Outcode's order.
    const Linear sides[6][2] = {{x, w}, {w * -1.0, x}, {y, w}, {w * -1.0, y}, {zero, z}, {z, w}};
    ClipPlanes planes{};
    for (int k = 0; k < 6; ++k) {
        const Linear beyond = sides[k][0] + sides[k][1] * -1.0;
        ClipPlanes::Plane& plane = planes.planes[k];
        for (int i = 0; i < 4; ++i) {
            plane.beyond[i] = beyond.c[i];
            plane.a[i] = sides[k][0].c[i];
            plane.b[i] = sides[k][1].c[i];
            plane.terms[i] = std::fabs(plane.a[i]) + std::fabs(plane.b[i]);
        }
    }
    return planes;
}

namespace {

// A clip-space function f (four coefficients over x, y, z, 1) measured over a draw's box.
struct BoxMeasure {
    const double* c;
    const double* e;
    double corner[3];  // the box's largest magnitude along each axis

    explicit BoxMeasure(const DrawBounds& bounds) : c(bounds.centre), e(bounds.extent) {
        for (int i = 0; i < 3; ++i)
            corner[i] = std::fabs(c[i]) + e[i];
    }
    double At(const double* f) const { return f[0] * c[0] + f[1] * c[1] + f[2] * c[2] + f[3]; }
    double Reach(const double* f) const {
        return std::fabs(f[0]) * e[0] + std::fabs(f[1]) * e[1] + std::fabs(f[2]) * e[2];
    }
    // The largest sum of the magnitudes of a function's terms over the box: what float rounding in
    // its evaluation (ours or the GL's) is relative to.
    double Terms(const double* f) const {
        return std::fabs(f[0]) * corner[0] + std::fabs(f[1]) * corner[1] + std::fabs(f[2]) * corner[2] +
               std::fabs(f[3]);
    }
    // How far a plane's two sides may be told apart by rounding anywhere in the box. The margins are
    // wider than the vertex test's.
    double Margin(const ClipPlanes::Plane& p) const {
        const double size = std::fabs(At(p.a)) + Reach(p.a) + std::fabs(At(p.b)) + Reach(p.b);
        return 2e-5 * size + 1e-6 * (Terms(p.a) + Terms(p.b));
    }
};

}  // namespace

bool BoundsOutsideViewVolume(const ClipPlanes& planes, const DrawBounds& bounds) {
    const BoxMeasure box(bounds);
    // Beyond(a, b) at every point of the box: a - b is linear, so its least value is at a corner;
    // |a| + |b| is convex, so its largest is too.
    for (const ClipPlanes::Plane& p : planes.planes) {
        const double least = box.At(p.beyond) - box.Reach(p.beyond);
        if (least > 0 && least > box.Margin(p)) return true;
    }
    return false;
}

bool BoundsInsideViewVolume(const ClipPlanes& planes, const DrawBounds& bounds) {
    const BoxMeasure box(bounds);
    // Within(a, b) at every point of the box, mirrored from BoundsOutsideViewVolume.
    for (const ClipPlanes::Plane& p : planes.planes) {
        const double greatest = box.At(p.beyond) + box.Reach(p.beyond);
        if (!(greatest < -box.Margin(p))) return false;
    }
    return true;
}

BoxReach ClassifyBounds(const ClipPlanes& planes, DrawBounds& bounds) {
    const BoxMeasure box(bounds);
    // Over a box, |At(f)| + Reach(f) <= Terms(f), and Terms(a) + Terms(b) is terms . (corner, 1); so
    // a plane's margin is at most 2.1e-5 times that product. The bound taken is wider by far more
    // than rounding, so where it decides, the margin would have decided the same.
    constexpr double kMarginBound = 2.5e-5;
    bool inside = true;
    unsigned k = bounds.firstPlane < 6 ? bounds.firstPlane : 0;
    for (int n = 0; n < 6; ++n, k = k == 5 ? 0 : k + 1) {
        const ClipPlanes::Plane& p = planes.planes[k];
        const double at = box.At(p.beyond), reach = box.Reach(p.beyond);
        const double least = at - reach, greatest = at + reach;
        // Only a box beyond a plane or inside it needs the bound; NaN is neither.
        if (!(least > 0) && !(inside && greatest < 0)) {
            inside = false;
            continue;
        }
        const double bound = kMarginBound * (p.terms[0] * box.corner[0] + p.terms[1] * box.corner[1] +
                                             p.terms[2] * box.corner[2] + p.terms[3]);
        if (least > 0) {
            if (least > bound || least > box.Margin(p)) {
                if (bounds.firstPlane != k) bounds.firstPlane = static_cast<uint8_t>(k);
                return BoxReach::kOutside;
            }
            inside = false;  // greatest >= least > 0
        } else if (!(greatest < -bound) && !(greatest < -box.Margin(p))) {
            inside = false;
        }
    }
    return inside ? BoxReach::kInside : BoxReach::kStraddles;
}

bool DrawInsideViewVolume(const ClipTransform& transform, const DrawVertices& draw, const DrawBounds& bounds) {
    bool inside = true;
    ForEachPosition(draw, bounds.first, bounds.last, [&](const float* p) {
        inside = Inside(transform, p);
        return inside;
    });
    return inside;
}

bool DrawBoundsKey::operator==(const DrawBoundsKey& o) const {
    return vertices == o.vertices && verticesVersion == o.verticesVersion && indices == o.indices &&
           indicesVersion == o.indicesVersion && offset == o.offset && stride == o.stride &&
           startIndex == o.startIndex && indexCount == o.indexCount && baseVertex == o.baseVertex &&
           indexSize == o.indexSize;
}

size_t DrawBoundsCache::Hash::operator()(const DrawBoundsKey& k) const {
    uint64_t h = 0;
    auto mix = [&](uint64_t v) {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    };
    mix(reinterpret_cast<uintptr_t>(k.vertices));
    mix(k.verticesVersion);
    mix(reinterpret_cast<uintptr_t>(k.indices));
    mix(k.indicesVersion);
    mix((uint64_t{k.offset} << 32) | k.stride);
    mix((uint64_t{k.startIndex} << 32) | k.indexCount);
    mix(static_cast<uint64_t>(k.baseVertex) ^ (uint64_t{k.indexSize} << 60));
    return static_cast<size_t>(h);
}

void DrawBoundsCache::Clear() {
    entries_.clear();
    where_.clear();
    next_ = 0;
}

DrawRecord* DrawBoundsCache::Find(const DrawBoundsKey& key) {
    size_t at = next_;
    if (at >= entries_.size() || !(entries_[at].key == key)) {
        const auto found = where_.find(key);
        if (found == where_.end()) return nullptr;
        at = found->second;
    }
    next_ = at + 1;
    // The entry the next draw most likely has: fetched while the draws between are made.
    if (next_ < entries_.size()) {
        const char* ahead = reinterpret_cast<const char*>(&entries_[next_]);
        for (size_t line = 0; line < sizeof(Entry); line += 64)
            __builtin_prefetch(ahead + line);
    }
    return &entries_[at].record;
}

DrawRecord& DrawBoundsCache::Add(const DrawBoundsKey& key, const DrawVertices& draw) {
    if (entries_.size() >= kMaxEntries) Clear();
    Entry entry{key, {}};
    entry.record.bounded = FindDrawBounds(draw, &entry.record.bounds);
    const size_t at = entries_.size();
    entries_.push_back(entry);
    where_.emplace(key, at);
    next_ = at + 1;
    return entries_[at].record;
}

}  // namespace platform::d3d9
