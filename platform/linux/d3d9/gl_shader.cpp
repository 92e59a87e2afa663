// Generates the fixed-function shaders. Each texture stage becomes straight-line code: the
// operation and its arguments are known when the variant is built.
#include "platform/linux/d3d9/gl_shader.h"

#include <cstdio>
#include <cstring>

namespace platform::d3d9 {

namespace {

// Operations and argument modifiers beyond the ones our headers name.
constexpr int kOpAddSigned = 8;
constexpr int kOpAddSigned2x = 9;
constexpr int kOpSubtract = 10;
constexpr int kOpAddSmooth = 11;
constexpr int kArgComplement = 0x10;
constexpr int kArgAlphaReplicate = 0x20;

bool UsesTexture(uint8_t arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

// True when the colour half, or with alpha set the alpha half, reads this stage's texture. A
// select operation reads one argument, so a texture in the other does not count: SELECTARG1 with
// diffuse first and the texture second gives false. The colour half does not test for a disabled
// stage, so callers rule that out first.
bool StageUsesTexture(const ShaderKey::Stage& s, bool alpha) {
    if (!alpha) {
        return (s.colorOp != D3DTOP_SELECTARG2 && UsesTexture(s.colorArg1)) ||
               (s.colorOp != D3DTOP_SELECTARG1 && UsesTexture(s.colorArg2));
    }
    return s.alphaOp != D3DTOP_DISABLE && ((s.alphaOp != D3DTOP_SELECTARG2 && UsesTexture(s.alphaArg1)) ||
                                           (s.alphaOp != D3DTOP_SELECTARG1 && UsesTexture(s.alphaArg2)));
}

// Builds the GLSL expression for one argument, a vec4. A texture argument becomes the name of a
// local, t2 for stage 2, which FragmentSource has to declare ahead of the line that uses it.
std::string Argument(uint8_t arg, int stage) {
    std::string value;
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: value = "vDiffuse"; break;
        case D3DTA_CURRENT: value = "current"; break;
        case D3DTA_TEXTURE: value = std::string("t").append(std::to_string(stage)); break;
        case D3DTA_TFACTOR: value = "uTextureFactor"; break;
        default: value = "vec4(0.0)"; break;  // specular and temp registers are not kept
    }
    // Replication comes before the complement, so texture alpha with both modifiers at stage 0
    // reads (vec4(1.0) - vec4(t0.a)).
    if (arg & kArgAlphaReplicate) value = std::string("vec4(").append(value).append(".a)");
    if (arg & kArgComplement) value = std::string("(vec4(1.0) - ").append(value).append(")");
    return value;
}

// Joins two vec4 expressions as plain text without bracketing them. That works because Argument
// returns a name, a call or a bracketed expression; an operand such as x + y would be split by the
// multiplications here.
std::string Operation(int op, const std::string& a, const std::string& b) {
    switch (op) {
        case D3DTOP_SELECTARG1: return a;
        case D3DTOP_SELECTARG2: return b;
        case D3DTOP_MODULATE2X: return "clamp(" + a + " * " + b + " * 2.0, 0.0, 1.0)";
        case D3DTOP_MODULATE4X: return "clamp(" + a + " * " + b + " * 4.0, 0.0, 1.0)";
        case D3DTOP_ADD: return "clamp(" + a + " + " + b + ", 0.0, 1.0)";
        case kOpAddSigned: return "clamp(" + a + " + " + b + " - 0.5, 0.0, 1.0)";
        case kOpAddSigned2x: return "clamp((" + a + " + " + b + " - 0.5) * 2.0, 0.0, 1.0)";
        case kOpSubtract: return "clamp(" + a + " - " + b + ", 0.0, 1.0)";
        case kOpAddSmooth: return "clamp(" + a + " + " + b + " - " + a + " * " + b + ", 0.0, 1.0)";
        default: return a + " * " + b;  // MODULATE, and what we do not emulate
    }
}

// Whether stage i samples its texture: only those stages get coordinates and a texture slot, so the
// rasteriser sets up as few varyings per triangle as the stages need.
bool SamplesTexture(const ShaderKey& key, int i) {
    const ShaderKey::Stage& st = key.stages[i];
    // Zero is what StagesKey leaves in the stages from the first disabled one on, so those count
    // as off too.
    if (st.colorOp == 0 || st.colorOp == D3DTOP_DISABLE) return false;
    return StageUsesTexture(st, false) || StageUsesTexture(st, true);
}

ShaderParts PartsOf(const ShaderKey& key, const std::vector<const ShaderContributor*>& contributors) {
    ShaderParts parts;
    for (int i = 0; i < kShaderStages; ++i) {
        parts.samples[i] = SamplesTexture(key, i);
        const int set = key.stages[i].texCoordSet;
        // A stage may name a set the vertices lack. With one set present, index 1 would refer to
        // aTex1, which VertexSource does not declare, so the coordinates become zero instead of a
        // compile error.
        parts.coordinates[i] = set < key.texCoordCount ? "aTex" + std::to_string(set) : std::string("vec4(0.0)");
        parts.present[i] = "false";
    }
    // Order counts: a contributor sees what those before it wrote, as when the transform rule
    // wraps the coordinates already set here.
    for (const ShaderContributor* contributor : contributors)
        contributor->AddToShader(key, parts);
    return parts;
}

std::string VertexSource(const ShaderKey& key, const ShaderParts& parts) {
    std::string s = "#version 330 core\n";
    // Right after the version line, since GLSL wants #extension directives ahead of other
    // declarations.
    s += parts.vertexDeclarations;
    s += "layout(location = 0) in vec4 aPosition;\n";
    s += "layout(location = 1) in vec4 aDiffuse;\n";
    // With at most 8 sets, as StagesKey caps them, these take locations 3 to 10 and stop short of
    // kAttrDraw at 11.
    for (int i = 0; i < key.texCoordCount; ++i)
        s += "layout(location = " + std::to_string(kAttrTexCoord0 + i) + ") in vec4 aTex" + std::to_string(i) + ";\n";
    s += "uniform mat4 uWorldViewProjection;\nuniform vec4 uViewport;\nuniform vec4 uLitColor;\n";
    s += "out vec4 vDiffuse;\n";
    // The depth-only program shares this source: its depths must be the colour program's exactly.
    s += "invariant gl_Position;\n";
    for (int i = 0; i < kShaderStages; ++i)
        if (parts.samples[i]) s += "out vec2 vUv" + std::to_string(i) + ";\n";
    s += "void main() {\n";
    // Pretransformed vertices are turned back into clip space: in a viewport 640 wide at x 0,
    // pixel 480 gives 480 / 640 * 2 - 1 = 0.5. Multiplying by w cancels GL's perspective divide
    // while keeping interpolation perspective-correct, and a stored 0 is taken as w = 1 to avoid
    // dividing by it.
    if (key.pretransformed) {
        // Screen pixels, y down; w holds 1/w.
        s += "  vec2 ndc = vec2((aPosition.x - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
             "                  1.0 - (aPosition.y - uViewport.y) / uViewport.w * 2.0);\n"
             "  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
             "  vec4 p = vec4(ndc * w, aPosition.z * w, w);\n";
    } else {
        s += "  vec4 p = uWorldViewProjection * vec4(aPosition.xyz, 1.0);\n";
    }
    // Direct3D samples a pixel at integer screen coordinates, GL at +0.5: every position moves half
    // a pixel right and down (clip y points up), down by one subpixel step less (kPixelShiftY).
    // Direct3D's clip depth runs 0..w, GL's -w..w.
    char shift[96];
    // Normalised device space is two units across the viewport, so half a pixel is 1 / width: the
    // x factor is 2 * 0.5 = 1. The y factor is -2 * (0.5 - 1/256) = -0.9921875.
    std::snprintf(shift, sizeof shift, "vec2(%.9g / uViewport.z, %.9g / uViewport.w)", 2.0 * kPixelShiftX,
                  -2.0 * kPixelShiftY);
    // The shift is scaled by w because GL divides by it afterwards. Depth 0 becomes -w and depth w
    // stays w.
    s += std::string("  gl_Position = vec4(p.xy + p.w * ").append(shift).append(", 2.0 * p.z - p.w, p.w);\n");
    s += key.lighting ? "  vDiffuse = uLitColor;\n" : "  vDiffuse = aDiffuse.bgra;\n";
    // Goes in before the coordinates are written out, because a rewritten coordinate can name a
    // variable declared here, such as tc0.
    s += parts.vertexMain;
    for (int i = 0; i < kShaderStages; ++i)
        if (parts.samples[i]) s += "  vUv" + std::to_string(i) + " = (" + parts.coordinates[i] + ").xy;\n";
    s += "}\n";
    return s;
}

std::string FragmentSource(const ShaderKey& key, const ShaderParts& parts) {
    std::string s = "#version 330 core\n";
    s += parts.fragmentDeclarations;
    s += "in vec4 vDiffuse;\n";
    for (int i = 0; i < kShaderStages; ++i)
        if (parts.samples[i]) s += "in vec2 vUv" + std::to_string(i) + ";\n";
    s += "uniform vec4 uTextureFactor;\nout vec4 fragColor;\nvoid main() {\n  vec4 current = vDiffuse;\n";
    for (int i = 0; i < kShaderStages; ++i) {
        const ShaderKey::Stage& st = key.stages[i];
        if (st.colorOp == D3DTOP_DISABLE || st.colorOp == 0) break;
        const std::string n = std::to_string(i);
        const bool colorNeeds = StageUsesTexture(st, false);
        const bool alphaNeeds = StageUsesTexture(st, true);
        const std::string colorOp =
            std::string("(")
                .append(Operation(st.colorOp, Argument(st.colorArg1, i), Argument(st.colorArg2, i)))
                .append(").rgb");
        const bool alphaOn = st.alphaOp != D3DTOP_DISABLE && st.alphaOp != 0;
        const std::string alphaOp =
            std::string("(")
                .append(Operation(st.alphaOp, Argument(st.alphaArg1, i), Argument(st.alphaArg2, i)))
                .append(").a");
        // Matches what a real device does: a stage that reads an unbound texture passes the
        // current colour through unchanged.
        const std::string& present = parts.present[i];
        // Picks the stage's result by the three forms of present: a known texture gives the
        // operation alone, a known absence gives the passed value, and a condition gives a choice
        // made in the shader.
        auto unlessAbsent = [&](const std::string& op, const char* passed) {
            if (present == "true") return op;
            if (present == "false") return std::string(passed);
            return "(" + present + " ? " + op + " : " + passed + ")";
        };
        // Declared once for both halves, under the name Argument uses. With present at "false"
        // neither half refers to it, so it is left out.
        if ((colorNeeds || alphaNeeds) && present != "false") s += "  vec4 t" + n + " = " + parts.texel[i] + ";\n";
        const std::string color = colorNeeds ? unlessAbsent(colorOp, "current.rgb") : colorOp;
        const std::string alpha = !alphaOn ? "current.a" : alphaNeeds ? unlessAbsent(alphaOp, "current.a") : alphaOp;
        // One assignment for both halves, so the alpha expression still reads the colour from
        // before this stage. A modulate of a texture known to be bound and diffuse at stage 0
        // starts with vec4((t0 * vDiffuse).rgb.
        s += "  current = vec4(" + color + ", " + alpha + ");\n";
    }
    s += parts.fragmentEnd;
    s += "  fragColor = current;\n}\n";
    return s;
}

GLuint Compile(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "bspview: shader compile failed: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

bool ShaderKey::operator<(const ShaderKey& other) const {
    // std::map needs equal keys to compare equal, and a padding byte could differ between them.
    // Ten bytes a stage times four, plus the four single bytes, make 44; a new field has to keep
    // to this layout and update the count.
    static_assert(sizeof(ShaderKey) == kShaderStages * sizeof(Stage) + 4, "no padding: compared bytewise");
    return std::memcmp(this, &other, sizeof *this) < 0;
}

GLuint BuildProgram(const std::string& vertexSource, const std::string& fragmentSource) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource);
    // Both halves are compiled before the check, so both logs appear, and the half that did
    // compile is deleted.
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        std::fprintf(stderr, "bspview: shader link failed: %s\n", log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Makes no GL calls itself: the programs are deleted by Release, which needs their context
// current.
ShaderCache::~ShaderCache() = default;

void ShaderCache::Release() {
    for (auto* programs : {&programs_, &depthPrograms_}) {
        for (auto& [key, program] : *programs)
            if (program.program) glDeleteProgram(program.program);
        programs->clear();
    }
}

ShaderProgram* ShaderCache::Get(const ShaderKey& key) { return Find(programs_, key, false); }

ShaderProgram* ShaderCache::GetDepthOnly(const ShaderKey& key) { return Find(depthPrograms_, key, true); }

ShaderProgram* ShaderCache::Find(std::map<ShaderKey, ShaderProgram>& programs, const ShaderKey& key, bool depthOnly) {
    auto found = programs.find(key);
    // A failed build stays in the map with program 0, so the same key returns null from then on
    // without compiling again on each draw.
    if (found != programs.end()) return found->second.program ? &found->second : nullptr;
    // Map nodes do not move, so the returned pointers survive later insertions; Release is what
    // ends them.
    ShaderProgram& entry = programs[key];
    const ShaderParts parts = PartsOf(key, contributors_);
    entry.program = BuildProgram(VertexSource(key, parts),
                                 depthOnly ? "#version 330 core\nvoid main() {}\n" : FragmentSource(key, parts));
    if (!entry.program) return nullptr;
    entry.worldViewProjection = glGetUniformLocation(entry.program, "uWorldViewProjection");
    entry.viewportSize = glGetUniformLocation(entry.program, "uViewport");
    // A slot without a name, or a uniform the linker dropped, ends up as -1, which SetRuleUniforms
    // skips.
    for (int i = 0; i < kRuleUniforms; ++i)
        entry.ruleUniforms[i] = uniforms_[i] ? glGetUniformLocation(entry.program, uniforms_[i]) : -1;
    entry.justBuilt = true;
    // ProgramBuilt is promised a program in use, which is the one glUniform calls act on, so it is
    // bound before the loop.
    glUseProgram(entry.program);
    for (const ShaderContributor* contributor : contributors_)
        contributor->ProgramBuilt(key, entry.program);
    return &entry;
}

}  // namespace platform::d3d9
