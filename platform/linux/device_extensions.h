// What our D3DX asks of our devices beyond Direct3D 9 itself. Every device of ours (GL, headless,
// recording) implements it; D3DX finds it with ExtensionsOf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/d3dx9_types.h"

namespace platform {

// One glyph: a back-buffer rectangle in Direct3D screen coordinates (pixel centres on integers, so
// a glyph covering pixels x..x+w-1 spans x-0.5..x+w-0.5) and its place in the coverage atlas (texels).
struct TextQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

// A run of glyphs of one colour, clipped to a back-buffer rectangle. The atlas is 8-bit coverage,
// width x height, row-major; its version grows whenever new glyphs are added, so the device
// uploads it again only then.
struct TextDrawList {
    const void* atlasKey;  // identifies the atlas across calls (the font object)
    const uint8_t* atlas;
    int atlasWidth;
    int atlasHeight;
    uint64_t atlasVersion;
    const TextQuad* quads;
    size_t quadCount;
    D3DCOLOR color;
    RECT clip;
};

class DeviceExtensions {
public:
    virtual ~DeviceExtensions() = default;

    // A device may make its own font object (the recording device does, to log DrawTextA).
    // E_NOTIMPL means D3DX makes its FreeType font, which draws with DrawTextQuads.
    virtual HRESULT CreateDeviceFont(INT height, UINT weight, LPCSTR faceName, ID3DXFont** font) {
        (void)height;
        (void)weight;
        (void)faceName;
        (void)font;
        return E_NOTIMPL;
    }

    // Blends the glyphs over the back buffer in the run's colour, scaled by coverage.
    virtual void DrawTextQuads(const TextDrawList& list) = 0;

    // The atlas of a font that is going away.
    virtual void ForgetTextAtlas(const void* atlasKey) = 0;

    // A texture whose contents another thread is still producing: the device calls fill (on its
    // own thread) before the texture is first drawn with, locked, or the frame presented, after
    // waitReady returns. Devices that cannot defer call waitReady and fill at once.
    virtual void DeferTextureFill(IDirect3DTexture9* texture, std::function<void()> waitReady,
                                  std::function<void()> fill) {
        (void)texture;
        waitReady();
        fill();
    }

    // Runs every deferred fill now (load benchmarks and tools wait for textures with it).
    virtual void CompleteDeferredFills() {}

    // A texture showing an image that other textures of this device may show already: textures
    // made for the same image share one storage (until one is written to), which keeps `image`
    // alive. *fresh says whether the storage is new, so the caller must fill it. E_NOTIMPL: the
    // caller makes the texture with CreateTexture.
    virtual HRESULT CreateImageTexture(const std::shared_ptr<void>& image, UINT width, UINT height, UINT levels,
                                       D3DFORMAT format, IDirect3DTexture9** texture, bool* fresh) {
        (void)image, (void)width, (void)height, (void)levels, (void)format, (void)texture, (void)fresh;
        return E_NOTIMPL;
    }

    // Writes a whole level from rows in memory (pitch in bytes) without a lock; false when the
    // device cannot, and the caller locks.
    virtual bool WriteTextureLevel(IDirect3DTexture9* texture, UINT level, const void* texels, size_t pitch) {
        (void)texture, (void)level, (void)texels, (void)pitch;
        return false;
    }

    // Takes *texels (the level's rows, tightly packed) as the level's contents, as a lock, a write
    // of every byte and an unlock would leave them, without a copy: a caller that then locks the level
    // sees them. False, and *texels untouched, when the device cannot; the caller locks.
    virtual bool AdoptTextureLevel(IDirect3DTexture9* texture, UINT level, std::vector<uint8_t>* texels) {
        (void)texture, (void)level, (void)texels;
        return false;
    }
};

DeviceExtensions* ExtensionsOf(IDirect3DDevice9* device);

}  // namespace platform
