// The pooled path: textures live as layers of array textures (gl_texture_pool.cpp), so which
// texture a draw uses is per-draw data in a draw table and texture changes no longer split batches.
// A batch is one glMultiDrawElementsBaseVertex; each draw finds its row of the table through
// gl_DrawIDARB. The merged path builds on it.
#pragma once

#include <vector>

#include "platform/linux/d3d9/gl_draw_path.h"

namespace platform::d3d9 {

struct TexturePool;

class PooledPath : public DrawPath {
public:
    using DrawPath::DrawPath;

    void Initialize(const GLuint* samplers) override;
    void Release() override;
    bool PoolsTextures() const override { return true; }
    void TextureChanging(DWORD stage, bool presenceChanges) override;
    void TexturesForgotten() override { drawTexturesDirty_ = true; }
    void PoolGone(const TexturePool* pool) override;
    void Invalidate() override;

    void AddToShader(const ShaderKey& key, ShaderParts& parts) const override;
    void ProgramBuilt(const ShaderKey& key, GLuint program) const override;

    HRESULT DrawIndexed(const IndexedDraw& draw) override;
    void DrawArrays(GLenum mode, GLint first, GLsizei count) override;
    bool Pending() const override { return batch_.Size() != 0; }
    void Flush() override;

protected:
    // How the vertex shader knows its draw: what it declares for it, and the draw's index.
    virtual const char* DrawDeclaration() const { return "#extension GL_ARB_shader_draw_parameters : require\n"; }
    virtual const char* DrawIndex() const { return "gl_DrawIDARB"; }
    // Finds each stage's pool a slot (a texture unit of the stage) and fills drawTextures_.
    void ResolveDrawTextures();
    // The draw table of the batch's first `draws` draws.
    void UploadDrawTable(size_t draws);
    // Uploads a table of one row, the current draw's.
    void UploadCurrentDraw();

    GLuint drawTableBuffer_ = 0;
    bool drawTexturesDirty_ = true;
    GLint drawTextures_[4] = {-1, -1, -1, -1};  // per stage: layer * 8 + slot, -1 for none
    std::vector<GLint> batchTextures_;          // 4 per draw

private:
    struct StageSlots {
        TexturePool* pool[kPoolSlots];
    };
    StageSlots slots_[kShaderStages] = {};
    MultiDrawBatch batch_;
};

}  // namespace platform::d3d9
