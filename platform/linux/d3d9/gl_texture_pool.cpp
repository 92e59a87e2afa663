// The texture store (gl_texture_store.h): pooled textures as layers of array textures, chosen per draw by the pooled
// draw paths; on the plain path a GL texture each. Storages shown by several textures (one image file named by several
// records) are shared here, below the texture objects.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <tuple>

#include "platform/linux/d3d9/gl_texture_store.h"
#include "platform/linux/memory_release.h"

namespace platform::d3d9 {

namespace {

// A layer this large gets an array of its own: no other texture's layers are cleared with it, and
// an array never grows past what the GL will allocate at once (llvmpipe refuses a resource over
// 1 GiB, and an 8192 x 8192 texture with its mips is 358 MB).
constexpr size_t kOwnArrayBytes = size_t(16) << 20;
constexpr size_t kMaxArrayBytes = size_t(256) << 20;

// A load's first frames compile their shaders; the memory freed around it goes back after these
// frames, or after this long when frames are slow.
constexpr int kPresentsBeforeRelease = 30;
constexpr std::chrono::milliseconds kTimeBeforeRelease(1000);

// So that the error checked after an allocation is the allocation's.
void ClearGlErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

auto KindOf(const GlTextureStorage* s) { return std::make_tuple(s->width, s->height, s->levels, s->format); }

}  // namespace

// ---- storage ----

GlTextureStorage::GlTextureStorage(TextureStore& store, UINT width, UINT height, UINT levels, D3DFORMAT format)
    : store(store), width(width), height(height), levels(levels), format(format), written(levels, 0) {
    store.StorageMade(this);
}

GlTextureStorage::~GlTextureStorage() { store.StorageGone(this); }

size_t GlTextureStorage::LevelBytes(UINT level) const {
    return static_cast<size_t>(Width(level)) * Height(level) * static_cast<size_t>(BytesPerTexel(format));
}

size_t GlTextureStorage::Bytes() const {
    size_t total = 0;
    for (UINT i = 0; i < levels; ++i)
        total += LevelBytes(i);
    return total;
}

GLuint GlTextureStorage::Name() const { return pool ? pool->name : name; }

void SetTextureParameters(GLenum target, UINT levels, D3DFORMAT format) {
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
    if (BytesPerTexel(format) == 1) {
        // One channel lives in red: L8 shows it as grey, A8 as alpha over black.
        const GLint luminance[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        const GLint alpha[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
        glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, format == D3DFMT_L8 ? luminance : alpha);
    } else {
        // Stored as B, G, R, A (see TransferFormat): red and blue swap back here. X8R8G8B8 keeps
        // its fourth byte at 255 in GL (Settle writes it), so both four-byte formats sample alike:
        // llvmpipe compiles a shader variant for each combination of swizzles bound to its units,
        // and keeps every one.
        const GLint bgra[4] = {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA};
        glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, bgra);
    }
}

// The GL lets go of a deleted texture once the frames that drew it are finished: the memory goes
// back a few frames later, also when no level follows (a refused file).
void TextureStore::StorageFreed() {
    if (presentsUntilRelease_ == 0) OweRelease();
}

void TextureStore::OweRelease() {
    presentsUntilRelease_ = kPresentsBeforeRelease;
    releaseBy_ = std::chrono::steady_clock::now() + kTimeBeforeRelease;
}

void TextureStore::Initialize(bool pooled) {
    pooled_ = pooled;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxArrayLayers_);
    copyImage_ = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_copy_image");
    getSubImage_ = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_get_texture_sub_image");
}

void TextureStore::WaitForFills() {
    for (auto& pending : pendingFills_)
        pending.waitReady();
    pendingFills_.clear();
}

void TextureStore::Release() {
    for (auto& pool : pools_)
        glDeleteTextures(1, &pool->name);
    pools_.clear();
}

void TextureStore::Presented() {
    if (presentsUntilRelease_ > 0 && (--presentsUntilRelease_ == 0 || std::chrono::steady_clock::now() >= releaseBy_)) {
        presentsUntilRelease_ = 0;
        ReleaseFreedMemorySoon();
    }
}

void TextureStore::StorageMade(GlTextureStorage* storage) {
    ++storageCount_;
    if (pooled_) {
        unplaced_.push_back(storage);
        return;
    }
    // The plain path has nothing to share an allocation with: its own texture, at once.
    if (!host_.MakeCurrent()) {
        storage->failed = true;
        return;
    }
    ClearGlErrors();
    glGenTextures(1, &storage->name);
    bindings_.BindTextureForUpload(storage->name);
    SetTextureParameters(GL_TEXTURE_2D, storage->levels, storage->format);
    for (UINT i = 0; i < storage->levels; ++i) {
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), InternalFormat(storage->format),
                     static_cast<GLsizei>(storage->Width(i)), static_cast<GLsizei>(storage->Height(i)), 0,
                     TransferFormat(storage->format), GL_UNSIGNED_BYTE, nullptr);
    }
    if (glGetError() == GL_OUT_OF_MEMORY) {
        glDeleteTextures(1, &storage->name);
        bindings_.UploadUnitChanged();
        storage->name = 0;
        storage->failed = true;
    }
}

void TextureStore::StorageGone(GlTextureStorage* storage) {
    --storageCount_;
    unplaced_.erase(std::remove(unplaced_.begin(), unplaced_.end(), storage), unplaced_.end());
    if (storage->imageKey) {
        auto found = imageStorages_.find(storage->imageKey);
        if (found != imageStorages_.end() && found->second.expired()) imageStorages_.erase(found);
    }
    if (TexturePool* pool = storage->pool) {
        const size_t layer = static_cast<size_t>(storage->layer);
        if (layer < pool->layers.size() && pool->layers[layer] == storage) {
            pool->layers[layer] = nullptr;
            if (--pool->used == 0) ForgetPool(pool);
        }
    } else if (storage->name) {
        // A draw still batched may use it.
        host_.FlushBatch();
        if (host_.MakeCurrent()) glDeleteTextures(1, &storage->name);
        bindings_.TextureGone(storage->name);
        StorageFreed();
    }
}

bool TextureStore::MakePool(UINT width, UINT height, UINT levels, D3DFORMAT format, size_t capacity) {
    ClearGlErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    bindings_.BindTextureForUpload(name);
    SetTextureParameters(GL_TEXTURE_2D_ARRAY, levels, format);
    for (UINT i = 0; i < levels; ++i) {
        const GLsizei w = static_cast<GLsizei>(std::max(width >> i, 1u));
        const GLsizei h = static_cast<GLsizei>(std::max(height >> i, 1u));
        glTexImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(i), InternalFormat(format), w, h,
                     static_cast<GLsizei>(capacity), 0, TransferFormat(format), GL_UNSIGNED_BYTE, nullptr);
    }
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        bindings_.UploadUnitChanged();
        return false;
    }
    auto pool = std::make_unique<TexturePool>();
    *pool = TexturePool{width, height, levels, format, name, std::vector<GlTextureStorage*>(capacity, nullptr), 0};
    pools_.push_back(std::move(pool));
    return true;
}

void TextureStore::ForgetPool(TexturePool* pool) {
    host_.FlushBatch();
    if (host_.MakeCurrent()) glDeleteTextures(1, &pool->name);
    bindings_.TextureGone(pool->name);
    host_.PoolGone(pool);
    StorageFreed();
    pools_.erase(std::remove_if(pools_.begin(), pools_.end(), [pool](const auto& p) { return p.get() == pool; }),
                 pools_.end());
}

// Every storage made since the last placement at once: free layers of arrays of its kind first,
// then new arrays just large enough for the rest.
void TextureStore::PlaceStorages(const GlTextureStorage* like) {
    if (unplaced_.empty() || !host_.MakeCurrent()) return;
    host_.FlushBatch();
    std::vector<GlTextureStorage*> waiting;
    if (like) {
        const auto kind = KindOf(like);
        auto other = std::stable_partition(unplaced_.begin(), unplaced_.end(),
                                           [&](const GlTextureStorage* s) { return KindOf(s) == kind; });
        waiting.assign(unplaced_.begin(), other);
        unplaced_.erase(unplaced_.begin(), other);
    } else {
        waiting.swap(unplaced_);
    }
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const GlTextureStorage* a, const GlTextureStorage* b) { return KindOf(a) < KindOf(b); });
    auto put = [](TexturePool& pool, size_t layer, GlTextureStorage* storage) {
        pool.layers[layer] = storage;
        ++pool.used;
        storage->pool = &pool;
        storage->layer = static_cast<int>(layer);
    };
    for (size_t first = 0; first < waiting.size();) {
        const GlTextureStorage* kind = waiting[first];
        size_t last = first;
        while (last < waiting.size() && KindOf(waiting[last]) == KindOf(kind))
            ++last;
        size_t next = first;
        for (auto& pool : pools_) {
            if (std::make_tuple(pool->width, pool->height, pool->levels, pool->format) != KindOf(kind)) continue;
            for (size_t layer = 0; layer < pool->layers.size() && next < last; ++layer)
                if (!pool->layers[layer]) put(*pool, layer, waiting[next++]);
        }
        const size_t layerBytes = std::max<size_t>(kind->Bytes(), 1);
        const size_t mostLayers = static_cast<size_t>(std::max(maxArrayLayers_, 1));
        const size_t perArray =
            layerBytes > kOwnArrayBytes ? 1 : std::min(mostLayers, std::max<size_t>(1, kMaxArrayBytes / layerBytes));
        while (next < last) {
            size_t count = std::min(perArray, last - next);
            // Out of memory: smaller arrays, down to one layer; a layer GL cannot hold fails alone.
            bool made = MakePool(kind->width, kind->height, kind->levels, kind->format, count);
            while (!made && count > 1) {
                count = (count + 1) / 2;
                made = MakePool(kind->width, kind->height, kind->levels, kind->format, count);
            }
            if (!made) {
                waiting[next++]->failed = true;
                continue;
            }
            TexturePool& pool = *pools_.back();
            for (size_t layer = 0; layer < count; ++layer)
                put(pool, layer, waiting[next++]);
        }
        first = last;
    }
}

void TextureStore::ReadStorageLevel(const GlTextureStorage& storage, UINT level, uint8_t* out) {
    host_.FlushBatch();
    const GLenum format = TransferFormat(storage.format);
    const size_t bytes = storage.LevelBytes(level);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!storage.pool) {
        bindings_.BindTextureForUpload(storage.name);
        glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), format, GL_UNSIGNED_BYTE, out);
    } else if (getSubImage_) {
        glGetTextureSubImage(storage.pool->name, static_cast<GLint>(level), 0, 0, storage.layer,
                             static_cast<GLsizei>(storage.Width(level)), static_cast<GLsizei>(storage.Height(level)), 1,
                             format, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bytes), out);
    } else {
        std::vector<uint8_t> all(bytes * storage.pool->layers.size());
        bindings_.BindTextureForUpload(storage.pool->name);
        glGetTexImage(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(level), format, GL_UNSIGNED_BYTE, all.data());
        std::memcpy(out, all.data() + bytes * static_cast<size_t>(storage.layer), bytes);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

void TextureStore::CopyStorage(const GlTextureStorage& from, GlTextureStorage& to) {
    if (!from.Placed() || from.failed) return;
    if (!to.Placed()) PlaceStorages(&to);
    if (!to.Placed() || to.failed || !host_.MakeCurrent()) return;
    host_.FlushBatch();
    const GLenum target = pooled_ ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    std::vector<uint8_t> texels;
    for (UINT level = 0; level < from.levels; ++level) {
        if (!from.written[level]) continue;
        const GLsizei w = static_cast<GLsizei>(from.Width(level)), h = static_cast<GLsizei>(from.Height(level));
        if (copyImage_) {
            glCopyImageSubData(from.Name(), target, static_cast<GLint>(level), 0, 0, from.layer, to.Name(), target,
                               static_cast<GLint>(level), 0, 0, to.layer, w, h, 1);
        } else {
            texels.resize(from.LevelBytes(level));
            ReadStorageLevel(from, level, texels.data());
            bindings_.BindTextureForUpload(to.Name());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            if (to.pool)
                glTexSubImage3D(target, static_cast<GLint>(level), 0, 0, to.layer, w, h, 1, TransferFormat(to.format),
                                GL_UNSIGNED_BYTE, texels.data());
            else
                glTexSubImage2D(target, static_cast<GLint>(level), 0, 0, w, h, TransferFormat(to.format),
                                GL_UNSIGNED_BYTE, texels.data());
        }
        to.written[level] = 1;
    }
}

void TextureStore::OweSettle(StoredTexture* texture) {
    // Bound and in GL already: the next draw must see the new contents, the batch the old ones.
    if (texture->Storage()->Placed() && host_.TextureBound(texture)) {
        texture->Settle();
        return;
    }
    if (std::find(unsettled_.begin(), unsettled_.end(), texture) == unsettled_.end()) unsettled_.push_back(texture);
    texture->pendingFill = true;
}

void TextureStore::RunTextureFills(StoredTexture* texture) {
    for (size_t i = 0; i < pendingFills_.size();) {
        if (pendingFills_[i].texture != texture) {
            ++i;
            continue;
        }
        PendingFill pending = std::move(pendingFills_[i]);
        pendingFills_.erase(pendingFills_.begin() + static_cast<ptrdiff_t>(i));
        // A load is ending: once its first frames have compiled their shaders, what was freed
        // around it (the old level, the compiles) goes back.
        OweRelease();
        pending.waitReady();
        pending.fill();
    }
}

std::shared_ptr<GlTextureStorage> TextureStore::ImageStorage(const std::shared_ptr<void>& image, UINT width,
                                                             UINT height, UINT levels, D3DFORMAT format, bool* fresh) {
    auto found = imageStorages_.find(image.get());
    std::shared_ptr<GlTextureStorage> storage;
    if (found != imageStorages_.end()) storage = found->second.lock();
    if (storage && !storage->failed && KindOf(storage.get()) == std::make_tuple(width, height, levels, format)) {
        *fresh = false;
        return storage;
    }
    storage = std::make_shared<GlTextureStorage>(*this, width, height, levels, format);
    if (storage->failed) return storage;
    storage->image = image;
    storage->imageKey = image.get();
    imageStorages_[image.get()] = storage;
    *fresh = true;
    return storage;
}

void TextureStore::TextureGone(StoredTexture* texture) {
    for (auto it = pendingFills_.begin(); it != pendingFills_.end();) {
        if (it->texture == texture) {
            it->waitReady();  // the producer must be done with it before it goes
            it = pendingFills_.erase(it);
        } else {
            ++it;
        }
    }
    unsettled_.erase(std::remove(unsettled_.begin(), unsettled_.end(), texture), unsettled_.end());
    --textureCount_;
}

void TextureStore::Defer(StoredTexture* texture, std::function<void()> waitReady, std::function<void()> fill) {
    // A second fill for the same texture replaces nothing: both run, in order.
    texture->pendingFill = true;
    pendingFills_.push_back(PendingFill{texture, std::move(waitReady), std::move(fill)});
}

// Before a draw: its deferred fills, the levels written through locks, and a place in GL.
void TextureStore::RunPendingFill(StoredTexture* texture) {
    texture->pendingFill = false;
    RunTextureFills(texture);
    unsettled_.erase(std::remove(unsettled_.begin(), unsettled_.end(), texture), unsettled_.end());
    texture->Settle();
    if (!texture->Storage()->Placed()) PlaceStorages(texture->Storage().get());
}

// Kind by kind: each kind's array is made just before the decodes that fill it are consumed (and
// freed), so the decoded levels and the arrays they go to are not all alive at once.
void TextureStore::CompleteDeferredFills() {
    while (!pendingFills_.empty()) {
        const std::shared_ptr<GlTextureStorage> kind = pendingFills_.front().texture->Storage();
        PlaceStorages(kind.get());
        std::vector<StoredTexture*> same;
        for (const PendingFill& pending : pendingFills_) {
            const GlTextureStorage& s = *pending.texture->Storage();
            if (s.width == kind->width && s.height == kind->height && s.levels == kind->levels &&
                s.format == kind->format && std::find(same.begin(), same.end(), pending.texture) == same.end())
                same.push_back(pending.texture);
        }
        for (StoredTexture* texture : same)
            RunTextureFills(texture);
    }
    PlaceStorages();
    std::vector<StoredTexture*> owed;
    owed.swap(unsettled_);
    for (StoredTexture* texture : owed) {
        texture->Settle();
        texture->pendingFill = false;
    }
}

GlResourceCounts TextureStore::Counts(size_t resources) const {
    GlResourceCounts counts;
    counts.textures = textureCount_;
    counts.storages = storageCount_;
    counts.arrays = pools_.size();
    counts.buffers = resources - textureCount_;
    for (const auto& pool : pools_) {
        for (const GlTextureStorage* storage : pool->layers)
            if (storage) counts.storageBytes += storage->Bytes();
    }
    return counts;
}

}  // namespace platform::d3d9
