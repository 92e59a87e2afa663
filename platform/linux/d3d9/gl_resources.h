// Textures, surfaces and buffers of the GL device. A texture's texels live in GL only; a lock
// hands out a memory copy of its level, made then (read back if GL holds contents) and uploaded
// when the texture is next needed, then dropped. Buffers keep a memory copy and upload what was
// written at unlock.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/d3d9/device_state.h"
#include "platform/linux/d3d9/gl_texture_store.h"
#include "platform/linux/d3d9_interfaces.h"
#include "platform/linux/device_extensions.h"

namespace platform::d3d9 {

class GlSurface;
class GlTexture;
class GlVertexBuffer;
class GlIndexBuffer;

// What the resources ask of the device that made them (the GL device).
class ResourceHost {
public:
    // A live resource keeps the device, and its context, until it goes.
    virtual void HoldForResource() = 0;
    virtual void DropForResource() = 0;
    virtual bool MakeCurrent() = 0;
    // The pending draws go to the GL before what they read changes.
    virtual void FlushBatch() = 0;
    virtual TextureStore& Textures() = 0;
    virtual GlBindings& Bindings() = 0;
    // A resource is going: nothing may name it any more.
    virtual void ForgetTexture(GlTexture* texture) = 0;
    virtual void ForgetBuffer(GlVertexBuffer* buffer) = 0;
    virtual void ForgetBuffer(GlIndexBuffer* buffer) = 0;

protected:
    ~ResourceHost() = default;
};

class GlTexture final : public IDirect3DTexture9, public StoredTexture {
public:
    GlTexture(ResourceHost* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    // Another view of a storage that already exists (an image shown by several textures).
    GlTexture(ResourceHost* device, std::shared_ptr<GlTextureStorage> storage, DWORD usage, D3DPOOL pool);
    ~GlTexture() override;

    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD WINAPI GetLevelCount() override { return static_cast<DWORD>(copies_.size()); }
    HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT WINAPI GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT WINAPI UnlockRect(UINT level) override;

    // The GL texture: its own, or the array of its pool.
    GLuint Name() const { return storage_->Name(); }
    TexturePool* Pool() const { return storage_->pool; }
    int Layer() const { return storage_->layer; }
    bool Valid() const { return !storage_->failed; }
    const std::shared_ptr<GlTextureStorage>& Storage() const override { return storage_; }
    UINT Width(UINT level) const { return storage_->Width(level); }
    UINT Height(UINT level) const { return storage_->Height(level); }
    ResourceHost* Host() const { return device_; }
    // The device as D3DX sees it.
    DeviceExtensions* Device() const { return dynamic_cast<DeviceExtensions*>(device_); }

    // Uploads the levels written through locks (placing the storage first) and drops their copies.
    void Settle() override;
    // One level straight from rows in memory; pitch in bytes. A storage shared by an image that
    // already holds the level is left alone.
    void WriteLevel(UINT level, const void* texels, size_t pitch);
    // The level's lock copy becomes *texels (tightly packed, the level's size), as written through
    // a lock; false when it is locked, shared or of another size.
    bool AdoptLevel(UINT level, std::vector<uint8_t>* texels);

    void SurfaceGone(UINT level) { surfaces_[level] = nullptr; }

private:
    void Upload(UINT level, const void* texels, size_t pitch);
    void ReadLevel(UINT level, uint8_t* out);
    void Unshare();

    ResourceHost* device_;
    ULONG refs_ = 1;
    DWORD usage_;
    D3DPOOL pool_;
    int texel_;
    std::shared_ptr<GlTextureStorage> storage_;
    std::vector<std::vector<uint8_t>> copies_;  // per level: what a lock handed out, empty when none
    std::vector<uint8_t> dirty_;                // per level: the copy is newer than GL
    std::vector<DWORD> lockFlags_;              // per level; kNotLocked when free
    std::vector<GlSurface*> surfaces_;
};

class GlSurface : public IDirect3DSurface9 {
public:
    GlSurface(GlTexture* texture, UINT level) : texture_(texture), level_(level) { texture_->AddRef(); }
    ~GlSurface() override {
        texture_->SurfaceGone(level_);
        texture_->Release();
    }

    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT WINAPI GetDesc(D3DSURFACE_DESC* desc) override { return texture_->GetLevelDesc(level_, desc); }
    HRESULT WINAPI LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override {
        return texture_->LockRect(level_, lockedRect, rect, flags);
    }
    HRESULT WINAPI UnlockRect() override { return texture_->UnlockRect(level_); }

private:
    GlTexture* texture_;  // holds a reference
    UINT level_;
    ULONG refs_ = 1;
};

// What vertex and index buffers share: the bytes, the GL buffer, the lock.
class GlBufferData {
public:
    // A dynamic buffer (D3DUSAGE_DYNAMIC) is rewritten often: a lock with D3DLOCK_DISCARD gives the
    // GL fresh storage, so draws still queued on the old contents need not wait.
    GlBufferData(ResourceHost* device, GLenum target, UINT length, bool dynamic);
    ~GlBufferData();

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    GLuint Name() const { return name_; }
    UINT Length() const { return static_cast<UINT>(bytes_.size()); }
    const uint8_t* Bytes() const { return bytes_.data(); }  // the memory copy, as the GL has it after Unlock
    // A number no other contents of any buffer had: it changes with every lock and unlock.
    uint64_t Version() const { return version_; }

private:
    ResourceHost* device_;
    GLenum target_;
    GLuint name_ = 0;
    std::vector<uint8_t> bytes_;
    bool locked_ = false;
    bool readOnly_ = false;
    bool dynamic_;
    bool discard_ = false;
    UINT lockOffset_ = 0;
    UINT lockSize_ = 0;
    uint64_t version_;
};

class GlVertexBuffer : public IDirect3DVertexBuffer9 {
public:
    GlVertexBuffer(ResourceHost* device, UINT length, DWORD usage)
        : device_(device), data(device, GL_ARRAY_BUFFER, length, usage & D3DUSAGE_DYNAMIC) {}
    ~GlVertexBuffer() override;
    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT WINAPI Lock(UINT offset, UINT size, void** bits, DWORD flags) override {
        return data.Lock(offset, size, bits, flags);
    }
    HRESULT WINAPI Unlock() override { return data.Unlock(); }

    ResourceHost* device_;
    GlBufferData data;

private:
    ULONG refs_ = 1;
};

class GlIndexBuffer : public IDirect3DIndexBuffer9 {
public:
    GlIndexBuffer(ResourceHost* device, UINT length, DWORD usage, D3DFORMAT format)
        : device_(device), data(device, GL_ELEMENT_ARRAY_BUFFER, length, usage & D3DUSAGE_DYNAMIC), format(format) {}
    ~GlIndexBuffer() override;
    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT WINAPI Lock(UINT offset, UINT size, void** bits, DWORD flags) override {
        return data.Lock(offset, size, bits, flags);
    }
    HRESULT WINAPI Unlock() override { return data.Unlock(); }
    UINT IndexSize() const { return format == D3DFMT_INDEX32 ? 4 : 2; }

    ResourceHost* device_;
    GlBufferData data;
    D3DFORMAT format;

private:
    ULONG refs_ = 1;
};

}  // namespace platform::d3d9
