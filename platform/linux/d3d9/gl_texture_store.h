// Where the textures' texels live in GL and when they get there. Storages are layers of array
// textures (pools) when the draw path pools textures, else a GL texture each; storages of one image
// are shared. Fills another thread produces wait here until the texture is first needed, and so do
// levels written through locks.
#pragma once

#include <epoxy/gl.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/linux/d3d9/gl_bindings.h"
#include "platform/linux/d3d9/device_state.h"

namespace platform::d3d9 {

class TextureStore;
struct TexturePool;

// Base and top level, and the swizzle that gives each format its meaning.
void SetTextureParameters(GLenum target, UINT levels, D3DFORMAT format);

// How texels go to and from GL. Four-byte texels travel as the bytes of a D3DCOLOR (B, G, R, A)
// taken for R, G, B, A, so an upload is a plain copy into the storage (llvmpipe converts BGRA to
// its RGBA storage texel by texel, at a quarter of the speed); SetTextureParameters swaps red and
// blue back for sampling.
inline GLenum InternalFormat(D3DFORMAT format) { return BytesPerTexel(format) == 1 ? GL_R8 : GL_RGBA8; }
inline GLenum TransferFormat(D3DFORMAT format) { return BytesPerTexel(format) == 1 ? GL_RED : GL_RGBA; }

// Where a texture's texels live in GL: a layer of a pool's array texture, or a texture of its own.
// Textures made from one image share one storage until one of them is written to.
struct GlTextureStorage {
    GlTextureStorage(TextureStore& store, UINT width, UINT height, UINT levels, D3DFORMAT format);
    ~GlTextureStorage();
    GlTextureStorage(const GlTextureStorage&) = delete;
    GlTextureStorage& operator=(const GlTextureStorage&) = delete;

    UINT Width(UINT level) const { return width >> level ? width >> level : 1; }
    UINT Height(UINT level) const { return height >> level ? height >> level : 1; }
    size_t LevelBytes(UINT level) const;
    size_t Bytes() const;  // every level
    bool Placed() const { return pool || name; }
    GLuint Name() const;

    TextureStore& store;
    UINT width, height, levels;
    D3DFORMAT format;
    GLuint name = 0;              // its own texture (plain path)
    TexturePool* pool = nullptr;  // pooled path: null until the device places it
    int layer = 0;
    bool failed = false;           // GL could not hold it: drawn as no texture
    std::vector<uint8_t> written;  // per level: GL holds contents written to it
    const void* imageKey = nullptr;
    std::shared_ptr<void> image;  // the image file shown, kept while textures share it
};

// A texture as the store sees it: its storage and the uploads it owes.
class StoredTexture {
public:
    virtual const std::shared_ptr<GlTextureStorage>& Storage() const = 0;
    // Uploads the levels written through locks (placing the storage first) and drops their copies.
    virtual void Settle() = 0;
    bool pendingFill = false;  // GL work is owed before the texture is used: deferred fills, uploads

protected:
    ~StoredTexture() = default;
};

// Textures of one size, level count and format share an array texture, one layer each, so a
// frame binds a handful of arrays once instead of a texture per change (llvmpipe copies its whole
// fragment state on every binding change). Arrays are made at the size a load needs (GL clears
// every layer it allocates) and go when their last layer is freed.
struct TexturePool {
    UINT width, height, levels;
    D3DFORMAT format;
    GLuint name = 0;
    std::vector<GlTextureStorage*> layers;  // null where free; size = capacity
    size_t used = 0;
};

// What a device holds, for tests that check a level leaves nothing behind.
struct GlResourceCounts {
    size_t textures = 0;  // texture objects
    size_t storages = 0;  // their GL storages (textures showing one image share one)
    size_t arrays = 0;    // array textures of the pools
    size_t buffers = 0;   // vertex and index buffers
    size_t storageBytes = 0;
};

// What the store asks of the device that owns it.
class TextureStoreHost {
public:
    virtual bool MakeCurrent() = 0;
    // The pending draws go to the GL before a texture they read changes.
    virtual void FlushBatch() = 0;
    virtual bool TextureBound(const StoredTexture* texture) const = 0;
    // A texture now shows other storage; where it is bound, the stage must be bound again.
    virtual void BoundTextureMoved(const StoredTexture* texture) = 0;
    // An array texture is deleted: nothing may name it any more.
    virtual void PoolGone(const TexturePool* pool) = 0;

protected:
    ~TextureStoreHost() = default;
};

class TextureStore {
public:
    TextureStore(TextureStoreHost& host, GlBindings& bindings) : host_(host), bindings_(bindings) {}
    // Reads what the GL can do (the context is current); pooled: storages go into pools.
    void Initialize(bool pooled);
    // Waits for every fill still pending (their producers must be done before the textures go).
    void WaitForFills();
    // Deletes the pools (the context is current).
    void Release();

    // ---- storages ----
    void StorageMade(GlTextureStorage* storage);
    void StorageGone(GlTextureStorage* storage);
    // Gives every storage still waiting a layer (of the kind of `like`, or all), in arrays sized
    // for all of them at once.
    void PlaceStorages(const GlTextureStorage* like = nullptr);
    void ReadStorageLevel(const GlTextureStorage& storage, UINT level, uint8_t* out);
    void CopyStorage(const GlTextureStorage& from, GlTextureStorage& to);
    // The storage textures of this image share, made when none of that size exists: *fresh says so.
    // Null when storages cannot be shared on this GL (copying one on write needs glCopyImageSubData).
    std::shared_ptr<GlTextureStorage> ImageStorage(const std::shared_ptr<void>& image, UINT width, UINT height,
                                                   UINT levels, D3DFORMAT format, bool* fresh);
    bool SharesImages() const { return copyImage_; }

    // ---- textures and their fills ----
    void TextureMade() { ++textureCount_; }
    // A texture is going: its pending fills are waited for and dropped.
    void TextureGone(StoredTexture* texture);
    void TextureMoved(StoredTexture* texture) { host_.BoundTextureMoved(texture); }
    void Defer(StoredTexture* texture, std::function<void()> waitReady, std::function<void()> fill);
    // Levels written through locks: uploaded when the texture is next needed.
    void OweSettle(StoredTexture* texture);
    void RunTextureFills(StoredTexture* texture);
    // Before a draw: its deferred fills, the levels written through locks, and a place in GL.
    void RunPendingFill(StoredTexture* texture);
    void CompleteDeferredFills();

    // A frame was presented: memory freed around a load goes back a few frames after it.
    void Presented();
    GlResourceCounts Counts(size_t resources) const;

private:
    struct PendingFill {
        StoredTexture* texture;
        std::function<void()> waitReady;
        std::function<void()> fill;
    };
    bool MakePool(UINT width, UINT height, UINT levels, D3DFORMAT format, size_t capacity);
    void ForgetPool(TexturePool* pool);
    void StorageFreed();
    void OweRelease();

    TextureStoreHost& host_;
    GlBindings& bindings_;
    bool pooled_ = false;
    GLint maxArrayLayers_ = 256;
    bool copyImage_ = false;    // glCopyImageSubData
    bool getSubImage_ = false;  // glGetTextureSubImage
    std::vector<std::unique_ptr<TexturePool>> pools_;
    std::vector<GlTextureStorage*> unplaced_;  // pooled, waiting for a layer
    std::map<const void*, std::weak_ptr<GlTextureStorage>> imageStorages_;
    size_t storageCount_ = 0;
    size_t textureCount_ = 0;
    std::vector<PendingFill> pendingFills_;
    std::vector<StoredTexture*> unsettled_;  // written through locks, not yet uploaded
    // Frames to go after a load before the memory freed around it (the old level, the first
    // frames' shader compiles) is given back, and the time it is given back by when frames are
    // slow; 0 when none is owed.
    int presentsUntilRelease_ = 0;
    std::chrono::steady_clock::time_point releaseBy_;
};

}  // namespace platform::d3d9
