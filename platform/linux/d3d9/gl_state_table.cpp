// The state table: every fixed-function state the device emulates, what a change of it marks, and
// its translation. States not named here are kept as received and not emulated.
#include "platform/linux/d3d9/gl_state_table.h"

#include <cstring>
#include <string>

namespace platform::d3d9 {

namespace {

enum class From : uint8_t { kRender, kStage, kTransform };
// The meaning of index depends on from, and Index uses it unchecked as a subscript of the matching
// array, so it must lie within that array.
struct Input {
    From from;
    int index;  // the render state, the stage state type, or the transform slot
};

// The slots of the rule uniforms.
enum UniformSlot { kUniformTextureFactor, kUniformLitColor, kUniformAlphaReference, kUniformTextureMatrices };

// One row of the table. A row with a gl translation may have render states alone as inputs,
// because ApplyGlRules looks its indices up in renderStates without checking from. A row with a
// uniformSlot needs both uniform and setUniform, because SetRuleUniforms calls the setter without
// a null test.
struct StateRule {
    const char* name;
    std::vector<Input> inputs;
    uint32_t parts;  // what a change of an input marks
    // The translations, null where the rule has none of a kind. Key rules run in table order.
    void (*key)(const KeyInputs& inputs, ShaderKey& key) = nullptr;
    void (*shader)(const ShaderKey& key, ShaderParts& parts) = nullptr;  // the code the key selects
    void (*gl)(const DeviceState& state) = nullptr;                      // GL state
    // Subscript into ShaderProgram::ruleUniforms, so below kRuleUniforms, and different for each
    // row that has one: RuleUniformNames would keep the later of two names in one slot.
    int uniformSlot = -1;
    const char* uniform = nullptr;
    void (*setUniform)(const DeviceState& state, GLint location) = nullptr;
};

GLenum CompareFunc(DWORD func) {
    switch (func) {
        case D3DCMP_NEVER: return GL_NEVER;
        case D3DCMP_LESS: return GL_LESS;
        case D3DCMP_EQUAL: return GL_EQUAL;
        case D3DCMP_GREATER: return GL_GREATER;
        case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
        case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
        case D3DCMP_ALWAYS: return GL_ALWAYS;
        default: return GL_LEQUAL;
    }
}

// The back buffer is X8R8G8B8: its alpha reads as 1 (so D3DBLEND_SRCALPHASAT's min(As, 1 - Ad) is 0).
GLenum BlendFactor(DWORD blend) {
    // Destination alpha counts as 1, so DESTALPHA is a constant one and INVDESTALPHA a constant
    // zero, whatever GL keeps in its own alpha channel. D3DBLEND_ONE falls to the default.
    switch (blend) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA:
        case D3DBLEND_BOTHSRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA:
        case D3DBLEND_BOTHINVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_ONE;
        case D3DBLEND_INVDESTALPHA: return GL_ZERO;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return GL_ZERO;
        case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ONE;
    }
}

GLint AddressMode(DWORD address) {
    switch (address) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        default: return GL_REPEAT;
    }
}

GLint MinFilter(DWORD min, DWORD mip) {
    // Anisotropic filtering has a higher value than linear, so it is treated as linear.
    const bool linear = min >= D3DTEXF_LINEAR;
    // Without mipmapping GL reads the base level alone. Otherwise one GL enum holds both choices:
    // min LINEAR with mip POINT gives GL_LINEAR_MIPMAP_NEAREST.
    if (mip == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Copying the bytes avoids a conversion by value: 0x3F800000 comes out as 1.0, not as
// 1065353216.0.
float FloatOf(DWORD bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);  // a float in a DWORD
    return value;
}

// Components of each coordinate set of a vertex format.
int CoordinateSize(DWORD fvf, int set) {
    // Two bits a set from bit 16 up, with code 0 meaning two components. Code 1 for set 1 sits in
    // bits 18 and 19 and gives kSizes[1] = 3.
    static const int kSizes[4] = {2, 3, 4, 1};
    return kSizes[(fvf >> (16 + 2 * set)) & 3];
}

// ---- translations ----

void StagesKey(const KeyInputs& in, ShaderKey& key) {
    for (int i = 0; i < kShaderStages; ++i) {
        const auto& ss = in.state.stageStates[i];
        // The stages from here on stay zero. Leftover state behind a disabled stage therefore
        // makes no new shader variant, and a colorOp of 0 marks the end of the chain for the rules
        // and the generator.
        if (ss[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        ShaderKey::Stage& st = key.stages[i];
        st.colorOp = static_cast<uint8_t>(ss[D3DTSS_COLOROP]);
        st.colorArg1 = static_cast<uint8_t>(ss[D3DTSS_COLORARG1]);
        st.colorArg2 = static_cast<uint8_t>(ss[D3DTSS_COLORARG2]);
        st.alphaOp = static_cast<uint8_t>(ss[D3DTSS_ALPHAOP]);
        st.alphaArg1 = static_cast<uint8_t>(ss[D3DTSS_ALPHAARG1]);
        st.alphaArg2 = static_cast<uint8_t>(ss[D3DTSS_ALPHAARG2]);
        // The upper bits of this state hold coordinate generation flags, so the mask keeps the set
        // number, 0 to 7.
        st.texCoordSet = static_cast<uint8_t>(ss[D3DTSS_TEXCOORDINDEX] & 7);
        st.hasTexture = (in.boundTextures >> i) & 1;
    }
    // These bits hold the position type as a code, not as separate flags: XYZB1, 0x006, contains
    // the 0x004 of XYZRHW, so the whole field is compared.
    key.pretransformed = (in.fvf & 0x00E) == D3DFVF_XYZRHW;
    key.texCoordCount = static_cast<uint8_t>((in.fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The field can hold up to 15, while the sets have attribute locations 3 to 10, which is room
    // for eight.
    if (key.texCoordCount > 8) key.texCoordCount = 8;
}

void LightingKey(const KeyInputs& in, ShaderKey& key) {
    // Reads pretransformed, so it has to run after StagesKey. Pretransformed vertices bring a
    // finished colour and skip lighting.
    key.lighting = !key.pretransformed && in.state.renderStates[D3DRS_LIGHTING];
}

void AlphaTestKey(const KeyInputs& in, ShaderKey& key) {
    const DWORD func = in.state.renderStates[D3DRS_ALPHAFUNC];
    // ALWAYS is folded into 0, the same as a test switched off, so both share one shader and
    // neither pays for a discard.
    const bool on = in.state.renderStates[D3DRS_ALPHATESTENABLE] && func >= D3DCMP_NEVER && func < D3DCMP_ALWAYS;
    key.alphaFunc = on ? static_cast<uint8_t>(func) : 0;
}

// Direct3D compares the pixel's alpha as a byte with D3DRS_ALPHAREF.
void AlphaTestShader(const ShaderKey& key, ShaderParts& parts) {
    if (!key.alphaFunc) return;
    // Subscripted by the D3DCMPFUNC value, from 1 for NEVER to 7 for GREATEREQUAL; AlphaTestKey
    // keeps the key within 0 to 7.
    static const char* const kCompare[] = {"", "false", "<", "==", "<=", ">", "!=", ">="};
    parts.fragmentDeclarations += "uniform float uAlphaReference;\n";
    const std::string compare = kCompare[key.alphaFunc];
    // Adding 0.5 before floor rounds to the nearest byte: alpha 0.5 becomes floor(127.5 + 0.5) =
    // 128, which passes >= against a reference of 128. The comparison states when the pixel stays,
    // hence the negation before discard.
    parts.fragmentEnd += compare == "false" ? "  discard;\n"
                                            : "  if (!(floor(clamp(current.a, 0.0, 1.0) * 255.0 + 0.5) " + compare +
                                                  " uAlphaReference)) discard;\n";
}

void TransformsKey(const KeyInputs& in, ShaderKey& key) {
    for (int i = 0; i < kShaderStages; ++i) {
        ShaderKey::Stage& st = key.stages[i];
        if (st.colorOp == 0) break;
        const DWORD flags = in.state.stageStates[i][D3DTSS_TEXTURETRANSFORMFLAGS];
        const DWORD count = flags & 0xFF;
        // A count of 0 means no transform. The stage keeps transform 0 and the loop goes on,
        // because a later stage may still have one.
        if (count < D3DTTFF_COUNT1 || count > D3DTTFF_COUNT4) continue;
        // D3DTTFF_PROJECTED is 256 and does not fit in a byte, so the key uses bit 7: three
        // components projected become 3 | 0x80 = 0x83.
        st.transform = static_cast<uint8_t>(count | ((flags & D3DTTFF_PROJECTED) ? kTransformProjected : 0));
        // 0 stands for a set the vertices lack; TransformsShader then starts from (0, 0, 1, 0).
        st.coordinates = st.texCoordSet < key.texCoordCount ? CoordinateSize(in.fvf, st.texCoordSet) : 0;
    }
}

// The stage's coordinates times its texture transform. Direct3D fills a vector of fewer than four
// with a 1 after the last component (u, v become u, v, 1, 0), so a 2D transform's third row is its
// translation; a projected transform divides by its last counted component.
void TransformsShader(const ShaderKey& key, ShaderParts& parts) {
    bool declared = false;
    for (int i = 0; i < kShaderStages; ++i) {
        const ShaderKey::Stage& st = key.stages[i];
        // An unsampled stage has no varying, so its matrix product would go nowhere.
        if (!st.transform || !parts.samples[i]) continue;
        if (!declared) parts.vertexDeclarations += "uniform mat4 uTextureMatrix[4];\n";
        declared = true;
        // A reference into parts, so it has to be used up in expanded before the assignment below
        // replaces the string.
        const std::string& in = parts.coordinates[i];
        std::string expanded;
        switch (st.coordinates) {
            case 1: expanded = "vec4(" + in + ".x, 1.0, 0.0, 0.0)"; break;
            case 2: expanded = "vec4(" + in + ".xy, 1.0, 0.0)"; break;
            case 3: expanded = "vec4(" + in + ".xyz, 1.0)"; break;
            case 4: expanded = in; break;
            default: expanded = "vec4(0.0, 0.0, 1.0, 0.0)"; break;
        }
        const std::string n = std::to_string(i);
        parts.vertexMain += "  vec4 tc" + n + " = uTextureMatrix[" + n + "] * " + expanded + ";\n";
        // Drops the projected bit: 0x83 & 7 = 3, so kLane[2] picks z and stage 0 reads (tc0 /
        // tc0.z).
        const int count = st.transform & 7;
        static const char* const kLane[] = {"x", "y", "z", "w"};
        // A projection with one counted component would divide it by itself, so it is left
        // undivided.
        parts.coordinates[i] = (st.transform & kTransformProjected) && count >= 2
                                   ? "(tc" + n + " / tc" + n + "." + kLane[count - 1] + ")"
                                   : "tc" + n;
    }
}

void TextureMatricesUniform(const DeviceState& state, GLint location) {
    // Relies on the texture slots following one another from kSlotTexture0, in the stage order of
    // the uTextureMatrix array.
    float matrices[kShaderStages][16];
    for (int i = 0; i < kShaderStages; ++i)
        std::memcpy(matrices[i], &state.transforms[kSlotTexture0 + i], sizeof matrices[i]);
    // Row-major rows read as GL columns: the shader's M * v is Direct3D's v * M.
    glUniformMatrix4fv(location, kShaderStages, GL_FALSE, &matrices[0][0]);
}

void AlphaReferenceUniform(const DeviceState& state, GLint location) {
    glUniform1f(location, static_cast<float>(state.renderStates[D3DRS_ALPHAREF] & 0xFF));
}

void TextureFactorUniform(const DeviceState& state, GLint location) {
    float factor[4];
    ColorToFloats(state.renderStates[D3DRS_TEXTUREFACTOR], factor);
    glUniform4fv(location, 1, factor);
}

// Lit without lights: emissive plus the global ambient times the material's.
void LitColorUniform(const DeviceState& state, GLint location) {
    float ambient[4];
    ColorToFloats(state.renderStates[D3DRS_AMBIENT], ambient);
    const D3DMATERIAL9& m = state.material;
    // With ambient 0.5, material ambient 0.8 and emissive 0.1 a channel comes to 0.1 + 0.5 * 0.8 =
    // 0.5. Alpha comes from the material's diffuse colour alone.
    const float lit[4] = {m.Emissive.r + ambient[0] * m.Ambient.r, m.Emissive.g + ambient[1] * m.Ambient.g,
                          m.Emissive.b + ambient[2] * m.Ambient.b, m.Diffuse.a};
    glUniform4fv(location, 1, lit);
}

void DepthTestGl(const DeviceState& state) {
    state.renderStates[D3DRS_ZENABLE] ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
}

void DepthFuncGl(const DeviceState& state) { glDepthFunc(CompareFunc(state.renderStates[D3DRS_ZFUNC])); }

void DepthWriteGl(const DeviceState& state) {
    glDepthMask(state.renderStates[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
}

// The image is shown as GL stores it, so what is clockwise on screen is clockwise to GL: with
// counter-clockwise front faces, D3DCULL_CW culls GL's back faces.
void CullGl(const DeviceState& state) {
    const DWORD cull = state.renderStates[D3DRS_CULLMODE];
    if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
        glEnable(GL_CULL_FACE);
        glCullFace(cull == D3DCULL_CW ? GL_BACK : GL_FRONT);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

void FillGl(const DeviceState& state) {
    const DWORD fill = state.renderStates[D3DRS_FILLMODE];
    glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_WIREFRAME ? GL_LINE : fill == D3DFILL_POINT ? GL_POINT : GL_FILL);
}

void BlendGl(const DeviceState& state) {
    state.renderStates[D3DRS_ALPHABLENDENABLE] ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
}

void BlendFactorsGl(const DeviceState& state) {
    const DWORD source = state.renderStates[D3DRS_SRCBLEND];
    // D3DRS_DESTBLEND is translated first and overridden below when the source factor is one of
    // the pair: BOTHSRCALPHA ends as source alpha and one minus source alpha whatever the
    // destination state says.
    GLenum dest = BlendFactor(state.renderStates[D3DRS_DESTBLEND]);
    // The two "both" factors set the destination's too.
    if (source == D3DBLEND_BOTHSRCALPHA) dest = GL_ONE_MINUS_SRC_ALPHA;
    if (source == D3DBLEND_BOTHINVSRCALPHA) dest = GL_SRC_ALPHA;
    glBlendFunc(BlendFactor(source), dest);
}

void BlendConstantGl(const DeviceState& state) {
    float color[4];
    ColorToFloats(state.renderStates[D3DRS_BLENDFACTOR], color);
    glBlendColor(color[0], color[1], color[2], color[3]);
}

// Direct3D adds DEPTHBIAS (depth units, 0..1) plus SLOPESCALEDEPTHBIAS times the triangle's depth
// slope to each depth; GL's units count steps of the 24-bit depth buffer.
void DepthBiasGl(const DeviceState& state) {
    const float bias = FloatOf(state.renderStates[D3DRS_DEPTHBIAS]);
    const float slope = FloatOf(state.renderStates[D3DRS_SLOPESCALEDEPTHBIAS]);
    const bool on = bias != 0.0f || slope != 0.0f;
    // GL has a separate switch for each polygon mode, so all three follow the bias and a change of
    // fill mode needs no update here.
    for (GLenum mode : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT})
        on ? glEnable(mode) : glDisable(mode);
    // A bias of 0.0001 becomes about 1677.7 units. With both values zero the switches are off, and
    // the old offset left in GL has no effect.
    if (on) glPolygonOffset(slope, bias * 16777215.0f);
}

std::vector<Input> Render(std::initializer_list<D3DRENDERSTATETYPE> states) {
    std::vector<Input> inputs;
    for (D3DRENDERSTATETYPE state : states)
        inputs.push_back({From::kRender, state});
    return inputs;
}

// ---- the table ----

const std::vector<StateRule>& Rules() {
    // Built on the first call and never changed, which Index needs because it keeps pointers to
    // the rows. The texture stage row stands first since the lighting and transform keys read what
    // it writes.
    static const std::vector<StateRule> rules = {
        {.name = "texture stages",
         .inputs = {{From::kStage, D3DTSS_COLOROP},
                    {From::kStage, D3DTSS_COLORARG1},
                    {From::kStage, D3DTSS_COLORARG2},
                    {From::kStage, D3DTSS_ALPHAOP},
                    {From::kStage, D3DTSS_ALPHAARG1},
                    {From::kStage, D3DTSS_ALPHAARG2},
                    {From::kStage, D3DTSS_TEXCOORDINDEX}},
         .parts = kDirtyProgram | kDirtyTextures,
         .key = StagesKey},
        {.name = "lighting", .inputs = Render({D3DRS_LIGHTING}), .parts = kDirtyProgram, .key = LightingKey},
        {.name = "lit colour",
         .inputs = Render({D3DRS_AMBIENT}),
         .parts = kDirtyConstants,
         .uniformSlot = kUniformLitColor,
         .uniform = "uLitColor",
         .setUniform = LitColorUniform},
        {.name = "texture factor",
         .inputs = Render({D3DRS_TEXTUREFACTOR}),
         .parts = kDirtyConstants,
         .uniformSlot = kUniformTextureFactor,
         .uniform = "uTextureFactor",
         .setUniform = TextureFactorUniform},
        {.name = "alpha test",
         .inputs = Render({D3DRS_ALPHATESTENABLE, D3DRS_ALPHAFUNC}),
         .parts = kDirtyProgram,
         .key = AlphaTestKey,
         .shader = AlphaTestShader},
        {.name = "alpha reference",
         .inputs = Render({D3DRS_ALPHAREF}),
         .parts = kDirtyConstants,
         .uniformSlot = kUniformAlphaReference,
         .uniform = "uAlphaReference",
         .setUniform = AlphaReferenceUniform},
        {.name = "texture transforms",
         .inputs = {{From::kStage, D3DTSS_TEXTURETRANSFORMFLAGS}},
         .parts = kDirtyProgram,
         .key = TransformsKey,
         .shader = TransformsShader},
        {.name = "texture matrices",
         .inputs = {{From::kTransform, kSlotTexture0},
                    {From::kTransform, kSlotTexture0 + 1},
                    {From::kTransform, kSlotTexture0 + 2},
                    {From::kTransform, kSlotTexture0 + 3}},
         .parts = kDirtyConstants,
         .uniformSlot = kUniformTextureMatrices,
         .uniform = "uTextureMatrix",
         .setUniform = TextureMatricesUniform},
        {.name = "depth test", .inputs = Render({D3DRS_ZENABLE}), .parts = kDirtyRaster, .gl = DepthTestGl},
        {.name = "depth function", .inputs = Render({D3DRS_ZFUNC}), .parts = kDirtyRaster, .gl = DepthFuncGl},
        {.name = "depth write", .inputs = Render({D3DRS_ZWRITEENABLE}), .parts = kDirtyRaster, .gl = DepthWriteGl},
        {.name = "cull", .inputs = Render({D3DRS_CULLMODE}), .parts = kDirtyRaster, .gl = CullGl},
        {.name = "fill", .inputs = Render({D3DRS_FILLMODE}), .parts = kDirtyRaster, .gl = FillGl},
        {.name = "blending", .inputs = Render({D3DRS_ALPHABLENDENABLE}), .parts = kDirtyRaster, .gl = BlendGl},
        {.name = "blend factors",
         .inputs = Render({D3DRS_SRCBLEND, D3DRS_DESTBLEND}),
         .parts = kDirtyRaster,
         .gl = BlendFactorsGl},
        {.name = "blend constant", .inputs = Render({D3DRS_BLENDFACTOR}), .parts = kDirtyRaster, .gl = BlendConstantGl},
        {.name = "depth bias",
         .inputs = Render({D3DRS_DEPTHBIAS, D3DRS_SLOPESCALEDEPTHBIAS}),
         .parts = kDirtyRaster,
         .gl = DepthBiasGl},
    };
    return rules;
}

// The table turned round for lookup by state: the setters learn what to mark on a change without
// walking the rules.
struct PartsIndex {
    std::array<uint32_t, kRenderStateCount> render{};
    std::array<uint32_t, kStageStateCount> stage{};
    std::array<uint32_t, kTransformSlotCount> transform{};
    std::vector<const StateRule*> glRules;
};

const PartsIndex& Index() {
    static const PartsIndex index = [] {
        PartsIndex made;
        for (const StateRule& rule : Rules()) {
            for (const Input& input : rule.inputs) {
                switch (input.from) {
                    // Or-ed in, so a state that feeds several rules marks the parts of them all.
                    case From::kRender: made.render[static_cast<size_t>(input.index)] |= rule.parts; break;
                    case From::kStage: made.stage[static_cast<size_t>(input.index)] |= rule.parts; break;
                    case From::kTransform: made.transform[static_cast<size_t>(input.index)] |= rule.parts; break;
                }
            }
            if (rule.gl) made.glRules.push_back(&rule);
        }
        return made;
    }();
    return index;
}

// Passes the table's shader code to the generator. Each shader rule looks at the key itself and
// adds nothing when its state is off.
class RuleShaderParts : public ShaderContributor {
public:
    void AddToShader(const ShaderKey& key, ShaderParts& parts) const override {
        for (const StateRule& rule : Rules())
            if (rule.shader) rule.shader(key, parts);
    }
};

}  // namespace

uint32_t PartsOfRenderState(D3DRENDERSTATETYPE state) {
    // A valid state that no rule lists yields 0, so the device stores it and marks nothing.
    return ValidRenderState(state) ? Index().render[static_cast<size_t>(state)] : 0;
}

uint32_t PartsOfStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    const int value = static_cast<int>(type);
    // The shader evaluates kShaderStages stages, so a change to stage 4 or higher cannot alter its
    // code.
    if (stage >= kShaderStages || value < 0 || value >= kStageStateCount) return 0;
    return Index().stage[static_cast<size_t>(value)];
}

uint32_t PartsOfTransform(int slot) {
    // The slots up to kSlotWorld make up the position transform, which is not a rule of the table.
    if (slot <= kSlotWorld) return kDirtyMatrix;
    return slot < kTransformSlotCount ? Index().transform[static_cast<size_t>(slot)] : 0;
}

ShaderKey MakeShaderKey(const KeyInputs& inputs) {
    // Starts from zero because ShaderKey is compared bytewise: fields no rule sets must agree
    // between equal states.
    ShaderKey key{};
    for (const StateRule& rule : Rules())
        if (rule.key) rule.key(inputs, key);
    return key;
}

const ShaderContributor& StateShaderParts() {
    // ShaderCache keeps raw pointers to its contributors, so the object is static and the
    // reference stays good after this call returns.
    static const RuleShaderParts parts;
    return parts;
}

std::array<const char*, kRuleUniforms> RuleUniformNames() {
    std::array<const char*, kRuleUniforms> names{};
    for (const StateRule& rule : Rules())
        if (rule.uniformSlot >= 0) names[static_cast<size_t>(rule.uniformSlot)] = rule.uniform;
    return names;
}

// The program must be in use, since the glUniform calls in the setters act on the current one.
void SetRuleUniforms(const DeviceState& state, const ShaderProgram& program) {
    for (const StateRule& rule : Rules()) {
        if (rule.uniformSlot < 0) continue;
        const GLint location = program.ruleUniforms[static_cast<size_t>(rule.uniformSlot)];
        // -1 means the variant does not read the uniform: uAlphaReference is declared when the key
        // has an alpha test and absent otherwise.
        if (location >= 0) rule.setUniform(state, location);
    }
}

// applied mirrors what GL holds and has to match it on entry; a wrong entry would make a needed
// call look redundant. A state changed and changed back between two calls compares equal and costs
// no GL call.
void ApplyGlRules(const DeviceState& state, std::array<DWORD, kRenderStateCount>& applied) {
    const auto& rs = state.renderStates;
    for (const StateRule* rule : Index().glRules) {
        bool changed = false;
        for (const Input& input : rule->inputs)
            changed = changed || applied[static_cast<size_t>(input.index)] != rs[static_cast<size_t>(input.index)];
        if (!changed) continue;
        rule->gl(state);
        // Recorded for the whole rule, since one translation covers its inputs together: a new
        // source blend factor sends the destination's too.
        for (const Input& input : rule->inputs)
            applied[static_cast<size_t>(input.index)] = rs[static_cast<size_t>(input.index)];
    }
}

void ApplySamplerRules(const DeviceState& state, const GLuint* samplers,
                       std::array<std::array<DWORD, kSamplerStateCount>, kShaderStages>& applied) {
    for (int i = 0; i < kShaderStages; ++i) {
        const auto& want = state.samplerStates[i];
        auto& have = applied[i];
        const GLuint sampler = samplers[i];
        if (want[D3DSAMP_MAGFILTER] != have[D3DSAMP_MAGFILTER])
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                                want[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        // GL has one parameter for both filters, so a change of either sends the pair.
        if (want[D3DSAMP_MINFILTER] != have[D3DSAMP_MINFILTER] || want[D3DSAMP_MIPFILTER] != have[D3DSAMP_MIPFILTER])
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                                MinFilter(want[D3DSAMP_MINFILTER], want[D3DSAMP_MIPFILTER]));
        if (want[D3DSAMP_ADDRESSU] != have[D3DSAMP_ADDRESSU])
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(want[D3DSAMP_ADDRESSU]));
        if (want[D3DSAMP_ADDRESSV] != have[D3DSAMP_ADDRESSV])
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(want[D3DSAMP_ADDRESSV]));
        if (want[D3DSAMP_BORDERCOLOR] != have[D3DSAMP_BORDERCOLOR]) {
            float color[4];
            ColorToFloats(want[D3DSAMP_BORDERCOLOR], color);
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, color);
        }
        // Direct3D's maximum mip level is the index of the largest level allowed, which is GL's
        // lowest level of detail: 2 keeps levels 0 and 1 from being used.
        if (want[D3DSAMP_MAXMIPLEVEL] != have[D3DSAMP_MAXMIPLEVEL])
            glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(want[D3DSAMP_MAXMIPLEVEL]));
        if (want[D3DSAMP_MIPMAPLODBIAS] != have[D3DSAMP_MIPMAPLODBIAS])
            glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatOf(want[D3DSAMP_MIPMAPLODBIAS]));
        have = want;
    }
}

// The DWORD is 0xAARRGGBB and the result runs red, green, blue, alpha: 0x80FF0000 gives 1, 0, 0
// and 128 / 255, about 0.502.
void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out) {
    // Built aside so that out may be the same matrix as a or b; writing in place would overwrite
    // elements still to be read.
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = r;
}

}  // namespace platform::d3d9
