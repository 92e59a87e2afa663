// Texture storage: pooled textures as layers of array textures, chosen per draw by the pooled draw
// paths; on the plain path a GL texture each. Storages shown by several textures (one image file
// named by several records) are shared here, below the texture objects.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <tuple>

#include "platform/linux/d3d9/gl_device.h"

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

// The GL lets go of a deleted texture once the frames that drew it are finished: the memory goes
// back a few frames later, also when no level follows (a refused file).
void GlDevice::StorageFreed() {
    if (presentsUntilRelease_ == 0) OweRelease();
}

void GlDevice::OweRelease() {
    presentsUntilRelease_ = kPresentsBeforeRelease;
    releaseBy_ = std::chrono::steady_clock::now() + kTimeBeforeRelease;
}

void GlDevice::StorageMade(GlTextureStorage* storage) {
    ++storageCount_;
    if (Pooled()) {
        unplaced_.push_back(storage);
        return;
    }
    // The plain path has nothing to share an allocation with: its own texture, at once.
    if (!MakeCurrent()) {
        storage->failed = true;
        return;
    }
    ClearGlErrors();
    glGenTextures(1, &storage->name);
    BindTextureForUpload(storage->name);
    SetTextureParameters(GL_TEXTURE_2D, storage->levels, storage->format);
    for (UINT i = 0; i < storage->levels; ++i) {
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), InternalFormat(storage->format),
                     static_cast<GLsizei>(storage->Width(i)), static_cast<GLsizei>(storage->Height(i)), 0,
                     TransferFormat(storage->format), GL_UNSIGNED_BYTE, nullptr);
    }
    if (glGetError() == GL_OUT_OF_MEMORY) {
        glDeleteTextures(1, &storage->name);
        gl_.unitTextures[kUploadUnit] = ~0u;
        storage->name = 0;
        storage->failed = true;
    }
}

void GlDevice::StorageGone(GlTextureStorage* storage) {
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
        FlushBatch();
        if (MakeCurrent()) glDeleteTextures(1, &storage->name);
        for (auto& name : gl_.unitTextures)
            if (name == storage->name) name = ~0u;
        StorageFreed();
    }
}

bool GlDevice::MakePool(UINT width, UINT height, UINT levels, D3DFORMAT format, size_t capacity) {
    ClearGlErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    BindTextureForUpload(name);
    SetTextureParameters(GL_TEXTURE_2D_ARRAY, levels, format);
    for (UINT i = 0; i < levels; ++i) {
        const GLsizei w = static_cast<GLsizei>(std::max(width >> i, 1u));
        const GLsizei h = static_cast<GLsizei>(std::max(height >> i, 1u));
        glTexImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(i), InternalFormat(format), w, h,
                     static_cast<GLsizei>(capacity), 0, TransferFormat(format), GL_UNSIGNED_BYTE, nullptr);
    }
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        gl_.unitTextures[kUploadUnit] = ~0u;
        return false;
    }
    auto pool = std::make_unique<TexturePool>();
    *pool = TexturePool{width, height, levels, format, name, std::vector<GlTextureStorage*>(capacity, nullptr), 0};
    pools_.push_back(std::move(pool));
    return true;
}

void GlDevice::ForgetPool(TexturePool* pool) {
    FlushBatch();
    if (MakeCurrent()) glDeleteTextures(1, &pool->name);
    for (auto& name : gl_.unitTextures)
        if (name == pool->name) name = ~0u;
    path_->PoolGone(pool);
    StorageFreed();
    pools_.erase(std::remove_if(pools_.begin(), pools_.end(), [pool](const auto& p) { return p.get() == pool; }),
                 pools_.end());
}

// Every storage made since the last placement at once: free layers of arrays of its kind first,
// then new arrays just large enough for the rest.
void GlDevice::PlaceStorages(const GlTextureStorage* like) {
    if (unplaced_.empty() || !MakeCurrent()) return;
    FlushBatch();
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

void GlDevice::ReadStorageLevel(const GlTextureStorage& storage, UINT level, uint8_t* out) {
    FlushBatch();
    const GLenum format = TransferFormat(storage.format);
    const size_t bytes = storage.LevelBytes(level);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!storage.pool) {
        BindTextureForUpload(storage.name);
        glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), format, GL_UNSIGNED_BYTE, out);
    } else if (getSubImage_) {
        glGetTextureSubImage(storage.pool->name, static_cast<GLint>(level), 0, 0, storage.layer,
                             static_cast<GLsizei>(storage.Width(level)), static_cast<GLsizei>(storage.Height(level)), 1,
                             format, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bytes), out);
    } else {
        std::vector<uint8_t> all(bytes * storage.pool->layers.size());
        BindTextureForUpload(storage.pool->name);
        glGetTexImage(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(level), format, GL_UNSIGNED_BYTE, all.data());
        std::memcpy(out, all.data() + bytes * static_cast<size_t>(storage.layer), bytes);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

void GlDevice::CopyStorage(const GlTextureStorage& from, GlTextureStorage& to) {
    if (!from.Placed() || from.failed) return;
    if (!to.Placed()) PlaceStorages(&to);
    if (!to.Placed() || to.failed || !MakeCurrent()) return;
    FlushBatch();
    const GLenum target = TextureTarget();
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
            BindTextureForUpload(to.Name());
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

void GlDevice::TextureMoved(GlTexture* texture) {
    for (auto& bound : textures_)
        if (bound == texture) {
            Changing(kDirtyTextures);
            path_->TexturesForgotten();
        }
}

void GlDevice::OweSettle(GlTexture* texture) {
    // Bound and in GL already: the next draw must see the new contents, the batch the old ones.
    if (texture->Storage()->Placed() &&
        std::find(std::begin(textures_), std::end(textures_), texture) != std::end(textures_)) {
        texture->Settle();
        return;
    }
    if (std::find(unsettled_.begin(), unsettled_.end(), texture) == unsettled_.end()) unsettled_.push_back(texture);
    texture->pendingFill = true;
}

void GlDevice::RunTextureFills(GlTexture* texture) {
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

HRESULT GlDevice::CreateImageTexture(const std::shared_ptr<void>& image, UINT width, UINT height, UINT levels,
                                     D3DFORMAT format, IDirect3DTexture9** texture, bool* fresh) {
    if (!texture || !fresh || !image) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Writing to one of the textures copies the storage first, GPU side.
    if (!copyImage_) return E_NOTIMPL;
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize || BytesPerTexel(format) == 0)
        return D3DERR_INVALIDCALL;
    if (!MakeCurrent()) return D3DERR_NOTAVAILABLE;
    levels = LevelsToMake(width, height, levels);
    auto found = imageStorages_.find(image.get());
    std::shared_ptr<GlTextureStorage> storage;
    if (found != imageStorages_.end()) storage = found->second.lock();
    if (storage && !storage->failed && KindOf(storage.get()) == std::make_tuple(width, height, levels, format)) {
        *fresh = false;
    } else {
        storage = std::make_shared<GlTextureStorage>(this, width, height, levels, format);
        if (storage->failed) return D3DERR_OUTOFVIDEOMEMORY;
        storage->image = image;
        storage->imageKey = image.get();
        imageStorages_[image.get()] = storage;
        *fresh = true;
    }
    auto* made = new GlTexture(this, std::move(storage), 0, D3DPOOL_MANAGED);
    *texture = made;
    return D3D_OK;
}

bool GlDevice::WriteTextureLevel(IDirect3DTexture9* texture, UINT level, const void* texels, size_t pitch) {
    auto* ours = dynamic_cast<GlTexture*>(texture);
    if (!ours || ours->Device() != this) return false;
    ours->WriteLevel(level, texels, pitch);
    return true;
}

GlResourceCounts GlDevice::ResourceCounts() const {
    GlResourceCounts counts;
    counts.textures = textureCount_;
    counts.storages = storageCount_;
    counts.arrays = pools_.size();
    counts.buffers = resourceRefs_ - textureCount_;
    for (const auto& pool : pools_) {
        for (const GlTextureStorage* storage : pool->layers)
            if (storage) counts.storageBytes += storage->Bytes();
    }
    return counts;
}

}  // namespace platform::d3d9
