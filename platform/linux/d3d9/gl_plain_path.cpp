// The plain path: one GL texture per Direct3D texture, bound when a stage's texture changes, and
// runs of indexed draws under unchanged state drawn as one multi-draw. It needs nothing beyond GL
// 3.3 core, and draws every draw it is given: the other paths must give the same pixels.
#include "platform/linux/d3d9/gl_draw_path.h"
#include "platform/linux/d3d9/gl_state_table.h"

#include <string>

namespace platform::d3d9 {

namespace {

class PlainPath : public DrawPath {
public:
    using DrawPath::DrawPath;

    bool RejectsOutsideDraws() const override { return false; }
    bool KeysTexturePresence() const override { return true; }

    // A stage's texture is bound to the stage's unit; the key says whether there is one.
    void AddToShader(const ShaderKey& key, ShaderParts& parts) const override {
        for (int i = 0; i < kShaderStages; ++i) {
            if (!parts.samples[i]) continue;
            const std::string n = std::to_string(i);
            parts.fragmentDeclarations += "uniform sampler2D uTexture" + n + ";\n";
            parts.texel[i] = "texture(uTexture" + n + ", vUv" + n + ")";
            parts.present[i] = key.stages[i].hasTexture ? "true" : "false";
        }
    }

    void ProgramBuilt(const ShaderKey& key, GLuint program) const override {
        (void)key;
        for (int i = 0; i < kShaderStages; ++i) {
            const GLint location = glGetUniformLocation(program, ("uTexture" + std::to_string(i)).c_str());
            if (location >= 0) glUniform1i(location, i);
        }
    }

    void Initialize(const GLuint* samplers) override {
        for (int i = 0; i < kShaderStages; ++i)
            glBindSampler(static_cast<GLuint>(i), samplers[i]);
    }

    void TextureChanging(DWORD stage, bool presenceChanges) override {
        // Whether a stage has a texture selects the shader variant; which texture it is does not.
        const uint32_t program = presenceChanges ? uint32_t{kDirtyProgram} : 0u;
        device_.Changing(stage < kShaderStages ? kDirtyTextures | program : 0u);
    }

    void ApplyTextures() override {
        for (int i = 0; i < kShaderStages; ++i) {
            GlTexture* texture = bound_.textures[i];
            if (texture && texture->pendingFill) device_.RunPendingFill(texture);
            bindings_.BindTextureUnit(static_cast<GLuint>(i), GL_TEXTURE_2D, texture ? texture->Name() : 0);
        }
    }

    HRESULT DrawIndexed(const IndexedDraw& draw) override {
        if (!batch_.Fits(draw) || batch_.Size() >= kMaxBatch) Flush();
        batch_.Add(draw);
        return D3D_OK;
    }

    void DrawArrays(GLenum mode, GLint first, GLsizei count) override { glDrawArrays(mode, first, count); }

    bool Pending() const override { return batch_.Size() != 0; }

    void Flush() override {
        batch_.Draw();
        batch_.Clear();
    }

private:
    static constexpr size_t kMaxBatch = 1024;
    MultiDrawBatch batch_;
};

}  // namespace

std::unique_ptr<DrawPath> MakePlainPath(DrawContext& device, GlBindings& bindings, FrameLatency& frames) {
    return std::make_unique<PlainPath>(device, bindings, frames);
}

}  // namespace platform::d3d9
