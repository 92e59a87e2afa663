/*
 * Remembers the program, vertex array, buffers and textures last given to GL, so that binding what
 * is already bound costs one comparison. Each bind compares, calls GL and then records, and the
 * record holds only while other code that binds directly reports it here. ~0u marks a binding as
 * unknown, which makes the next bind reach GL.
 */
#include "platform/linux/d3d9/gl_bindings.h"

#include <algorithm>
#include <iterator>

namespace platform::d3d9 {

void GlBindings::Release() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
    vao_ = 0;
}

void GlBindings::UseVertexArray() {
    if (boundVao_ == vao_) return;
    glBindVertexArray(vao_);
    boundVao_ = vao_;
}

void GlBindings::UseProgram(GLuint program) {
    if (program_ == program) return;
    glUseProgram(program);
    program_ = program;
}

void GlBindings::BindElements(GLuint buffer) {
    if (elementBuffer_ == buffer) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    elementBuffer_ = buffer;
}

void GlBindings::BindArrayBuffer(GLuint buffer) {
    if (arrayBuffer_ == buffer) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    arrayBuffer_ = buffer;
}

void GlBindings::BindTextureUnit(GLuint unit, GLenum target, GLuint texture) {
    if (unitTextures_[unit] == texture) return;
    if (activeUnit_ != unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        activeUnit_ = unit;
    }
    glBindTexture(target, texture);
    unitTextures_[unit] = texture;
}

// Uploads go to the active unit's texture: the unit is made active even when it holds the texture.
void GlBindings::BindTextureForUpload(GLuint texture) {
    if (activeUnit_ != kUploadUnit) {
        glActiveTexture(GL_TEXTURE0 + kUploadUnit);
        activeUnit_ = kUploadUnit;
    }
    BindTextureUnit(kUploadUnit, uploadTarget_, texture);
}

void GlBindings::BindBufferForUpload(GLuint buffer) {
    if (copyBuffer_ == buffer) return;
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    copyBuffer_ = buffer;
}

// GL may hand a deleted name out again; an entry left in place would make the new texture's first
// bind look redundant and skip it.
void GlBindings::TextureGone(GLuint texture) {
    for (auto& name : unitTextures_)
        if (name == texture) name = ~0u;
}

// The layout is dropped whichever buffer went, because the vertex array's attributes may point
// into it; LayoutSet makes it valid again.
void GlBindings::BufferGone(GLuint buffer) {
    if (arrayBuffer_ == buffer) arrayBuffer_ = ~0u;
    if (copyBuffer_ == buffer) copyBuffer_ = ~0u;
    if (elementBuffer_ == buffer) elementBuffer_ = ~0u;
    layoutValid_ = false;
}

void GlBindings::Invalidate() {
    program_ = boundVao_ = arrayBuffer_ = copyBuffer_ = elementBuffer_ = activeUnit_ = ~0u;
    std::fill(std::begin(unitTextures_), std::end(unitTextures_), ~0u);
    layoutValid_ = false;
}

}  // namespace platform::d3d9
