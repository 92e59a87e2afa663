// How far the device lets the GL fall behind: frames presented (or parts of a frame flushed early)
// and not yet finished by the GL, a ring of fences (gl_frame_latency.cpp says why).
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstddef>

namespace platform::d3d9 {

class FrameLatency {
public:
    // A frame was presented: waits while more than kFramesInFlight are unfinished.
    void FramePresented();
    // Flushes what was drawn so far, so the rasteriser starts on it while the device goes on, when
    // the GL has finished all it was given before; false (nothing flushed) while it has not.
    bool FlushWhenCaughtUp();
    // Drops every fence (the context is current).
    void Forget();

private:
    // Direct3D 9 queues up to three frames; two keep the GL busy while the next is recorded.
    static constexpr size_t kFramesInFlight = 2;
    std::array<GLsync, kFramesInFlight + 1> frames_{};  // a ring, oldest at oldest_
    size_t oldest_ = 0;
    size_t queued_ = 0;
};

}  // namespace platform::d3d9
