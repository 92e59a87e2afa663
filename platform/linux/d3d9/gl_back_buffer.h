// The device's back buffer: a colour and a depth-stencil renderbuffer on a framebuffer of its own,
// or, frame by frame, the host's framebuffer when it has one the frame can be drawn into directly.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "platform/linux/d3d9/gl_host.h"

namespace platform::d3d9 {

// What the back buffer's stencil holds. No draw writes stencil, so only clears change it: while
// every clear covered all of the device's own back buffer, it holds one value everywhere.
class StencilTracker {
public:
    void Reset(uint8_t value) {
        uniform_ = true;
        value_ = value;
    }
    void Cleared(uint8_t value, bool everywhere) {
        if (everywhere)
            Reset(value);
        else if (value != value_)
            uniform_ = false;
    }
    // The one value it holds everywhere, when it does.
    bool Uniform(uint8_t* value) const {
        *value = value_;
        return uniform_;
    }

private:
    bool uniform_ = true;
    uint8_t value_ = 0;
};

class BackBuffer {
public:
    // The renderbuffers and framebuffer (the context is current); false when GL cannot make them.
    bool Create(int width, int height);
    void Release();
    // Binds the framebuffer this frame draws into, chosen as the frame starts so the frame last
    // presented stays where ReadBack finds it.
    void Bind(GlHost& host);
    GLuint Target() const { return target_; }
    bool Own() const { return target_ == fbo_; }  // the device's own framebuffer, not the host's
    void Presented() { chosen_ = false; }
    // The frame's pixels, top row first, as opaque 0xAARRGGBB.
    void Read(std::vector<uint32_t>& argb);
    StencilTracker& Stencil() { return stencil_; }

private:
    int width_ = 0, height_ = 0;
    GLuint fbo_ = 0;
    GLuint color_ = 0;
    GLuint depth_ = 0;
    GLuint target_ = 0;  // what this frame draws into: fbo_, or the host's (FrameTarget)
    bool chosen_ = false;
    StencilTracker stencil_;
};

}  // namespace platform::d3d9
