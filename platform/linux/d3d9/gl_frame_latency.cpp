// How far the device lets the GL fall behind: at most two presented frames (or parts of a frame
// flushed early) not yet drawn.
//
// Mesa's software rasteriser (llvmpipe) records each batch of work as a scene: the per-tile
// command lists, copies of the vertices and states, and a reference on every texture and buffer
// the draws read. A finished scene keeps all of that until its slot is taken again, and new work
// always takes the lowest free slot. A device that runs ahead of the rasteriser makes it add slots
// (up to 64), and the ones beyond what a frame needs then stay finished but full, holding textures
// a replaced level deleted long ago, until the context goes: once all 64 exist only the first is
// ever reused. Waiting for the frame before last keeps the rasteriser busy and its slots few.
#include "platform/linux/d3d9/gl_frame_latency.h"

namespace platform::d3d9 {

namespace {

void WaitForSync(GLsync sync) {
    // Bounded: a context that stops answering costs at most ten seconds, never a hang.
    for (int i = 0; i < 100; ++i)
        if (glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 100'000'000) != GL_TIMEOUT_EXPIRED) return;
}

}  // namespace

void FrameLatency::FramePresented() {
    GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!sync) return;
    frames_[(oldest_ + queued_++) % frames_.size()] = sync;
    while (queued_ > kFramesInFlight) {
        WaitForSync(frames_[oldest_]);
        glDeleteSync(frames_[oldest_]);
        oldest_ = (oldest_ + 1) % frames_.size();
        --queued_;
    }
}

// A part of a frame flushed early is a scene of its own, and counts as a frame in flight. It is
// only flushed once the GL has finished all it had (it finishes in order: the newest fence tells),
// so no more scenes are ever in flight, nor slots filled, than without it.
bool FrameLatency::FlushWhenCaughtUp() {
    if (queued_ > 0) {
        GLsync newest = frames_[(oldest_ + queued_ - 1) % frames_.size()];
        if (glClientWaitSync(newest, 0, 0) == GL_TIMEOUT_EXPIRED) return false;
        Forget();
    }
    GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!sync) return false;
    frames_[oldest_] = sync;
    queued_ = 1;
    glFlush();
    return true;
}

void FrameLatency::Forget() {
    for (; queued_ > 0; --queued_, oldest_ = (oldest_ + 1) % frames_.size())
        glDeleteSync(frames_[oldest_]);
}

}  // namespace platform::d3d9
