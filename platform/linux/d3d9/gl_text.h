// Text: glyph quads blended over the back buffer from coverage atlases, outside the Direct3D
// pipeline. Its own program, vertex array, buffer and sampler; an atlas texture per font.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/linux/device_extensions.h"

namespace platform::d3d9 {

class TextRenderer {
public:
    // Makes the GL objects (the context is current); false when the program does not build.
    bool Create();
    void Release();
    // Draws the list's quads into the bound framebuffer of width x height, clipped to the list's
    // clip already cut to it (left, top, right, bottom). Leaves the GL's bindings and its state
    // changed: the caller forgets what it knew.
    void Draw(const TextDrawList& list, LONG width, LONG height, const RECT& clip);
    // The atlas of a font that is going away (the context is current).
    void Forget(const void* atlasKey);

private:
    struct Atlas {
        GLuint texture = 0;
        int width = 0;
        int height = 0;
        uint64_t version = 0;
    };
    std::map<const void*, Atlas> atlases_;
    GLuint program_ = 0;
    GLint colorLocation_ = -1;
    GLint targetLocation_ = -1;
    GLint atlasSizeLocation_ = -1;
    GLuint vao_ = 0;
    GLuint buffer_ = 0;
    GLuint sampler_ = 0;
    std::vector<float> vertices_;
};

}  // namespace platform::d3d9
