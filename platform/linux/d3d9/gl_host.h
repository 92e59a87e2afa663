// Where a GL device's context lives: an EGL context without a window, or a GtkGLArea.
#pragma once

#include <epoxy/gl.h>

namespace platform::d3d9 {

class GlHost {
public:
    virtual ~GlHost() = default;
    // Makes the context current on this thread; cheap when it already is. False if it cannot be.
    virtual bool MakeCurrent() = 0;
    // The frame in fbo (width x height) is complete: show it. Never waits for the display.
    virtual void Present(GLuint fbo, int width, int height) = 0;
};

}  // namespace platform::d3d9
