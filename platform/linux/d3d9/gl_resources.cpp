// Textures, surfaces and buffers of the GL device.
#include "platform/linux/d3d9/gl_resources.h"

#include <atomic>
#include <cstring>

#include "platform/linux/d3d9/gl_bindings.h"
#include "platform/linux/d3d9/gl_texture_store.h"
#include "platform/linux/memory_release.h"

namespace platform::d3d9 {

namespace {
constexpr DWORD kNotLocked = 0xFFFFFFFFu;
// A copy this large is freed on the release thread, as decoded levels are.
constexpr size_t kFreeElsewhereBytes = size_t(256) << 10;
}  // namespace

// ---- textures ----

GlTexture::GlTexture(ResourceHost* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                     D3DPOOL pool)
    : GlTexture(device, std::make_shared<GlTextureStorage>(device->Textures(), width, height, levels, format), usage,
                pool) {}

GlTexture::GlTexture(ResourceHost* device, std::shared_ptr<GlTextureStorage> storage, DWORD usage, D3DPOOL pool)
    : device_(device),
      usage_(usage),
      pool_(pool),
      texel_(BytesPerTexel(storage->format)),
      storage_(std::move(storage)) {
    device_->HoldForResource();
    device_->Textures().TextureMade();
    const UINT levels = storage_->levels;
    copies_.resize(levels);
    dirty_.assign(levels, 0);
    lockFlags_.assign(levels, kNotLocked);
    surfaces_.assign(levels, nullptr);
    pendingFill = !storage_->Placed();  // pooled: a layer is found when it is first needed
}

GlTexture::~GlTexture() {
    device_->ForgetTexture(this);
    storage_.reset();
    device_->DropForResource();
}

ULONG GlTexture::Release() {
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT GlTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= copies_.size()) return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{storage_->format, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0,
                            Width(level),     Height(level)};
    return D3D_OK;
}

HRESULT GlTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface || level >= copies_.size()) return D3DERR_INVALIDCALL;
    if (surfaces_[level]) {
        surfaces_[level]->AddRef();
    } else {
        surfaces_[level] = new GlSurface(this, level);
    }
    *surface = surfaces_[level];
    return D3D_OK;
}

HRESULT GlTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    if (!lockedRect || level >= copies_.size()) return D3DERR_INVALIDCALL;
    // Someone reading or writing it must see the deferred contents first (a deferred fill may hold
    // a level locked until it runs).
    device_->Textures().RunTextureFills(this);
    if (lockFlags_[level] != kNotLocked) return D3DERR_INVALIDCALL;
    const LONG w = static_cast<LONG>(Width(level));
    const LONG h = static_cast<LONG>(Height(level));
    LONG x = 0, y = 0;
    if (rect) {
        if (!ValidLockRect(*rect, w, h)) return D3DERR_INVALIDCALL;
        x = rect->left;
        y = rect->top;
    }
    const bool readOnly = flags & D3DLOCK_READONLY;
    // Written to, a texture that shares its image gets storage of its own first.
    if (!readOnly && storage_.use_count() > 1) Unshare();
    std::vector<uint8_t>& copy = copies_[level];
    if (copy.empty()) {
        copy.resize(storage_->LevelBytes(level));
        if (storage_->written[level]) ReadLevel(level, copy.data());
    }
    lockFlags_[level] = flags;
    lockedRect->Pitch = w * texel_;
    lockedRect->pBits = copy.data() + (static_cast<size_t>(y) * w + x) * texel_;
    return D3D_OK;
}

HRESULT GlTexture::UnlockRect(UINT level) {
    if (level >= copies_.size() || lockFlags_[level] == kNotLocked) return D3DERR_INVALIDCALL;
    const bool readOnly = lockFlags_[level] & D3DLOCK_READONLY;
    lockFlags_[level] = kNotLocked;
    if (!readOnly) {
        // Uploaded when the texture is next needed, so a level written several times (and the
        // texture placed with the others of its load) costs one upload.
        dirty_[level] = 1;
        device_->Textures().OweSettle(this);
    }
    return D3D_OK;
}

void GlTexture::Settle() {
    bool any = false;
    for (UINT level = 0; level < copies_.size(); ++level)
        any = any || dirty_[level];
    if (!any) return;
    if (!storage_->Placed()) device_->Textures().PlaceStorages(storage_.get());
    for (UINT level = 0; level < copies_.size(); ++level) {
        if (!dirty_[level] || lockFlags_[level] != kNotLocked) continue;
        // The fourth byte of X8R8G8B8 means nothing to Direct3D; in GL it is sampled as alpha.
        if (storage_->format == D3DFMT_X8R8G8B8) {
            // A texel at a time over bounds held in locals, so the compiler vectorises it: a level
            // of 512x512 is 1 MB.
            uint8_t* const texels = copies_[level].data();
            const size_t count = copies_[level].size() / 4;
            for (size_t i = 0; i < count; ++i) {
                uint32_t value;
                std::memcpy(&value, texels + i * 4, 4);
                value |= 0xFF000000u;
                std::memcpy(texels + i * 4, &value, 4);
            }
        }
        Upload(level, copies_[level].data(), static_cast<size_t>(Width(level)) * texel_);
        dirty_[level] = 0;
        if (copies_[level].size() >= kFreeElsewhereBytes) {
            FreeSoon(std::move(copies_[level]));
            copies_[level] = std::vector<uint8_t>();
        } else {
            std::vector<uint8_t>().swap(copies_[level]);
        }
    }
}

void GlTexture::WriteLevel(UINT level, const void* texels, size_t pitch) {
    if (level >= copies_.size() || !texels) return;
    if (storage_->image && storage_->written[level]) return;
    if (!storage_->Placed()) device_->Textures().PlaceStorages(storage_.get());
    Upload(level, texels, pitch);
    dirty_[level] = 0;
    std::vector<uint8_t>().swap(copies_[level]);
}

bool GlTexture::AdoptLevel(UINT level, std::vector<uint8_t>* texels) {
    if (level >= copies_.size() || lockFlags_[level] != kNotLocked || storage_.use_count() > 1 ||
        texels->size() != storage_->LevelBytes(level)) {
        return false;
    }
    copies_[level].swap(*texels);
    std::vector<uint8_t>().swap(*texels);
    dirty_[level] = 1;
    device_->Textures().OweSettle(this);
    return true;
}

void GlTexture::Upload(UINT level, const void* texels, size_t pitch) {
    if (!storage_->Placed() || storage_->failed || !device_->MakeCurrent()) return;
    // A draw already batched must still see the old contents.
    device_->FlushBatch();
    device_->Bindings().BindTextureForUpload(Name());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / static_cast<size_t>(texel_)));
    const GLenum format = TransferFormat(storage_->format);
    const GLsizei w = static_cast<GLsizei>(Width(level)), h = static_cast<GLsizei>(Height(level));
    if (storage_->pool)
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(level), 0, 0, storage_->layer, w, h, 1, format,
                        GL_UNSIGNED_BYTE, texels);
    else
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, w, h, format, GL_UNSIGNED_BYTE, texels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    storage_->written[level] = 1;
}

void GlTexture::ReadLevel(UINT level, uint8_t* out) {
    if (!storage_->Placed() || storage_->failed || !device_->MakeCurrent()) return;
    device_->Textures().ReadStorageLevel(*storage_, level, out);
}

// Copy on write: the other textures keep the image, this one gets its own storage with the same
// contents.
void GlTexture::Unshare() {
    const std::shared_ptr<GlTextureStorage> old = storage_;
    storage_ =
        std::make_shared<GlTextureStorage>(device_->Textures(), old->width, old->height, old->levels, old->format);
    device_->Textures().CopyStorage(*old, *storage_);
    device_->Textures().TextureMoved(this);
}

ULONG GlSurface::Release() {
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// ---- buffers ----

namespace {
uint64_t NextBufferVersion() {
    static std::atomic<uint64_t> next{1};
    return next++;
}
}  // namespace

GlBufferData::GlBufferData(ResourceHost* device, GLenum target, UINT length, bool dynamic)
    : device_(device), target_(target), bytes_(length, 0), dynamic_(dynamic), version_(NextBufferVersion()) {
    device_->HoldForResource();
    glGenBuffers(1, &name_);
    device_->Bindings().BindBufferForUpload(name_);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(length), nullptr,
                 dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
}

GlBufferData::~GlBufferData() {
    if (device_->MakeCurrent()) glDeleteBuffers(1, &name_);
    device_->DropForResource();
}

HRESULT GlBufferData::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    if (!data || locked_) return D3DERR_INVALIDCALL;
    const size_t length = bytes_.size();
    if (offset == 0 && size == 0) size = static_cast<UINT>(length);
    if (offset > length || size > length - offset) return D3DERR_INVALIDCALL;
    readOnly_ = flags & D3DLOCK_READONLY;
    // The pending draws read the memory copy too (the merged path's depth-first pass): they go
    // before it changes.
    if (!readOnly_) device_->FlushBatch();
    locked_ = true;
    version_ = NextBufferVersion();
    discard_ = dynamic_ && (flags & D3DLOCK_DISCARD) && !readOnly_;
    lockOffset_ = offset;
    lockSize_ = size;
    *data = bytes_.data() + offset;
    return D3D_OK;
}

HRESULT GlBufferData::Unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    version_ = NextBufferVersion();
    if (readOnly_ || lockSize_ == 0 || !device_->MakeCurrent()) return D3D_OK;
    device_->FlushBatch();
    device_->Bindings().BindBufferForUpload(name_);
    if (discard_) {
        // Orphaned: the GL keeps the old storage for the draws that read it. The memory copy holds
        // the whole buffer, so the new storage gets all of it and both agree.
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes_.size()), bytes_.data(), GL_STREAM_DRAW);
    } else {
        glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_, bytes_.data() + lockOffset_);
    }
    (void)target_;
    return D3D_OK;
}

GlVertexBuffer::~GlVertexBuffer() { device_->ForgetBuffer(this); }

ULONG GlVertexBuffer::Release() {
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

GlIndexBuffer::~GlIndexBuffer() { device_->ForgetBuffer(this); }

ULONG GlIndexBuffer::Release() {
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

}  // namespace platform::d3d9
