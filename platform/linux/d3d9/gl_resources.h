// Textures, surfaces and buffers of the GL device. Each keeps a system-memory copy (the managed
// pool's copy, and what a lock hands out) and uploads what was written at unlock.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "platform/linux/d3d9_interfaces.h"

namespace platform::d3d9 {

class GlDevice;
struct TexturePool;
class GlSurface;

// Base and top level, and the swizzle that gives each format its meaning.
void SetTextureParameters(GLenum target, UINT levels, D3DFORMAT format);

class GlTexture : public IDirect3DTexture9 {
public:
    GlTexture(GlDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~GlTexture() override;

    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD WINAPI GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT WINAPI GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT WINAPI UnlockRect(UINT level) override;

    // The GL texture: its own, or the array of its pool.
    GLuint Name() const;
    TexturePool* Pool() const { return texturePool_; }
    int Layer() const { return layer_; }
    void SetPoolLayer(TexturePool* pool, int layer) { texturePool_ = pool, layer_ = layer; }
    bool Valid() const { return name_ || texturePool_; }
    void UploadAll();
    UINT Width(UINT level) const { return width_ >> level ? width_ >> level : 1; }
    UINT Height(UINT level) const { return height_ >> level ? height_ >> level : 1; }
    bool pendingFill = false;  // a deferred fill must run before the texture is used
    GlDevice* Device() const { return device_; }

    void SurfaceGone(UINT level) { surfaces_[level] = nullptr; }

private:
    void Upload(UINT level);

    GlDevice* device_;
    ULONG refs_ = 1;
    UINT width_;
    UINT height_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    int texel_;
    GLuint name_ = 0;                     // when not pooled
    TexturePool* texturePool_ = nullptr;  // when pooled
    int layer_ = 0;
    std::vector<std::vector<uint8_t>> levels_;
    std::vector<DWORD> lockFlags_;  // per level; kNotLocked when free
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
    GlBufferData(GlDevice* device, GLenum target, UINT length);
    ~GlBufferData();

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    GLuint Name() const { return name_; }
    UINT Length() const { return static_cast<UINT>(bytes_.size()); }
    const uint8_t* Bytes() const { return bytes_.data(); }  // the memory copy, as the GL has it after Unlock

private:
    GlDevice* device_;
    GLenum target_;
    GLuint name_ = 0;
    std::vector<uint8_t> bytes_;
    bool locked_ = false;
    bool readOnly_ = false;
    UINT lockOffset_ = 0;
    UINT lockSize_ = 0;
};

class GlVertexBuffer : public IDirect3DVertexBuffer9 {
public:
    GlVertexBuffer(GlDevice* device, UINT length) : device_(device), data(device, GL_ARRAY_BUFFER, length) {}
    ~GlVertexBuffer() override;
    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT WINAPI Lock(UINT offset, UINT size, void** bits, DWORD flags) override {
        return data.Lock(offset, size, bits, flags);
    }
    HRESULT WINAPI Unlock() override { return data.Unlock(); }

    GlDevice* device_;
    GlBufferData data;

private:
    ULONG refs_ = 1;
};

class GlIndexBuffer : public IDirect3DIndexBuffer9 {
public:
    GlIndexBuffer(GlDevice* device, UINT length, D3DFORMAT format)
        : device_(device), data(device, GL_ELEMENT_ARRAY_BUFFER, length), format(format) {}
    ~GlIndexBuffer() override;
    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT WINAPI Lock(UINT offset, UINT size, void** bits, DWORD flags) override {
        return data.Lock(offset, size, bits, flags);
    }
    HRESULT WINAPI Unlock() override { return data.Unlock(); }
    UINT IndexSize() const { return format == D3DFMT_INDEX32 ? 4 : 2; }

    GlDevice* device_;
    GlBufferData data;
    D3DFORMAT format;

private:
    ULONG refs_ = 1;
};

}  // namespace platform::d3d9
