// The translation of fixed-function state to GL, in one table. Each rule names the states it reads
// and what they become: fields of the generated shader's key (and the code the key selects), GL
// state, or uniforms of the program. A setter marks the parts of the translation its state feeds
// (PartsOf...); at the next draw the device applies the marked parts through the table. Adding a
// state is one rule in gl_state_table.cpp and its translation there.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/linux/d3d9/device_state.h"
#include "platform/linux/d3d9/gl_shader.h"

namespace platform::d3d9 {

// The parts of the translation; each is applied again at a draw once one of its inputs changed.
enum StatePart : uint32_t {
    kDirtyProgram = 1u << 0,  // the shader key: stages, which have textures, vertex format, lighting, alpha test
    kDirtyMatrix = 1u << 1,   // world, view, projection
    kDirtyRaster = 1u << 2,   // GL state: depth, cull, fill, blend, depth bias
    kDirtyViewport = 1u << 3,
    kDirtyTextures = 1u << 4,
    kDirtySamplers = 1u << 5,
    kDirtyLayout = 1u << 6,  // stream source or vertex format
    kDirtyIndices = 1u << 7,
    kDirtyConstants = 1u << 8,  // the rules' uniforms, the viewport size
    kDirtyAll = 0x1FF,
};

// What a key is made from besides the state as received.
struct KeyInputs {
    const DeviceState& state;
    DWORD fvf;
    unsigned boundTextures;  // stages with a texture, for a path that keys on it; else 0
};

// What a change marks, by where the state lives.
uint32_t PartsOfRenderState(D3DRENDERSTATETYPE state);
uint32_t PartsOfStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type);
uint32_t PartsOfTransform(int slot);

// The key of the state.
ShaderKey MakeShaderKey(const KeyInputs& inputs);

// What the rules add to the generated shaders (alpha test, texture transforms).
const ShaderContributor& StateShaderParts();

// The rule uniforms by slot, as ShaderCache resolves them.
std::array<const char*, kRuleUniforms> RuleUniformNames();

// Sets every rule uniform of the program in use.
void SetRuleUniforms(const DeviceState& state, const ShaderProgram& program);

// Sets the GL state of every rule one of whose render states differs from `applied` (all of them
// after a fill with 0xFFFFFFFF), and records them as applied.
void ApplyGlRules(const DeviceState& state, std::array<DWORD, kRenderStateCount>& applied);

// The sampler objects of the stages, from their sampler states (`applied` as above).
void ApplySamplerRules(const DeviceState& state, const GLuint* samplers,
                       std::array<std::array<DWORD, kSamplerStateCount>, kShaderStages>& applied);

// Helpers the device shares with the rules.
void ColorToFloats(D3DCOLOR c, float out[4]);
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out);

}  // namespace platform::d3d9
