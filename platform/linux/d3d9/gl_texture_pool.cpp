// Pooled textures: layers of array textures, chosen per draw by the pooled draw paths.
#include <algorithm>

#include "platform/linux/d3d9/gl_device.h"

namespace platform::d3d9 {

bool GlDevice::AttachToPool(GlTexture* texture, UINT width, UINT height, UINT levels, D3DFORMAT format) {
    for (auto& pool : pools_) {
        if (pool->width != width || pool->height != height || pool->levels != levels || pool->format != format)
            continue;
        auto free = std::find(pool->layers.begin(), pool->layers.end(), nullptr);
        if (free == pool->layers.end()) {
            if (!GrowPool(*pool)) continue;  // full for good: another pool of this kind
            free = std::find(pool->layers.begin(), pool->layers.end(), nullptr);
        }
        *free = texture;
        texture->SetPoolLayer(pool.get(), static_cast<int>(free - pool->layers.begin()));
        return true;
    }
    auto pool = std::make_unique<TexturePool>(TexturePool{width, height, levels, format, 0, {}});
    if (!GrowPool(*pool)) return false;
    pool->layers[0] = texture;
    texture->SetPoolLayer(pool.get(), 0);
    pools_.push_back(std::move(pool));
    return true;
}

void GlDevice::DetachFromPool(GlTexture* texture) {
    TexturePool* pool = texture->Pool();
    const size_t layer = static_cast<size_t>(texture->Layer());
    if (pool && layer < pool->layers.size() && pool->layers[layer] == texture) pool->layers[layer] = nullptr;
}

// Makes the pool's array twice as deep (8 layers to start) and uploads its textures again from
// their memory copies.
bool GlDevice::GrowPool(TexturePool& pool) {
    const size_t capacity = pool.layers.empty() ? 8 : pool.layers.size() * 2;
    if (capacity > static_cast<size_t>(maxArrayLayers_)) return false;
    FlushBatch();
    GLuint name = 0;
    glGenTextures(1, &name);
    BindTextureForUpload(name);
    SetTextureParameters(GL_TEXTURE_2D_ARRAY, pool.levels, pool.format);
    const bool one = BytesPerTexel(pool.format) == 1;
    for (UINT i = 0; i < pool.levels; ++i) {
        const GLsizei w = static_cast<GLsizei>(std::max(pool.width >> i, 1u));
        const GLsizei h = static_cast<GLsizei>(std::max(pool.height >> i, 1u));
        glTexImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(i), one ? GL_R8 : GL_RGBA8, w, h,
                     static_cast<GLsizei>(capacity), 0, one ? GL_RED : GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    }
    if (glGetError() == GL_OUT_OF_MEMORY) {
        glDeleteTextures(1, &name);
        gl_.unitTextures[kUploadUnit] = ~0u;
        return false;
    }
    const GLuint old = pool.name;
    pool.name = name;
    pool.layers.resize(capacity, nullptr);
    for (GlTexture* texture : pool.layers)
        if (texture) texture->UploadAll();
    if (old) {
        glDeleteTextures(1, &old);
        for (auto& name : gl_.unitTextures)
            if (name == old) name = ~0u;
    }
    return true;
}

}  // namespace platform::d3d9
