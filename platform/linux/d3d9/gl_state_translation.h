// What the state table's translation last gave the GL: the program of the current shader key, the
// uniforms uploaded to it, the render and sampler states and the viewport applied. The device
// marks parts changed (StatePart); Apply brings the GL up to date with them before a draw.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/linux/d3d9/device_state.h"
#include "platform/linux/d3d9/gl_bindings.h"
#include "platform/linux/d3d9/gl_shader.h"
#include "platform/linux/d3d9/gl_state_table.h"

namespace platform::d3d9 {

class StateTranslation {
public:
    // The stage samplers, made before the draw path binds them to its units.
    void CreateSamplers() { glGenSamplers(kShaderStages, samplers_); }
    const GLuint* Samplers() const { return samplers_; }
    // The shader cache, with what the path and the rules add to its shaders.
    void CreateShaders(const ShaderContributor& path);
    void Release();
    // The GL's state is unknown: everything is applied again.
    void Invalidate();
    // Something else set the depth mask (a clear).
    void DepthMaskChanged() { appliedRender_[D3DRS_ZWRITEENABLE] = 0xFFFFFFFFu; }

    // Applies the parts marked in *dirty but the textures and the vertex layout, and clears their
    // bits; false when there is no program for the state (the draw is dropped).
    bool Apply(const KeyInputs& inputs, uint32_t* dirty, GlBindings& bindings, UINT backBufferHeight);
    const ShaderKey& Key() const { return key_; }
    // Draws the bound element buffer's triangles with the current program's depth-only twin and
    // colour writes off; false when there is none.
    bool DrawDepthOnly(const DeviceState& state, GlBindings& bindings, GLuint lowest, GLuint highest, GLsizei count);

private:
    bool ApplyProgram(const KeyInputs& inputs);
    void ApplyViewport(const D3DVIEWPORT9& v, UINT backBufferHeight);

    GLuint samplers_[kShaderStages] = {};
    std::unique_ptr<ShaderCache> shaders_;
    ShaderKey key_{};
    ShaderProgram* program_ = nullptr;
    uint64_t matrixSerial_ = 1;
    uint64_t constantsSerial_ = 1;
    float worldViewProjection_[16] = {};
    std::array<DWORD, kRenderStateCount> appliedRender_{};
    std::array<std::array<DWORD, kSamplerStateCount>, kShaderStages> appliedSampler_{};
    D3DVIEWPORT9 appliedViewport_{};
    bool viewportValid_ = false;
};

}  // namespace platform::d3d9
