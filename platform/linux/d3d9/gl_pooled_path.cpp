/*
 * Draws with textures kept as layers of array textures, so that a texture change costs a new table
 * row and not a new batch. A change only sets drawTexturesDirty_; the next draw resolves each
 * stage to a layer and slot, and DrawIndexed stores that row along with the draw. Flush uploads
 * the rows, issues the multi-draw and empties both lists. Row n of batchTextures_ must belong to
 * draw n of batch_, since the shader finds its row by draw index. Rows name slots and not pools,
 * so a slot must keep its pool while a batched draw uses it.
 */
#include "platform/linux/d3d9/gl_pooled_path.h"

#include <algorithm>
#include <string>

#include "platform/linux/d3d9/gl_texture_store.h"

namespace platform::d3d9 {

void PooledPath::Initialize(const GLuint* samplers) {
    // All units of a stage get that stage's sampler, so filtering and addressing do not depend on
    // the slot a pool lands in.
    for (int s = 0; s < kShaderStages; ++s)
        for (int k = 0; k < kPoolSlots; ++k)
            glBindSampler(PoolUnit(s, k), samplers[s]);
    glGenBuffers(1, &drawTableBuffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, drawTableBuffer_);
    // A row is one ivec4, 16 bytes, which is also the std140 array stride, so the packed integers
    // of batchTextures_ can be copied in unchanged.
    glBufferData(GL_UNIFORM_BUFFER, kDrawTableSize * 4 * sizeof(GLint), nullptr, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, drawTableBuffer_);
    batchTextures_.reserve(kDrawTableSize * 4);
}

// Each stage's texture is a layer of one of its units' arrays: the draw table holds, per draw and
// stage, layer * 8 + slot, or -1 for no texture.
void PooledPath::AddToShader(const ShaderKey& key, ShaderParts& parts) const {
    (void)key;
    // Stage i reads component i of its row, so a row has room for four stages at most.
    static const char* const kLane[4] = {"x", "y", "z", "w"};
    parts.vertexDeclarations += DrawDeclaration();
    parts.vertexDeclarations +=
        "layout(std140) uniform DrawTable {\n  ivec4 drawTextures[" + std::to_string(kDrawTableSize) + "];\n};\n";
    parts.vertexMain += std::string("  ivec4 textures = drawTextures[").append(DrawIndex()).append("];\n");
    // Core GLSL 3.30 indexes sampler arrays by constants only; the slot is known only at run time.
    parts.fragmentDeclarations += "#extension GL_ARB_gpu_shader5 : require\n";
    for (int i = 0; i < kShaderStages; ++i) {
        if (!parts.samples[i]) continue;
        const std::string n = std::to_string(i);
        parts.vertexDeclarations += "flat out int vTexture" + n + ";\n";
        parts.vertexMain += "  vTexture" + n + " = textures." + kLane[i] + ";\n";
        parts.fragmentDeclarations += "flat in int vTexture" + n + ";\nuniform sampler2DArray uTexture" + n + "[" +
                                      std::to_string(kPoolSlots) + "];\n";
        // Undoes layer * 8 + slot: 42 gives slot 42 & 7 = 2 and layer 42 >> 3 = 5. Three bits hold
        // the slot, so kPoolSlots must not exceed 8. The max turns the -1 of an empty stage into
        // layer 0, and the presence test below marks that sample as not there.
        parts.texel[i] = "texture(uTexture" + n + "[vTexture" + n + " & 7], vec3(vUv" + n + ", float(max(vTexture" + n +
                         ", 0) >> 3)))";
        parts.present[i] = "vTexture" + n + " >= 0";
    }
}

void PooledPath::ProgramBuilt(const ShaderKey& key, GLuint program) const {
    (void)key;
    for (int i = 0; i < kShaderStages; ++i) {
        const GLint location = glGetUniformLocation(program, ("uTexture" + std::to_string(i)).c_str());
        if (location < 0) continue;
        GLint units[kPoolSlots];
        for (int k = 0; k < kPoolSlots; ++k)
            units[k] = static_cast<GLint>(PoolUnit(i, k));
        // Sets the whole sampler array from its first element. glUniform calls act on the program
        // in use, so this one must be current.
        glUniform1iv(location, kPoolSlots, units);
    }
    const GLuint table = glGetUniformBlockIndex(program, "DrawTable");
    // Binding point 0 is where Initialize attached the table.
    if (table != GL_INVALID_INDEX) glUniformBlockBinding(program, table, 0);
}

void PooledPath::Release() {
    if (drawTableBuffer_) glDeleteBuffers(1, &drawTableBuffer_);
    drawTableBuffer_ = 0;
}

void PooledPath::TextureChanging(DWORD stage, bool presenceChanges) {
    // Which texture a draw uses is per-draw data, so the batch goes on.
    (void)stage, (void)presenceChanges;
    drawTexturesDirty_ = true;
}

void PooledPath::Invalidate() {
    // The slots keep their pools; the units are bound again as draws name them.
    drawTexturesDirty_ = true;
}

// The slots hold plain pointers they do not own. Clearing them frees the slot and keeps a later
// pool at the same address from being taken for this one.
void PooledPath::PoolGone(const TexturePool* pool) {
    for (StageSlots& stage : slots_)
        for (TexturePool*& slot : stage.pool)
            if (slot == pool) slot = nullptr;
    drawTexturesDirty_ = true;
}

void PooledPath::ResolveDrawTextures() {
    for (int s = 0; s < kShaderStages; ++s) {
        GlTexture* texture = bound_.textures[s];
        // The fill comes before Pool() is read, as a pooled texture may get its layer only when it
        // is first needed.
        if (texture && texture->pendingFill) device_.RunPendingFill(texture);
        // A texture whose storage found no layer is drawn as none.
        TexturePool* pool = texture ? texture->Pool() : nullptr;
        if (!pool) {
            drawTextures_[s] = -1;
            continue;
        }
        StageSlots& table = slots_[s];
        int slot = -1, free = -1;
        for (int k = 0; k < kPoolSlots; ++k) {
            if (table.pool[k] == pool) {
                slot = k;
                break;
            }
            // The search goes on past a free slot, since PoolGone can leave gaps in front of the
            // slot that holds the pool.
            if (!table.pool[k] && free < 0) free = k;
        }
        if (slot < 0) {
            if (free < 0) {
                // Every unit of the stage serves a draw still pending: draw those, start over.
                device_.FlushBatch();
                std::fill(std::begin(table.pool), std::end(table.pool), nullptr);
                free = 0;
            }
            slot = free;
            table.pool[slot] = pool;
        }
        bindings_.BindTextureUnit(PoolUnit(s, slot), GL_TEXTURE_2D_ARRAY, pool->name);
        drawTextures_[s] = texture->Layer() * 8 + slot;
    }
    drawTexturesDirty_ = false;
}

// Expects at most kDrawTableSize draws and four integers for each in batchTextures_; 3 draws
// upload 48 bytes.
void PooledPath::UploadDrawTable(size_t draws) {
    glBindBuffer(GL_UNIFORM_BUFFER, drawTableBuffer_);
    // Fresh storage each batch, so the GL never waits for the previous batch to be drawn.
    glBufferData(GL_UNIFORM_BUFFER, kDrawTableSize * 4 * sizeof(GLint), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(draws * 4 * sizeof(GLint)), batchTextures_.data());
}

// Overwrites batchTextures_, so the batch must have been flushed, as GlPipeline::DrawArrays does.
// A draw that is not a multi-draw has index 0 and reads this single row.
void PooledPath::UploadCurrentDraw() {
    if (drawTexturesDirty_) ResolveDrawTextures();
    batchTextures_.assign(drawTextures_, drawTextures_ + 4);
    UploadDrawTable(1);
    batchTextures_.clear();
}

HRESULT PooledPath::DrawIndexed(const IndexedDraw& draw) {
    // Resolving may itself flush the batch, and Flush clears batchTextures_, so both come before
    // this draw's row is added.
    if (drawTexturesDirty_) ResolveDrawTextures();
    if (!batch_.Fits(draw) || batch_.Size() >= static_cast<size_t>(kDrawTableSize)) Flush();
    batchTextures_.insert(batchTextures_.end(), drawTextures_, drawTextures_ + 4);
    batch_.Add(draw);
    return D3D_OK;
}

void PooledPath::DrawArrays(GLenum mode, GLint first, GLsizei count) {
    UploadCurrentDraw();
    glDrawArrays(mode, first, count);
}

void PooledPath::Flush() {
    if (batch_.Size() == 0) return;
    UploadDrawTable(batch_.Size());
    batch_.Draw();
    batch_.Clear();
    batchTextures_.clear();
}

std::unique_ptr<DrawPath> MakePooledPath(DrawContext& device, GlBindings& bindings, FrameLatency& frames) {
    return std::make_unique<PooledPath>(device, bindings, frames);
}

}  // namespace platform::d3d9
