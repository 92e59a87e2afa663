// Textures, surfaces, buffers and fonts of the recording device: memory-backed, logged.
#include <cstring>

#include "platform/linux/d3d9/device_state.h"
#include "platform/linux/recording/call_text.h"
#include "platform/linux/recording/recording_resources.h"

namespace platform {

using recording::Call;
using recording::Num;

ULONG RecordingObject::AddRefObject() {
    Record(label_ + ".AddRef()");
    return ++refs_;
}

// The call is logged even when the count is already 0. That case returns early, since the unsigned
// count would otherwise wrap to a huge value and the object would look live again. Reaching 0 runs
// Free, which drops contents but does not delete the object, so reading refs_ afterwards is valid.
ULONG RecordingObject::ReleaseObject() {
    Record(label_ + ".Release()");
    if (refs_ == 0) {
        home_->CountOverRelease();
        return 0;
    }
    if (--refs_ == 0) Free();
    return refs_;
}

void RecordingObject::Record(const std::string& call) { home_->Record(call); }

// ---- textures ----

RecordingTexture::RecordingTexture(RecordingHome* home, std::string label, UINT width, UINT height, UINT levels,
                                   DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : RecordingObject(home, std::move(label)),
      width_(width),
      height_(height),
      usage_(usage),
      format_(format),
      pool_(pool) {
    // Each level halves both sides and stops at 1, stored as tight rows of zeros. An 8x2 texture
    // of 4 levels gets 8x2, 4x1, 2x1 and 1x1; at 4 bytes a texel that is 64, 16, 8 and 4 bytes.
    const size_t texel = static_cast<size_t>(d3d9::BytesPerTexel(format));
    for (UINT i = 0; i < levels; ++i) {
        UINT w = width >> i ? width >> i : 1;
        UINT h = height >> i ? height >> i : 1;
        levels_.emplace_back(static_cast<size_t>(w) * h * texel, 0);
    }
    locked_.assign(levels, false);
    surfaces_.assign(levels, nullptr);
}

// The interface and RecordingObject are separate bases, so every class here overrides AddRef and
// Release to lead interface calls to the one shared count.
ULONG RecordingTexture::AddRef() { return AddRefObject(); }
ULONG RecordingTexture::Release() { return ReleaseObject(); }

// Swapping with an empty vector gives the memory back, which clear() need not do. The outer vector
// keeps its size, so LevelCount() stays the same after the texture is freed.
void RecordingTexture::Free() {
    for (auto& level : levels_)
        std::vector<uint8_t>().swap(level);
}

// Must round as the constructor does, because LockLevel and UnlockLevel derive pitch and row count
// from Width and Height and would otherwise step outside the stored level.
UINT RecordingTexture::Width(int level) const {
    UINT w = width_ >> level;
    return w ? w : 1;
}

UINT RecordingTexture::Height(int level) const {
    UINT h = height_ >> level;
    return h ? h : 1;
}

DWORD RecordingTexture::GetLevelCount() {
    Record(label_ + ".GetLevelCount()");
    return LevelCount();
}

// Logs nothing, so that a surface's GetDesc can use it without a texture call showing up in the
// log. On failure desc is left untouched.
bool RecordingTexture::Describe(UINT level, D3DSURFACE_DESC* desc) const {
    if (!desc || level >= LevelCount()) return false;
    *desc = D3DSURFACE_DESC{format_,
                            D3DRTYPE_SURFACE,
                            usage_,
                            pool_,
                            D3DMULTISAMPLE_NONE,
                            0,
                            Width(static_cast<int>(level)),
                            Height(static_cast<int>(level))};
    return true;
}

HRESULT RecordingTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    Record(Call(label_ + ".GetLevelDesc", Num(level)));
    return Describe(level, desc) ? D3D_OK : D3DERR_INVALIDCALL;
}

// A level has at most one live surface. A second request returns the same one with its count
// raised, and that shows in the log as an extra "surf#1.AddRef()" line. Once the surface is freed,
// the next request makes a new one with a new number.
HRESULT RecordingTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface || level >= LevelCount() || !Live()) {
        Record(Call(label_ + ".GetSurfaceLevel", Num(level)) + "->null");
        return D3DERR_INVALIDCALL;
    }
    RecordingSurface* s = surfaces_[level];
    if (s) {
        Record(Call(label_ + ".GetSurfaceLevel", Num(level)) + "->" + s->Label());
        s->AddRef();
    } else {
        // The surface is made before the call is logged, because the log line ends with its label.
        s = home_->AddSurface(this, level);
        surfaces_[level] = s;
        Record(Call(label_ + ".GetSurfaceLevel", Num(level)) + "->" + s->Label());
    }
    *surface = s;
    return D3D_OK;
}

// Without this the next GetSurfaceLevel would hand out the freed surface again.
void RecordingTexture::SurfaceGone(UINT level) {
    if (level < surfaces_.size()) surfaces_[level] = nullptr;
}

// Serves both the texture's and the surface's LockRect, so the two share one lock flag per level:
// a level locked through its surface cannot be locked through the texture. The flag is set only
// after every check has passed, so a failed lock needs no unlock and leaves lockedRect as it was.
HRESULT RecordingTexture::LockLevel(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect) {
    if (!lockedRect || level >= LevelCount() || !Live() || locked_[level]) return D3DERR_INVALIDCALL;
    const LONG w = static_cast<LONG>(Width(static_cast<int>(level)));
    const LONG h = static_cast<LONG>(Height(static_cast<int>(level)));
    const int texel = d3d9::BytesPerTexel(format_);
    LONG x = 0, y = 0;
    if (rect) {
        if (!d3d9::ValidLockRect(*rect, w, h)) return D3DERR_INVALIDCALL;
        x = rect->left;
        y = rect->top;
    }
    if (home_->Faults().lock) return D3DERR_INVALIDCALL;
    const int padding = home_->Faults().texturePitchPadding;
    if (padding > 0 && !padded_.empty()) return D3DERR_INVALIDCALL;  // one padded lock at a time
    locked_[level] = true;
    uint8_t* bits = levels_[level].data();
    LONG pitch = w * texel;
    if (padding > 0) {
        // The caller sees rows `padding` bytes apart beyond their texels; unlocking packs them back.
        paddedPitch_ = pitch + padding;
        // The whole level is copied even when a rect was asked for, since unlocking writes the
        // whole level back. A 4x4 level at 4 bytes a texel with padding 8 has its pitch go from 16
        // to 24 and takes 96 bytes; the last 8 of each row stay 0xCD unless the caller writes
        // there.
        padded_.assign(static_cast<size_t>(paddedPitch_) * h, 0xCD);
        for (LONG row = 0; row < h; ++row)
            std::memcpy(padded_.data() + row * paddedPitch_, bits + row * pitch, static_cast<size_t>(pitch));
        bits = padded_.data();
        pitch = paddedPitch_;
    }
    lockedRect->Pitch = pitch;
    // The pointer is to the rect's first texel, but the pitch is still that of the full row. With
    // pitch 24 and 4-byte texels, a rect at left 1, top 2 starts at byte 2 * 24 + 1 * 4 = 52.
    lockedRect->pBits = bits + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * texel;
    return D3D_OK;
}

HRESULT RecordingTexture::UnlockLevel(UINT level) {
    if (level >= LevelCount() || !locked_[level]) return D3DERR_INVALIDCALL;
    locked_[level] = false;
    // A non-empty padded_ is what marks a padded lock, so the fault setting may change between
    // lock and unlock. Each row copies only its texels, for instance 16 of 24 bytes, and whatever
    // was written into the padding is dropped.
    if (!padded_.empty()) {
        const size_t pitch = Width(static_cast<int>(level)) * static_cast<size_t>(d3d9::BytesPerTexel(format_));
        for (size_t row = 0; row < Height(static_cast<int>(level)); ++row)
            std::memcpy(levels_[level].data() + row * pitch, padded_.data() + row * paddedPitch_, pitch);
        padded_.clear();
    }
    return D3D_OK;
}

// Logged before any check, so refused locks appear in the log too. The flags are logged but have
// no effect on the lock.
HRESULT RecordingTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    Record(Call(label_ + ".LockRect", Num(level), recording::Rect(rect), Num(flags)));
    return LockLevel(level, lockedRect, rect);
}

HRESULT RecordingTexture::UnlockRect(UINT level) {
    Record(Call(label_ + ".UnlockRect", Num(level)));
    return UnlockLevel(level);
}

// ---- surfaces ----

RecordingSurface::RecordingSurface(RecordingHome* home, std::string label, RecordingTexture* texture, UINT level)
    : RecordingObject(home, std::move(label)), texture_(texture), level_(level) {}

ULONG RecordingSurface::AddRef() { return AddRefObject(); }
ULONG RecordingSurface::Release() { return ReleaseObject(); }

// Runs when the surface's count reaches 0. If the caller has already released the texture, giving
// up this reference is what frees the texture's bytes.
void RecordingSurface::Free() {
    texture_->SurfaceGone(level_);
    // The surface kept its texture alive; that reference goes with it, silently.
    texture_->DropSurfaceReference();
}

HRESULT RecordingSurface::GetDesc(D3DSURFACE_DESC* desc) {
    Record(label_ + ".GetDesc()");
    // Live() comes first because a freed surface no longer holds its texture.
    return Live() && texture_->Describe(level_, desc) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT RecordingSurface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    Record(Call(label_ + ".LockRect", recording::Rect(rect), Num(flags)));
    if (!Live()) return D3DERR_INVALIDCALL;
    return texture_->LockLevel(level_, lockedRect, rect);
}

HRESULT RecordingSurface::UnlockRect() {
    Record(label_ + ".UnlockRect()");
    if (!Live()) return D3DERR_INVALIDCALL;
    return texture_->UnlockLevel(level_);
}

// ---- buffers ----

HRESULT RecordingBuffer::LockBytes(UINT offset, UINT size, void** data, DWORD flags) {
    if (!data || !Live() || locked) return D3DERR_INVALIDCALL;
    const size_t length = bytes.size();
    // Only 0 and 0 together mean the whole buffer; size 0 at another offset stays an empty range.
    if (offset == 0 && size == 0) size = static_cast<UINT>(length);
    // Written as a subtraction because offset + size could wrap in 32 bits. For 440 bytes and
    // offset 400, size 40 passes and 41 fails; the first test keeps length - offset from going
    // below zero.
    if (offset > length || size > length - offset) return D3DERR_INVALIDCALL;
    if (home_->Faults().lock) return D3DERR_INVALIDCALL;
    locked = true;
    if ((usage & D3DUSAGE_DYNAMIC) && (flags & D3DLOCK_DISCARD)) ++discards;
    *data = bytes.data() + offset;
    return D3D_OK;
}

HRESULT RecordingBuffer::UnlockBytes() {
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    return D3D_OK;
}

// The size of bytes becomes 0, so a test has to read the contents before the last Release.
void RecordingBuffer::Free() { std::vector<uint8_t>().swap(bytes); }

ULONG RecordingVertexBuffer::AddRef() { return AddRefObject(); }
ULONG RecordingVertexBuffer::Release() { return ReleaseObject(); }

HRESULT RecordingVertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
    // Logs the arguments as received: a lock of the whole buffer shows as 0,0 and not as its real
    // length.
    Record(Call(label_ + ".Lock", Num(offsetToLock), Num(sizeToLock), Num(flags)));
    return LockBytes(offsetToLock, sizeToLock, data, flags);
}

HRESULT RecordingVertexBuffer::Unlock() {
    Record(label_ + ".Unlock()");
    return UnlockBytes();
}

ULONG RecordingIndexBuffer::AddRef() { return AddRefObject(); }
ULONG RecordingIndexBuffer::Release() { return ReleaseObject(); }

// Offset and size are in bytes, not indices: the seventh index of a 16-bit buffer is at offset 12.
HRESULT RecordingIndexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
    Record(Call(label_ + ".Lock", Num(offsetToLock), Num(sizeToLock), Num(flags)));
    return LockBytes(offsetToLock, sizeToLock, data, flags);
}

HRESULT RecordingIndexBuffer::Unlock() {
    Record(label_ + ".Unlock()");
    return UnlockBytes();
}

// ---- fonts ----

ULONG RecordingFont::AddRef() { return AddRefObject(); }
ULONG RecordingFont::Release() { return ReleaseObject(); }

// Null text or a freed font gives 0. Otherwise the result is the height given at creation,
// whatever the number of lines, and rect is only logged, never written, even if the format asks
// for it to be calculated.
INT RecordingFont::DrawTextA(LPD3DXSPRITE sprite, LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) {
    Record(Call(label_ + ".DrawTextA", std::string(sprite ? "sprite" : "null"), recording::Text(text, count),
                Num(count), recording::Rect(rect), Num(format), recording::Color(color)));
    return text && Live() ? height : 0;
}

}  // namespace platform
