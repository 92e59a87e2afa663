// Textures, surfaces and buffers of the GL device.
#include "platform/linux/d3d9/gl_resources.h"

#include <cstring>

#include "platform/linux/d3d9/gl_device.h"

namespace platform::d3d9 {

namespace {
constexpr DWORD kNotLocked = 0xFFFFFFFFu;
}

// ---- textures ----

GlTexture::GlTexture(GlDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                     D3DPOOL pool)
    : device_(device),
      width_(width),
      height_(height),
      usage_(usage),
      format_(format),
      pool_(pool),
      texel_(BytesPerTexel(format)) {
    device_->HoldForResource();
    levels_.resize(levels);
    for (UINT i = 0; i < levels; ++i)
        levels_[i].assign(static_cast<size_t>(Width(i)) * Height(i) * texel_, 0);
    lockFlags_.assign(levels, kNotLocked);
    surfaces_.assign(levels, nullptr);

    if (device_->Pooled()) {
        device_->AttachToPool(this, width, height, levels, format);
        return;
    }
    glGenTextures(1, &name_);
    device_->BindTextureForUpload(name_);
    SetTextureParameters(GL_TEXTURE_2D, levels, format);
    // Storage only: each level is uploaded when it is unlocked.
    for (UINT i = 0; i < levels; ++i) {
        const bool one = texel_ == 1;
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), one ? GL_R8 : GL_RGBA8, static_cast<GLsizei>(Width(i)),
                     static_cast<GLsizei>(Height(i)), 0, one ? GL_RED : GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    }
}

GLuint GlTexture::Name() const { return texturePool_ ? texturePool_->name : name_; }

GlTexture::~GlTexture() {
    device_->ForgetTexture(this);
    if (texturePool_) {
        device_->DetachFromPool(this);
    } else if (name_ && device_->MakeCurrent()) {
        glDeleteTextures(1, &name_);
    }
    device_->DropForResource();
}

ULONG GlTexture::Release() {
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT GlTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= levels_.size()) return D3DERR_INVALIDCALL;
    *desc =
        D3DSURFACE_DESC{format_, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0, Width(level), Height(level)};
    return D3D_OK;
}

HRESULT GlTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface || level >= levels_.size()) return D3DERR_INVALIDCALL;
    if (surfaces_[level]) {
        surfaces_[level]->AddRef();
    } else {
        surfaces_[level] = new GlSurface(this, level);
    }
    *surface = surfaces_[level];
    return D3D_OK;
}

HRESULT GlTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    if (!lockedRect || level >= levels_.size() || lockFlags_[level] != kNotLocked) return D3DERR_INVALIDCALL;
    const LONG w = static_cast<LONG>(Width(level));
    const LONG h = static_cast<LONG>(Height(level));
    LONG x = 0, y = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > w || rect->bottom > h || rect->left >= rect->right ||
            rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        x = rect->left;
        y = rect->top;
    }
    // Someone reading or writing it must see the deferred contents first.
    if (pendingFill) device_->RunPendingFill(this);
    lockFlags_[level] = flags;
    lockedRect->Pitch = w * texel_;
    lockedRect->pBits = levels_[level].data() + (static_cast<size_t>(y) * w + x) * texel_;
    return D3D_OK;
}

HRESULT GlTexture::UnlockRect(UINT level) {
    if (level >= levels_.size() || lockFlags_[level] == kNotLocked) return D3DERR_INVALIDCALL;
    const bool readOnly = lockFlags_[level] & D3DLOCK_READONLY;
    lockFlags_[level] = kNotLocked;
    if (!readOnly) Upload(level);
    return D3D_OK;
}

void GlTexture::Upload(UINT level) {
    if (!Valid() || !device_->MakeCurrent()) return;
    // A draw already batched must still see the old contents.
    device_->FlushBatch();
    device_->BindTextureForUpload(Name());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = texel_ == 1 ? GL_RED : GL_BGRA;
    const GLsizei w = static_cast<GLsizei>(Width(level)), h = static_cast<GLsizei>(Height(level));
    if (texturePool_)
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(level), 0, 0, layer_, w, h, 1, format, GL_UNSIGNED_BYTE,
                        levels_[level].data());
    else
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, w, h, format, GL_UNSIGNED_BYTE,
                        levels_[level].data());
}

void GlTexture::UploadAll() {
    for (UINT level = 0; level < levels_.size(); ++level)
        Upload(level);
}

void SetTextureParameters(GLenum target, UINT levels, D3DFORMAT format) {
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
    if (BytesPerTexel(format) == 1) {
        // One channel lives in red: L8 shows it as grey, A8 as alpha over black.
        const GLint luminance[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        const GLint alpha[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
        glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, format == D3DFMT_L8 ? luminance : alpha);
    } else if (format == D3DFMT_X8R8G8B8) {
        glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_ONE);  // the fourth byte means nothing
    }
}

ULONG GlSurface::Release() {
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// ---- buffers ----

GlBufferData::GlBufferData(GlDevice* device, GLenum target, UINT length)
    : device_(device), target_(target), bytes_(length, 0) {
    device_->HoldForResource();
    glGenBuffers(1, &name_);
    device_->BindBufferForUpload(name_);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(length), nullptr, GL_STATIC_DRAW);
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
    locked_ = true;
    readOnly_ = flags & D3DLOCK_READONLY;
    lockOffset_ = offset;
    lockSize_ = size;
    *data = bytes_.data() + offset;
    return D3D_OK;
}

HRESULT GlBufferData::Unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    if (readOnly_ || lockSize_ == 0 || !device_->MakeCurrent()) return D3D_OK;
    device_->FlushBatch();
    device_->BindBufferForUpload(name_);
    glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_, bytes_.data() + lockOffset_);
    (void)target_;
    return D3D_OK;
}

GlVertexBuffer::~GlVertexBuffer() { device_->ForgetVertexBuffer(this); }

ULONG GlVertexBuffer::Release() {
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

GlIndexBuffer::~GlIndexBuffer() { device_->ForgetIndexBuffer(this); }

ULONG GlIndexBuffer::Release() {
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

}  // namespace platform::d3d9
