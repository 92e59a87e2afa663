/*
 * Brings the GL up to date with the Direct3D state before a draw, skipping what it already holds.
 * Apply first settles the shader program, because the uniforms that follow go to the program in
 * use, then takes the matrix, constants, raster, viewport and sampler parts. Uniforms live in each
 * program, so serial numbers tell which programs hold old values; GL state is compared with a copy
 * of what was last applied. DrawDepthOnly reuses the key and matrix that Apply left behind.
 */
#include "platform/linux/d3d9/gl_state_translation.h"

#include <cstring>

namespace platform::d3d9 {

void StateTranslation::CreateShaders(const ShaderContributor& path) {
    shaders_ = std::make_unique<ShaderCache>(std::vector<const ShaderContributor*>{&path, &StateShaderParts()},
                                             RuleUniformNames());
}

void StateTranslation::Release() {
    if (shaders_) shaders_->Release();
    // The names are generated together, so the first one stands for the whole array.
    if (samplers_[0]) glDeleteSamplers(kShaderStages, samplers_);
    samplers_[0] = 0;
}

void StateTranslation::Invalidate() {
    appliedRender_.fill(0xFFFFFFFFu);
    for (auto& sampler : appliedSampler_)
        sampler.fill(0xFFFFFFFFu);
    viewportValid_ = false;
    program_ = nullptr;
}

bool StateTranslation::ApplyProgram(const KeyInputs& inputs) {
    const ShaderKey key = MakeShaderKey(inputs);
    // The key is compared byte by byte. After a failed lookup program_ is null, so the same key is
    // looked up again rather than taken as current.
    if (program_ && std::memcmp(&key, &key_, sizeof key) == 0) return true;
    key_ = key;
    program_ = shaders_->Get(key);
    return program_ != nullptr;
}

void StateTranslation::ApplyViewport(const D3DVIEWPORT9& v, UINT backBufferHeight) {
    if (viewportValid_ && std::memcmp(&v, &appliedViewport_, sizeof v) == 0) return;
    // Direct3D counts Y from the top, GL from the bottom.
    const GLint y = static_cast<GLint>(backBufferHeight) - static_cast<GLint>(v.Y + v.Height);
    // With a back buffer 600 high, Y = 100 and Height = 200 give a GL y of 600 - 300 = 300.
    glViewport(static_cast<GLint>(v.X), y, static_cast<GLsizei>(v.Width), static_cast<GLsizei>(v.Height));
    glDepthRange(v.MinZ, v.MaxZ);
    appliedViewport_ = v;
    viewportValid_ = true;
}

bool StateTranslation::Apply(const KeyInputs& inputs, uint32_t* dirty, GlBindings& bindings, UINT backBufferHeight) {
    const DeviceState& state = inputs.state;
    if (*dirty & kDirtyProgram) {
        // Failing here leaves the dirty bits set, so a later draw tries again with nothing lost.
        if (!ApplyProgram(inputs)) return false;
        *dirty &= ~kDirtyProgram;
    }
    if (!program_) return false;
    if (!bindings.ProgramInUse(program_->program) || program_->justBuilt) {
        glUseProgram(program_->program);
        bindings.ProgramChanged(program_->program);
        program_->justBuilt = false;
    }
    if (*dirty & kDirtyMatrix) {
        D3DMATRIX m;
        Multiply(state.transforms[kSlotWorld], state.transforms[kSlotView], m);
        Multiply(m, state.transforms[kSlotProjection], m);
        std::memcpy(worldViewProjection_, &m, sizeof worldViewProjection_);
        // A new serial makes each program's copy stale at once; a program gets the new matrix only
        // when it is next drawn with.
        ++matrixSerial_;
        *dirty &= ~kDirtyMatrix;
    }
    if (program_->matrixSerial != matrixSerial_) {
        // Row-major rows read as GL columns: the shader's M * v is Direct3D's v * M.
        glUniformMatrix4fv(program_->worldViewProjection, 1, GL_FALSE, worldViewProjection_);
        program_->matrixSerial = matrixSerial_;
    }
    if (*dirty & kDirtyConstants) {
        ++constantsSerial_;
        *dirty &= ~kDirtyConstants;
    }
    if (program_->constantsSerial != constantsSerial_) {
        SetRuleUniforms(state, *program_);
        const D3DVIEWPORT9& v = state.viewport;
        glUniform4f(program_->viewportSize, static_cast<float>(v.X), static_cast<float>(v.Y),
                    static_cast<float>(v.Width), static_cast<float>(v.Height));
        program_->constantsSerial = constantsSerial_;
    }
    if (*dirty & kDirtyRaster) {
        ApplyGlRules(state, appliedRender_);
        *dirty &= ~kDirtyRaster;
    }
    if (*dirty & kDirtyViewport) {
        ApplyViewport(state.viewport, backBufferHeight);
        *dirty &= ~kDirtyViewport;
    }
    if (*dirty & kDirtySamplers) {
        ApplySamplerRules(state, samplers_, appliedSampler_);
        *dirty &= ~kDirtySamplers;
    }
    return true;
}

bool StateTranslation::DrawDepthOnly(const DeviceState& state, GlBindings& bindings, GLuint lowest, GLuint highest,
                                     GLsizei count) {
    if (!program_) return false;
    ShaderProgram* depth = shaders_->GetDepthOnly(key_);
    if (!depth) return false;
    // The uniforms are sent on each call, without the serials. The matrix is the one from the last
    // Apply, which therefore has to come first.
    glUseProgram(depth->program);
    glUniformMatrix4fv(depth->worldViewProjection, 1, GL_FALSE, worldViewProjection_);
    const D3DVIEWPORT9& v = state.viewport;
    glUniform4f(depth->viewportSize, static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Width),
                static_cast<float>(v.Height));
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDrawRangeElements(GL_TRIANGLES, lowest, highest, count, GL_UNSIGNED_INT, nullptr);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The colour program goes back in use and bindings is told, so the next Apply can trust
    // ProgramInUse.
    glUseProgram(program_->program);
    bindings.ProgramChanged(program_->program);
    return true;
}

}  // namespace platform::d3d9
