// Rejection of draws that cannot reach a pixel: every vertex beyond one and the same plane of the
// view volume. Clipping removes such a draw whole, so skipping it leaves every pixel as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/linux/d3d9_types.h"

namespace platform::d3d9 {

// What the vertex shader does to a position: the Direct3D row-vector matrix (world * view *
// projection), then the half-pixel move of the pixel centres, in clip units of w.
struct ClipTransform {
    float m[4][4];
    float shiftX;  // added to x per unit of w
    float shiftY;
};

// The vertices a draw reads: positions (three floats at the start of each vertex) in the stream's
// bytes, and the draw's indices.
struct DrawVertices {
    const uint8_t* bytes;
    size_t length;  // bytes from the stream's offset to the buffer's end
    size_t stride;
    const void* indices;
    unsigned indexSize;  // 2 or 4
    size_t indexCount;
    int64_t baseVertex;
};

// True when every vertex the draw reads lies beyond the same plane of the view volume (with a
// margin for the GL computing the same position in another order). False when any index leads
// outside the stream, or any position is not a number: such draws are left to the draw path.
bool DrawOutsideViewVolume(const ClipTransform& transform, const DrawVertices& draw);

// What a draw's vertices span, found once for as long as its buffers keep their contents: the box
// of the positions it reads and the vertices its indices name (base vertex added).
struct DrawBounds {
    double centre[3];
    double extent[3];  // half the box's size along each axis
    uint64_t first;
    uint64_t last;
    uint8_t firstPlane = 0;  // the plane ClassifyBounds tries first: the last one found to put the box beyond
};

// False when the draw cannot be bounded: no indices, an index leading outside the stream, or a
// position that is not finite. Such draws are left to the vertex test.
bool FindDrawBounds(const DrawVertices& draw, DrawBounds* bounds);

// The view volume's planes as functions of the position, made once per transform for the box test.
struct ClipPlanes {
    struct Plane {
        double beyond[4];   // positive beyond the plane (the vertex test's value minus its limit)
        double a[4], b[4];  // the two sides the vertex test compares: its margin is relative to them
        double terms[4];    // |a| + |b|, coefficient by coefficient: bounds the margin over a box in one product
    };
    Plane planes[6];
};
ClipPlanes MakeClipPlanes(const ClipTransform& transform);

// True when the whole box lies beyond one plane of the view volume, by a margin wider than the
// vertex test's: every vertex in it would be rejected by that test.
bool BoundsOutsideViewVolume(const ClipPlanes& planes, const DrawBounds& bounds);

// The vertex test over vertices already known to lie in the stream (bounds from FindDrawBounds).
bool DrawOutsideViewVolume(const ClipTransform& transform, const DrawVertices& draw, const DrawBounds& bounds);

// True when every vertex the draw reads lies inside every plane of the view volume by more than
// rounding, so the GL has nothing to clip. llvmpipe clips without a guard band, and a draw with one
// vertex to clip sends its neighbours through its clipping pipeline too, which culls slivers its
// fast path draws: which draws share a GL draw must not change that (gl_merged_path.cpp).
bool BoundsInsideViewVolume(const ClipPlanes& planes, const DrawBounds& bounds);

// Both answers at once, as BoundsOutsideViewVolume then BoundsInsideViewVolume give them, for the
// cost of little more than the box's reach: the margins are worked out only for a box that lies
// within rounding of a plane. The planes are tried from bounds.firstPlane on, which is updated.
enum class BoxReach : uint8_t { kOutside, kInside, kStraddles };
BoxReach ClassifyBounds(const ClipPlanes& planes, DrawBounds& bounds);

bool DrawInsideViewVolume(const ClipTransform& transform, const DrawVertices& draw, const DrawBounds& bounds);

// Which draw a bounds entry belongs to: its buffers (each with the version of its contents) and ranges.
struct DrawBoundsKey {
    const void* vertices;
    uint64_t verticesVersion;
    const void* indices;
    uint64_t indicesVersion;
    uint32_t offset;
    uint32_t stride;
    uint32_t startIndex;
    uint32_t indexCount;
    int64_t baseVertex;
    uint32_t indexSize;
    bool operator==(const DrawBoundsKey& other) const;
};

// What the rejection found for a draw under one view.
enum class DrawReach : uint8_t { kRejected, kMayClip, kNothingToClip };

// A draw seen before: its box, and what the rejection found for it under the last view it was
// judged in. Its buffers' contents are part of its key, so under the same view the answer holds.
struct DrawRecord {
    bool bounded = false;  // false when the draw cannot be bounded
    DrawBounds bounds{};
    uint64_t view = 0;  // the view `reach` holds for (the caller's count of views; 0 for none)
    DrawReach reach = DrawReach::kMayClip;
};

// The records of the draws seen, so a level drawn frame after frame scans its vertices once. Kept
// in the order the draws came: a frame that repeats the last one's draws reads the records one
// after another, without a lookup. At most kMaxEntries, emptied when full.
class DrawBoundsCache {
public:
    static constexpr size_t kMaxEntries = size_t{1} << 14;  // the largest real levels have 11,211 faces
    // The draw's record; null when the draw has none yet. Valid until the next Add.
    DrawRecord* Find(const DrawBoundsKey& key);
    // A record for a draw Find did not know, with its bounds found now from `draw`.
    DrawRecord& Add(const DrawBoundsKey& key, const DrawVertices& draw);
    void Clear();

private:
    struct Entry {
        DrawBoundsKey key;
        DrawRecord record;
    };
    struct Hash {
        size_t operator()(const DrawBoundsKey& key) const;
    };
    std::vector<Entry> entries_;
    std::unordered_map<DrawBoundsKey, size_t, Hash> where_;  // the entry of each key
    size_t next_ = 0;                                        // the entry the next draw is expected to have
};

}  // namespace platform::d3d9
