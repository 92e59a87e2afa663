// The fixed-function pipeline as GLSL: one generator, specialised per texture-stage setup so the
// fragment shader has no branches. A level frame uses one or two variants.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <map>
#include <string>

#include "platform/linux/d3d9/device_state.h"

namespace platform::d3d9 {

// Stages the generated shader evaluates; later stages are treated as disabled.
constexpr int kShaderStages = 4;

// Pooled textures: each stage owns kPoolSlots texture units, each holding one array texture; a
// draw names its slot and layer per stage in the draw table, indexed by gl_DrawIDARB.
constexpr int kPoolSlots = 7;
constexpr int kDrawTableSize = 1024;  // draws per batch
constexpr GLuint kUploadUnit = 31;    // texture uploads use their own unit, away from the stages

// How a shader finds its textures.
enum TexturePath : uint8_t {
    kPathPlain = 0,   // one texture per stage, bound per change
    kPathPooled = 1,  // array layers from the draw table, indexed by gl_DrawIDARB
    kPathMerged = 2,  // array layers from the draw table, indexed by a per-vertex draw attribute
};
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
        uint8_t hasTexture;   // a texture is bound (otherwise TEXTURE arguments pass the current colour)
    };
    std::array<Stage, kShaderStages> stages{};
    uint8_t pretransformed = 0;  // D3DFVF_XYZRHW
    uint8_t lighting = 0;
    uint8_t texCoordCount = 0;  // sets present in the vertex format
    uint8_t pooled = 0;         // a TexturePath; not plain: textures come from the draw table (hasTexture unused)

    bool operator<(const ShaderKey& other) const;
};

struct ShaderProgram {
    GLuint program = 0;
    GLint worldViewProjection = -1;
    GLint textureFactor = -1;
    GLint viewportSize = -1;
    GLint litColor = -1;
    uint64_t matrixSerial = 0;  // what was last uploaded, to skip repeats
    uint64_t constantsSerial = 0;
    bool justBuilt = false;  // building left this program in use: the binding cache must know
};

// The key of the current state.
ShaderKey MakeShaderKey(const DeviceState& state, DWORD fvf, unsigned boundTextureMask, TexturePath path);

class ShaderCache {
public:
    ~ShaderCache();
    // The program for a key, compiled on first use; null if it fails to build.
    ShaderProgram* Get(const ShaderKey& key);
    // The same vertex shader with a fragment shader that writes nothing: the key's program draws
    // the very depths this one writes, without shading a pixel.
    ShaderProgram* GetDepthOnly(const ShaderKey& key);
    void Release();

private:
    ShaderProgram* Find(std::map<ShaderKey, ShaderProgram>& programs, const ShaderKey& key, bool depthOnly);
    std::map<ShaderKey, ShaderProgram> programs_;
    std::map<ShaderKey, ShaderProgram> depthPrograms_;
};

// Compiles and links a vertex + fragment pair with the attribute locations above; 0 on failure.
GLuint BuildProgram(const std::string& vertexSource, const std::string& fragmentSource);

}  // namespace platform::d3d9
