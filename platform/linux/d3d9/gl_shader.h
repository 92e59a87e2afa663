// The fixed-function pipeline as GLSL: one generator, specialised per texture-stage setup so the
// fragment shader has no branches. A level frame uses one or two variants.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/d3d9/device_state.h"

namespace platform::d3d9 {

// Stages the generated shader evaluates; later stages are treated as disabled.
constexpr int kShaderStages = 4;

// Pooled textures: each stage owns kPoolSlots texture units, each holding one array texture; a
// draw names its slot and layer per stage in the draw table, indexed by gl_DrawIDARB.
constexpr int kPoolSlots = 7;
constexpr int kDrawTableSize = 1024;  // draws per batch

inline GLuint PoolUnit(int stage, int slot) { return static_cast<GLuint>(stage * kPoolSlots + slot); }

// Direct3D 9 puts pixel centres at integer screen coordinates, GL at +0.5, so positions move half a
// pixel right and down. Down a little less: GL's lower-left origin breaks ties on horizontal edges
// the other way round from Direct3D (llvmpipe includes a pixel centre on an edge below the shape,
// not above it); one subpixel step (1/256, llvmpipe's precision) moves those ties to Direct3D's side.
constexpr float kPixelShiftX = 0.5f;
constexpr float kPixelShiftY = 0.5f - 1.0f / 256.0f;

// Attribute locations shared by the vertex layout and the generated vertex shader.
enum AttributeLocation { kAttrPosition = 0, kAttrDiffuse = 1, kAttrTexCoord0 = 3, kAttrDraw = 11 };

struct ShaderKey {
    struct Stage {
        uint8_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
        uint8_t texCoordSet;  // which vertex coordinate set feeds this stage
        uint8_t hasTexture;   // a texture is bound (for a path that keys on it)
        uint8_t transform;    // D3DTSS_TEXTURETRANSFORMFLAGS: count, and kTransformProjected
        uint8_t coordinates;  // components of the set in the vertex (1 to 4), for a stage that transforms
    };
    std::array<Stage, kShaderStages> stages{};
    uint8_t pretransformed = 0;  // D3DFVF_XYZRHW
    uint8_t lighting = 0;
    uint8_t texCoordCount = 0;  // sets present in the vertex format
    uint8_t alphaFunc = 0;      // the alpha test's D3DCMPFUNC, 0 when off

    bool operator<(const ShaderKey& other) const;
};
constexpr uint8_t kTransformProjected = 0x80;  // D3DTTFF_PROJECTED as the key holds it

// A program's uniforms beyond the position transform, each set by a rule of the state table
// (gl_state_table.h) under the name it gives; at most this many.
constexpr int kRuleUniforms = 8;

struct ShaderProgram {
    GLuint program = 0;
    GLint worldViewProjection = -1;
    GLint viewportSize = -1;
    std::array<GLint, kRuleUniforms> ruleUniforms{};  // by the rule's uniform slot; -1 when absent
    uint64_t matrixSerial = 0;                        // what was last uploaded, to skip repeats
    uint64_t constantsSerial = 0;
    bool justBuilt = false;  // building left this program in use: the binding cache must know
};

// What the parts that know more than the fixed-function stages add to a generated shader: the
// draw path (how a stage finds its texture) and the rules of the state table (alpha test, texture
// transforms). The generator fills in which stages sample before asking.
struct ShaderParts {
    std::array<bool, kShaderStages> samples{};           // the stage reads its texture
    std::string vertexDeclarations;                      // extensions first
    std::string vertexMain;                              // after the position and colour
    std::array<std::string, kShaderStages> coordinates;  // a stage's coordinates, a vec4 (a rule may rewrite it)
    std::string fragmentDeclarations;                    // extensions first
    // Per stage: the texel (a vec4 expression), and whether the stage has a texture: "true",
    // "false" or a condition the shader tests.
    std::array<std::string, kShaderStages> texel;
    std::array<std::string, kShaderStages> present;
    std::string fragmentEnd;  // after `current` holds the stages' result
};

// What adds to the generated shaders, and sets up a program once linked.
class ShaderContributor {
public:
    virtual ~ShaderContributor() = default;
    virtual void AddToShader(const ShaderKey& key, ShaderParts& parts) const = 0;
    // The program is in use, just linked.
    virtual void ProgramBuilt(const ShaderKey& key, GLuint program) const {
        (void)key;
        (void)program;
    }
};

class ShaderCache {
public:
    // The path's part comes first (it declares extensions), then the others in order; uniforms
    // names the rule uniforms by slot (null where none).
    ShaderCache(std::vector<const ShaderContributor*> contributors, std::array<const char*, kRuleUniforms> uniforms)
        : contributors_(std::move(contributors)), uniforms_(uniforms) {}
    ~ShaderCache();
    // The program for a key, compiled on first use; null if it fails to build.
    ShaderProgram* Get(const ShaderKey& key);
    // The same vertex shader with a fragment shader that writes nothing: the key's program draws
    // the very depths this one writes, without shading a pixel.
    ShaderProgram* GetDepthOnly(const ShaderKey& key);
    void Release();

private:
    ShaderProgram* Find(std::map<ShaderKey, ShaderProgram>& programs, const ShaderKey& key, bool depthOnly);
    std::vector<const ShaderContributor*> contributors_;
    std::array<const char*, kRuleUniforms> uniforms_;
    std::map<ShaderKey, ShaderProgram> programs_;
    std::map<ShaderKey, ShaderProgram> depthPrograms_;
};

// Compiles and links a vertex + fragment pair with the attribute locations above; 0 on failure.
GLuint BuildProgram(const std::string& vertexSource, const std::string& fragmentSource);

}  // namespace platform::d3d9
