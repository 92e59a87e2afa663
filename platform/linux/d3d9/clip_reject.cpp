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

}  // namespace

bool DrawOutsideViewVolume(const ClipTransform& transform, const DrawVertices& draw) {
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
    const uint64_t first = static_cast<uint64_t>(draw.baseVertex) + lowest;
    const uint64_t last = static_cast<uint64_t>(draw.baseVertex) + highest;
    const uint64_t vertices = (draw.length - 12) / draw.stride + 1;  // those whose position fits
    if (last >= vertices) return false;
    unsigned common = kAll;
    auto test = [&](uint64_t v) {
        float p[3];
        std::memcpy(p, draw.bytes + v * draw.stride, sizeof p);
        common = Outcode(transform, p, common);
    };
    if (last - first + 1 <= draw.indexCount) {
        for (uint64_t v = first; v <= last && common; ++v)
            test(v);
    } else {
        // A few indices spread over a long range: only the vertices named.
        auto each = [&](const auto* in) {
            for (size_t i = 0; i < draw.indexCount && common; ++i)
                test(static_cast<uint64_t>(draw.baseVertex) + in[i]);
        };
        if (draw.indexSize == 4)
            each(static_cast<const uint32_t*>(draw.indices));
        else
            each(static_cast<const uint16_t*>(draw.indices));
    }
    return common != 0;
}

}  // namespace platform::d3d9
