#include "platform/linux/d3d9/gl_draw_rejection.h"

#include <cstring>

#include "platform/linux/d3d9/gl_state_table.h"

namespace platform::d3d9 {

const ClipTransform& DrawRejection::Transform(const DeviceState& state) {
    if (!valid_) {
        D3DMATRIX m;
        Multiply(state.transforms[kSlotWorld], state.transforms[kSlotView], m);
        Multiply(m, state.transforms[kSlotProjection], m);
        std::memcpy(transform_.m, m.m, sizeof transform_.m);
        transform_.shiftX = 2.0f * kPixelShiftX / static_cast<float>(state.viewport.Width);
        transform_.shiftY = -2.0f * kPixelShiftY / static_cast<float>(state.viewport.Height);
        planes_ = MakeClipPlanes(transform_);
        valid_ = true;
        ++viewSerial_;
    }
    return transform_;
}

// Draws all of whose vertices lie beyond one plane of the view volume are clipped away whole; the
// level's visibility data admits many behind or beside the camera. A level draws the same faces
// from unchanged buffers frame after frame, so each draw's box is found once and tested first; the
// vertices decide only for a box that reaches into the view volume.
bool DrawRejection::CanReachPixels(const DeviceState& state, IndexedDraw& draw, const GlBufferData& stream, UINT offset,
                                   UINT stride, const GlBufferData& indices) {
    if (!enabled_) return true;
    Transform(state);
    const DrawBoundsKey key{&stream,         stream.Version(), &indices,        indices.Version(),
                            offset,          stride,           draw.startIndex, static_cast<uint32_t>(draw.count),
                            draw.baseVertex, draw.indexSize};
    // The vertices are read only for a draw not seen before, or one whose box alone cannot tell.
    auto vertices = [&] {
        return DrawVertices{stream.Bytes() + offset,
                            static_cast<size_t>(draw.vertexCount) * stride,
                            stride,
                            indices.Bytes() + static_cast<size_t>(draw.startIndex) * draw.indexSize,
                            draw.indexSize,
                            static_cast<size_t>(draw.count),
                            draw.baseVertex};
    };
    DrawRecord* record = bounds_.Find(key);
    if (!record) record = &bounds_.Add(key, vertices());
    // Its key holds the vertices' contents, so under an unchanged view (a camera at rest) the draw
    // is judged as it was in the frame before.
    if (record->view != viewSerial_) {
        record->reach = Judge(*record, vertices);
        record->view = viewSerial_;
    }
    if (record->reach == DrawReach::kRejected) return false;
    draw.mayClip = record->reach == DrawReach::kMayClip;
    return true;
}

template <typename Vertices>
DrawReach DrawRejection::Judge(DrawRecord& record, const Vertices& vertices) {
    if (!record.bounded)
        return DrawOutsideViewVolume(transform_, vertices()) ? DrawReach::kRejected : DrawReach::kMayClip;
    switch (ClassifyBounds(planes_, record.bounds)) {
        case BoxReach::kOutside: return DrawReach::kRejected;
        case BoxReach::kInside: return DrawReach::kNothingToClip;
        case BoxReach::kStraddles: break;
    }
    const DrawVertices read = vertices();
    if (DrawOutsideViewVolume(transform_, read, record.bounds)) return DrawReach::kRejected;
    return DrawInsideViewVolume(transform_, read, record.bounds) ? DrawReach::kNothingToClip : DrawReach::kMayClip;
}

}  // namespace platform::d3d9
