// The textures, surfaces, buffers and fonts of the recording device: their bytes kept in memory so
// tests can read texels and vertices back, every call on them logged under their label.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/d3dx9_types.h"
#include "platform/linux/recording/recording_home.h"

namespace platform {

// What every object of the recording device shares: its label, its count, its home.
class RecordingObject {
public:
    RecordingObject(RecordingHome* home, std::string label) : home_(home), label_(std::move(label)) {}
    virtual ~RecordingObject() = default;

    const std::string& Label() const { return label_; }
    ULONG RefCount() const { return refs_; }
    bool Live() const { return refs_ > 0; }

protected:
    ULONG AddRefObject();
    ULONG ReleaseObject();
    void Record(const std::string& call);
    virtual void Free() {}

    RecordingHome* home_;
    std::string label_;
    ULONG refs_ = 1;
};

class RecordingSurface;

class RecordingTexture : public IDirect3DTexture9, public RecordingObject {
public:
    RecordingTexture(RecordingHome* home, std::string label, UINT width, UINT height, UINT levels, DWORD usage,
                     D3DFORMAT format, D3DPOOL pool);

    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD WINAPI GetLevelCount() override;
    HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT WINAPI GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT WINAPI UnlockRect(UINT level) override;

    // For tests: the bytes of a level (pitch = width * texel size, top row first).
    const std::vector<uint8_t>& Level(int level) const { return levels_.at(static_cast<size_t>(level)); }
    UINT Width(int level = 0) const;
    UINT Height(int level = 0) const;
    UINT LevelCount() const { return static_cast<UINT>(levels_.size()); }
    D3DFORMAT Format() const { return format_; }
    D3DPOOL Pool() const { return pool_; }

    // Shared with the texture's surfaces.
    HRESULT LockLevel(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect);
    HRESULT UnlockLevel(UINT level);
    bool Describe(UINT level, D3DSURFACE_DESC* desc) const;
    void SurfaceGone(UINT level);
    // A live surface holds its texture: these count that hold without logging it.
    void TakeSurfaceReference() { ++refs_; }
    void DropSurfaceReference() {
        if (refs_ && --refs_ == 0) Free();
    }

private:
    void Free() override;

    UINT width_;
    UINT height_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    std::vector<std::vector<uint8_t>> levels_;
    std::vector<bool> locked_;
    std::vector<uint8_t> padded_;  // the padded rows of the one level locked with padding
    LONG paddedPitch_ = 0;
    std::vector<RecordingSurface*> surfaces_;  // the live surface of each level, if any
};

class RecordingSurface : public IDirect3DSurface9, public RecordingObject {
public:
    RecordingSurface(RecordingHome* home, std::string label, RecordingTexture* texture, UINT level);

    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT WINAPI GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT WINAPI LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT WINAPI UnlockRect() override;

    RecordingTexture* Texture() const { return texture_; }
    UINT LevelIndex() const { return level_; }

private:
    void Free() override;

    RecordingTexture* texture_;  // holds a reference while the surface lives
    UINT level_;
};

// Vertex and index buffers: their bytes, as written through Lock.
class RecordingBuffer : public RecordingObject {
public:
    RecordingBuffer(RecordingHome* home, std::string label, UINT length, DWORD usage, DWORD format, D3DPOOL pool)
        : RecordingObject(home, std::move(label)), bytes(length), usage(usage), format(format), pool(pool) {}

    std::vector<uint8_t> bytes;
    DWORD usage;
    DWORD format;  // the FVF of a vertex buffer, the D3DFORMAT of an index buffer
    D3DPOOL pool;
    bool locked = false;
    int discards = 0;  // locks of a dynamic buffer with D3DLOCK_DISCARD (the memory is kept as it was)

protected:
    HRESULT LockBytes(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT UnlockBytes();
    void Free() override;
};

class RecordingVertexBuffer : public IDirect3DVertexBuffer9, public RecordingBuffer {
public:
    using RecordingBuffer::RecordingBuffer;
    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT WINAPI Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT WINAPI Unlock() override;
};

class RecordingIndexBuffer : public IDirect3DIndexBuffer9, public RecordingBuffer {
public:
    using RecordingBuffer::RecordingBuffer;
    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT WINAPI Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT WINAPI Unlock() override;
};

// The font the recording device makes for D3DXCreateFontA: DrawTextA is logged, nothing drawn.
class RecordingFont : public ID3DXFont, public RecordingObject {
public:
    RecordingFont(RecordingHome* home, std::string label, INT height, UINT weight, std::string face)
        : RecordingObject(home, std::move(label)), height(height), weight(weight), face(std::move(face)) {}

    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    // Returns the font height, as D3DX returns the height of the text drawn.
    INT WINAPI DrawTextA(LPD3DXSPRITE sprite, LPCSTR text, INT count, LPRECT rect, DWORD format,
                         D3DCOLOR color) override;

    INT height;
    UINT weight;
    std::string face;
};

}  // namespace platform
