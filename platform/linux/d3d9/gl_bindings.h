// What GL has bound, so the device and its draw paths skip redundant binding calls. Anything that
// binds behind it (text drawing, a host that lost its state) calls Invalidate.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

#include "platform/linux/d3d9_types.h"

namespace platform::d3d9 {

// Texture uploads use their own unit, away from the stages.
constexpr GLuint kUploadUnit = 31;

class GlBindings {
public:
    // The device's vertex array, made once the context is current.
    void Create() { glGenVertexArrays(1, &vao_); }
    void Release();
    GLuint VertexArray() const { return vao_; }

    // The target textures are uploaded as (the draw path's: 2D, or 2D arrays for pooled textures).
    void SetUploadTarget(GLenum target) { uploadTarget_ = target; }

    void UseVertexArray();
    void UseProgram(GLuint program);
    bool ProgramInUse(GLuint program) const { return program_ == program; }
    void ProgramChanged(GLuint program) { program_ = program; }  // someone else called glUseProgram
    void BindElements(GLuint buffer);                            // of the device's vertex array
    void BindArrayBuffer(GLuint buffer);
    void BindTextureUnit(GLuint unit, GLenum target, GLuint texture);
    void BindTextureForUpload(GLuint texture);
    // GL_COPY_WRITE_BUFFER touches neither the vertex array's element buffer nor the draw bindings.
    void BindBufferForUpload(GLuint buffer);

    // The vertex layout last set on the device's vertex array.
    struct Layout {
        GLuint buffer;
        UINT offset;
        UINT stride;
        DWORD fvf;
        bool operator==(const Layout&) const = default;
    };
    bool HasLayout(const Layout& layout) const { return layoutValid_ && layout_ == layout; }
    void LayoutSet(const Layout& layout) {
        layout_ = layout;
        layoutValid_ = true;
    }

    // A deleted object is bound nowhere any more.
    void TextureGone(GLuint texture);
    void BufferGone(GLuint buffer);
    void UploadUnitChanged() { unitTextures_[kUploadUnit] = ~0u; }
    void Invalidate();

private:
    GLuint vao_ = 0;
    GLenum uploadTarget_ = GL_TEXTURE_2D;
    GLuint program_ = ~0u;
    GLuint boundVao_ = ~0u;
    GLuint arrayBuffer_ = ~0u;
    GLuint copyBuffer_ = ~0u;
    GLuint elementBuffer_ = ~0u;
    GLuint activeUnit_ = ~0u;
    GLuint unitTextures_[32] = {};
    Layout layout_{};
    bool layoutValid_ = false;
};

}  // namespace platform::d3d9
