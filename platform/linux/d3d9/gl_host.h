// Where a GL device's context lives: an EGL context without a window, a GLX context on the
// window's native X window, or a GtkGLArea.
#pragma once

#include <epoxy/gl.h>

#include <functional>

namespace platform::d3d9 {

class GlHost {
public:
    virtual ~GlHost() = default;
    // Makes the context current on this thread; cheap when it already is. False if it cannot be.
    virtual bool MakeCurrent() = 0;
    // The framebuffer the coming frame is drawn into: the device's own back buffer (width x height),
    // unless the host has one of exactly that size that Present shows without a copy (the window's).
    virtual GLuint FrameTarget(GLuint backBuffer, int width, int height) {
        (void)width, (void)height;
        return backBuffer;
    }
    // The frame in fbo (width x height) is complete: show it. Never waits for the display.
    virtual void Present(GLuint fbo, int width, int height) = 0;
    // Called when someone else's GL calls have changed the context's state (the window's own
    // drawing); the device forgets what it cached.
    virtual void SetStateLostHandler(std::function<void()> handler) { (void)handler; }
};

}  // namespace platform::d3d9
