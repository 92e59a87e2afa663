// The draws that cannot reach a pixel under the current view, skipped before they reach the GL
// (clip_reject.h). Each draw's box is found once and kept with its judgement under the view it
// was judged in.
#pragma once

#include <cstdint>

#include "platform/linux/d3d9/clip_reject.h"
#include "platform/linux/d3d9/device_state.h"
#include "platform/linux/d3d9/gl_draw_path.h"
#include "platform/linux/d3d9/gl_resources.h"

namespace platform::d3d9 {

class DrawRejection {
public:
    // Whether draws are judged at all (the plain path draws all it is given).
    void Enable(bool on) { enabled_ = on; }
    // World, view, projection or viewport changed.
    void ViewChanged() { valid_ = false; }
    // What the vertex shader does to a position (world, view, projection and the pixel-centre move).
    const ClipTransform& Transform(const DeviceState& state);
    // False when the draw (of positions of three floats, from the stream after offset, with this
    // stride) lies wholly beyond a plane of the view volume; else sets its mayClip.
    bool CanReachPixels(const DeviceState& state, IndexedDraw& draw, const GlBufferData& stream, UINT offset,
                        UINT stride, const GlBufferData& indices);

private:
    template <typename Vertices>
    DrawReach Judge(DrawRecord& record, const Vertices& vertices);

    bool enabled_ = false;
    ClipTransform transform_{};
    bool valid_ = false;
    ClipPlanes planes_{};      // the same, for the test of a draw's box
    uint64_t viewSerial_ = 0;  // counts the clip transforms made: what a draw's record was judged under
    DrawBoundsCache bounds_;
};

}  // namespace platform::d3d9
