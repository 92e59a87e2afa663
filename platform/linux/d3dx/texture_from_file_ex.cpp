// D3DXCreateTextureFromFileExA and D3DXCreateTextureFromFileInMemoryEx: as D3DXCreateTextureFromFileA,
// with the caller choosing the size, the number of levels, the format and the pool. The bytes are read
// and their header checked at the call, so the image's size is known when it returns; decoding runs on
// the decode pool and the device copies the levels in before the texture is first used or locked.
// Also platform::CreatePreparedTexture*, which build every level on the decode pool.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "platform/linux/d3dx/box_filter.h"
#include "platform/linux/d3dx/decode_pool.h"
#include "platform/linux/d3dx/image_cache.h"
#include "platform/linux/d3dx/texture_levels.h"
#include "platform/linux/d3dx9_functions.h"
#include "platform/linux/device_extensions.h"
#include "platform/prepared_texture.h"

namespace platform::d3dx {
namespace {

// Larger than any image a texture of the largest size can come from.
constexpr long kMaxFileBytes = 512L << 20;

// Only a regular file is read: a FIFO or a directory in its place fails at once.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
    std::FILE* file = OpenRegularFile(path);
    if (file == nullptr) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && size <= kMaxFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        // Into pages an earlier decode is done with, where there are some.
        *bytes = TakeFileBuffer(size_t(size));
        bytes->resize(size_t(size));
        bytes->resize(std::fread(bytes->data(), 1, bytes->size(), file));
    }
    std::fclose(file);
    return ok;
}

// A side asked for: the image's own, its power of two, or an explicit one that holds the image.
bool ChooseSide(UINT asked, int image, int* side) {
    if (asked == D3DX_DEFAULT_NONPOW2 || asked == D3DX_FROM_FILE) {
        *side = image;
    } else if (asked == 0 || asked == D3DX_DEFAULT) {
        *side = int(RoundUpToPowerOfTwo(unsigned(image)));
    } else if (asked >= UINT(image) && asked <= UINT(kMaxImageDimension)) {
        *side = int(asked);
    } else {
        return false;  // shrinking is not in our subset
    }
    return true;
}

struct PendingImage {
    std::vector<uint8_t> bytes;
    ImageInfo info;
    int width = 0;  // of the texture
    int height = 0;
    int levelCount = 0;
    bool mips = true;  // else only the top level is filled, the rest left as the device made them
    TextureLevels levels;
    // Instead, when only the top level is filled at the image's own size: its rows, which a device
    // that can takes over as they are.
    std::vector<uint8_t> top;
    // Set for a prepared texture: every level is built on the decode thread.
    PrepareTexels prepare = nullptr;
    uint64_t maxTexels = UINT64_MAX;  // a larger image is refused before anything is made
    // Set when only the header was read at the call (info already probed from it): the file the
    // decode thread reads the rest from, and what it must still be.
    std::string bodyPath;
    struct stat bodyStat {};
    bool bodyLost = false;  // the file changed in between: the texels are black
    Completion ready;
};

// An uncompressed TGA (image types 1 to 3): its header and the file's size alone say whether every
// pixel is there, so the body can be read on the decode thread.
constexpr size_t kTgaHeaderBytes = 18;
bool IsUncompressedTga(const uint8_t* head, size_t size) {
    return size >= kTgaHeaderBytes && !(head[0] == 0xFF && head[1] == 0xD8) && head[2] >= 1 && head[2] <= 3;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The header, the file's identity, and its image information probed from the header and the size.
// False when the file is no such TGA (the caller reads it all).
bool ReadHeaderOnly(const char* path, PendingImage* pending) {
    std::FILE* file = OpenRegularFile(path);
    if (file == nullptr) return false;
    struct stat st {};
    uint8_t head[kTgaHeaderBytes];
    const bool ok = fstat(fileno(file), &st) == 0 && st.st_size <= kMaxFileBytes &&
                    std::fread(head, 1, sizeof head, file) == sizeof head && IsUncompressedTga(head, sizeof head) &&
                    // For these types the probe reads the header and weighs the rest by its size.
                    ProbeImage(head, size_t(st.st_size), &pending->info);
    std::fclose(file);
    if (!ok) return false;
    pending->bodyPath = path;
    pending->bodyStat = st;
    return true;
}

// On the decode thread: the whole file, if it is still the one probed.
void ReadBody(PendingImage& pending) {
    std::vector<uint8_t> bytes;
    ImageInfo again;
    pending.bodyLost = true;
    std::FILE* file = OpenRegularFile(pending.bodyPath.c_str());
    if (file == nullptr) return;
    struct stat st {};
    if (fstat(fileno(file), &st) == 0 && SameFile(st, pending.bodyStat)) {
        bytes = TakeFileBuffer(size_t(st.st_size));
        bytes.resize(size_t(st.st_size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        pending.bodyLost = !ProbeImage(bytes.data(), bytes.size(), &again) || again.width != pending.info.width ||
                           again.height != pending.info.height || again.hasAlpha != pending.info.hasAlpha;
    }
    std::fclose(file);
    pending.bytes = std::move(bytes);
}

// The image at its own size, changed by the caller's function, then each level below filtered from
// the one above as D3DXFilterTexture filters them. The fourth byte is 255 throughout, as the device
// shows X8R8G8B8, so the levels can go to it as they are.
void BuildPreparedLevels(PendingImage& pending) {
    TextureLevels& out = pending.levels;
    LayOutLevels(pending.width, pending.height, pending.levelCount, &out);
    uint32_t* top = out.texels.get();
    if (pending.bodyLost) {
        std::memset(top, 0, size_t(pending.width) * size_t(pending.height) * 4);
    } else {
        DecodeImage(pending.bytes.data(), pending.bytes.size(), pending.info, top);
    }
    pending.prepare(reinterpret_cast<uint8_t*>(top), pending.width, pending.height, pending.width * 4);
    const size_t topTexels = size_t(pending.width) * size_t(pending.height);
    for (size_t t = 0; t < topTexels; ++t)
        top[t] |= 0xFF000000u;
    for (size_t i = 1; i < out.levels.size(); ++i) {
        const TextureLevel& above = out.levels[i - 1];
        const TextureLevel& below = out.levels[i];
        FilterLevel(reinterpret_cast<const uint8_t*>(out.Level(i - 1)), above.width * 4, UINT(above.width),
                    UINT(above.height), reinterpret_cast<uint8_t*>(out.Level(i)), below.width * 4, UINT(below.width),
                    UINT(below.height), 4);
    }
}

// On a decode thread, so the texels are allocated only once decoding starts.
void BuildImageLevels(PendingImage& pending) {
    if (pending.prepare) {
        BuildPreparedLevels(pending);
        return;
    }
    if ((!pending.mips || pending.levelCount == 1) && pending.width == pending.info.width &&
        pending.height == pending.info.height) {
        pending.top.resize(size_t(pending.width) * size_t(pending.height) * 4);
        DecodeImage(pending.bytes.data(), pending.bytes.size(), pending.info,
                    reinterpret_cast<uint32_t*>(pending.top.data()));
        return;
    }
    TextureLevels& out = pending.levels;
    LayOutLevels(pending.width, pending.height, pending.mips ? pending.levelCount : 1, &out);
    const TextureLevel& top = out.levels.front();
    if (top.width == pending.info.width && top.height == pending.info.height) {
        DecodeImage(pending.bytes.data(), pending.bytes.size(), pending.info, out.texels.get());
    } else {
        std::vector<uint32_t> image(size_t(pending.info.width) * size_t(pending.info.height));
        DecodeImage(pending.bytes.data(), pending.bytes.size(), pending.info, image.data());
        StretchBilinear(image.data(), pending.info.width, pending.info.height, out.texels.get(), top.width, top.height);
    }
    if (out.levels.size() > 1) GenerateMips(&out);
}

void CopyTopLevel(IDirect3DTexture9* texture, const std::vector<uint8_t>& rows, int width, int height) {
    D3DLOCKED_RECT locked;
    if (texture->LockRect(0, &locked, nullptr, 0) < 0) return;
    const size_t rowBytes = size_t(width) * 4;
    if (locked.pBits && locked.Pitch >= INT(rowBytes)) {
        for (int y = 0; y < height; ++y) {
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                        rows.data() + size_t(y) * rowBytes, rowBytes);
        }
    }
    texture->UnlockRect(0);
}

// Straight from the levels' rows where `extensions` (when given) can take them, else through locks.
void CopyImageLevels(IDirect3DTexture9* texture, const TextureLevels& levels, DeviceExtensions* extensions = nullptr) {
    for (UINT i = 0; i < texture->GetLevelCount() && i < UINT(levels.levels.size()); ++i) {
        const TextureLevel& level = levels.levels[i];
        if (extensions && extensions->WriteTextureLevel(texture, i, levels.Level(i), size_t(level.width) * 4)) continue;
        D3DLOCKED_RECT locked;
        if (texture->LockRect(i, &locked, nullptr, 0) < 0) continue;
        const size_t rowBytes = size_t(level.width) * 4;
        if (locked.pBits && locked.Pitch >= INT(rowBytes)) {
            for (int y = 0; y < level.height; ++y) {
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                            levels.texels.get() + level.offset + size_t(y) * size_t(level.width), rowBytes);
            }
        }
        texture->UnlockRect(i);
    }
}

// Both forms, once the image's bytes are in pending->bytes.
HRESULT CreateTextureFromBytes(IDirect3DDevice9* device, std::shared_ptr<PendingImage> pending, UINT width, UINT height,
                               UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                               DWORD mipFilter, D3DXIMAGE_INFO* srcInfo, IDirect3DTexture9** texture) {
    if (pending->bodyPath.empty() && !ProbeImage(pending->bytes.data(), pending->bytes.size(), &pending->info)) {
        return D3DXERR_INVALIDDATA;
    }
    const ImageInfo& info = pending->info;

    int textureWidth = 0;
    int textureHeight = 0;
    if (!ChooseSide(width, info.width, &textureWidth) || !ChooseSide(height, info.height, &textureHeight)) {
        return D3DERR_NOTAVAILABLE;
    }
    const bool resized = textureWidth != info.width || textureHeight != info.height;
    if (resized && (filter & 0xFF) == D3DX_FILTER_NONE) return D3DERR_NOTAVAILABLE;
    const int fullChain = FullMipLevelCount(textureWidth, textureHeight);
    int levelCount = fullChain;
    if (mipLevels == D3DX_FROM_FILE) {
        levelCount = 1;
    } else if (mipLevels != 0 && mipLevels != D3DX_DEFAULT && mipLevels < UINT(fullChain)) {
        levelCount = int(mipLevels);
    }
    if (format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE) {
        format = info.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    }
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;

    if (srcInfo) {
        srcInfo->Width = UINT(info.width);
        srcInfo->Height = UINT(info.height);
        srcInfo->Depth = 1;
        srcInfo->MipLevels = 1;
        srcInfo->Format = info.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        srcInfo->ResourceType = D3DRTYPE_TEXTURE;
        srcInfo->ImageFileFormat = info.kind == ImageKind::Jpeg ? D3DXIFF_JPG : D3DXIFF_TGA;
    }

    if (uint64_t(info.width) * uint64_t(info.height) > pending->maxTexels) return E_OUTOFMEMORY;

    // A budget of decoded texels shared with D3DXCreateTextureFromFileA takes its share here, before
    // the texture or its levels are allocated.
    IDirect3DTexture9* created = nullptr;
    const HRESULT hr = device->CreateTexture(UINT(textureWidth), UINT(textureHeight), UINT(levelCount), usage, format,
                                             pool, &created, nullptr);
    if (hr < 0) return hr;
    if (!created) return E_FAIL;

    pending->width = textureWidth;
    pending->height = textureHeight;
    pending->levelCount = levelCount;
    // Any mip filter but none is a box filter here.
    pending->mips = (mipFilter & 0xFF) != D3DX_FILTER_NONE;
    DecodePool::Shared().Submit([pending] {
        if (!pending->bodyPath.empty()) ReadBody(*pending);
        BuildImageLevels(*pending);
        GiveFileBuffer(std::move(pending->bytes));
        pending->bytes = std::vector<uint8_t>();
        pending->ready.Signal();
    });
    auto waitReady = [pending] { pending->ready.Wait(); };
    platform::DeviceExtensions* extensions = platform::ExtensionsOf(device);
    auto fill = [pending, created, extensions] {
        if (pending->prepare) {
            // Every byte already as the device shows it: no lock copy, no second pass.
            CopyImageLevels(created, pending->levels, extensions);
        } else if (pending->top.empty()) {
            CopyImageLevels(created, pending->levels);
        } else if (!extensions || !extensions->AdoptTextureLevel(created, 0, &pending->top)) {
            CopyTopLevel(created, pending->top, pending->width, pending->height);
        }
        // Unmapping the decoded levels is no work for the device thread.
        if (pending->levels.texels) {
            auto done = std::make_shared<TextureLevels>(std::move(pending->levels));
            DecodePool::Shared().Submit([done] {});
        }
        pending->levels = TextureLevels();
        pending->top = std::vector<uint8_t>();
    };
    if (extensions) {
        extensions->DeferTextureFill(created, std::move(waitReady), std::move(fill));
    } else {
        waitReady();
        fill();
    }
    *texture = created;
    return D3D_OK;
}

}  // namespace
}  // namespace platform::d3dx

HRESULT WINAPI D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE9 device, LPCSTR srcFile, UINT width, UINT height,
                                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                            DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                            PALETTEENTRY* palette, LPDIRECT3DTEXTURE9* texture) {
    using namespace platform::d3dx;
    (void)palette;  // no palettised formats
    if (!device || !srcFile || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (colorKey != 0) return D3DERR_NOTAVAILABLE;
    auto pending = std::make_shared<PendingImage>();
    if (!ReadWholeFile(srcFile, &pending->bytes)) return D3DXERR_INVALIDDATA;
    return CreateTextureFromBytes(device, std::move(pending), width, height, mipLevels, usage, format, pool, filter,
                                  mipFilter, srcInfo, texture);
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 device, LPCVOID srcData, UINT srcDataSize,
                                                   UINT width, UINT height, UINT mipLevels, DWORD usage,
                                                   D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                   D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                                   LPDIRECT3DTEXTURE9* texture) {
    using namespace platform::d3dx;
    (void)palette;
    if (!device || !srcData || srcDataSize == 0 || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (colorKey != 0) return D3DERR_NOTAVAILABLE;
    // The same limit as a file's.
    if (srcDataSize > UINT(kMaxFileBytes)) return D3DXERR_INVALIDDATA;
    auto pending = std::make_shared<PendingImage>();
    const auto* bytes = static_cast<const uint8_t*>(srcData);
    pending->bytes = TakeFileBuffer(srcDataSize);
    pending->bytes.assign(bytes, bytes + srcDataSize);
    return CreateTextureFromBytes(device, std::move(pending), width, height, mipLevels, usage, format, pool, filter,
                                  mipFilter, srcInfo, texture);
}

namespace platform {
namespace {

HRESULT CreatePrepared(IDirect3DDevice9* device, std::shared_ptr<d3dx::PendingImage> pending, PrepareTexels prepare,
                       uint64_t maxTexels, D3DXIMAGE_INFO* info, IDirect3DTexture9** texture) {
    pending->prepare = prepare;
    pending->maxTexels = maxTexels;
    return d3dx::CreateTextureFromBytes(device, std::move(pending), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2,
                                        D3DX_DEFAULT, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                        D3DX_FILTER_NONE, info, texture);
}

}  // namespace

HRESULT CreatePreparedTextureFromFile(IDirect3DDevice9* device, const char* path, PrepareTexels prepare,
                                      uint64_t maxTexels, D3DXIMAGE_INFO* info, IDirect3DTexture9** texture) {
    if (!device || !path || !prepare || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    auto pending = std::make_shared<d3dx::PendingImage>();
    // An uncompressed TGA (as lightmap files are) is only probed here: the decode thread reads it.
    if (!d3dx::ReadHeaderOnly(path, pending.get()) && !d3dx::ReadWholeFile(path, &pending->bytes)) {
        return D3DXERR_INVALIDDATA;
    }
    return CreatePrepared(device, std::move(pending), prepare, maxTexels, info, texture);
}

HRESULT CreatePreparedTextureFromMemory(IDirect3DDevice9* device, const void* bytes, UINT size, PrepareTexels prepare,
                                        uint64_t maxTexels, D3DXIMAGE_INFO* info, IDirect3DTexture9** texture) {
    if (!device || !bytes || size == 0 || !prepare || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (size > UINT(d3dx::kMaxFileBytes)) return D3DXERR_INVALIDDATA;
    auto pending = std::make_shared<d3dx::PendingImage>();
    const auto* from = static_cast<const uint8_t*>(bytes);
    pending->bytes = d3dx::TakeFileBuffer(size);
    pending->bytes.assign(from, from + size);
    return CreatePrepared(device, std::move(pending), prepare, maxTexels, info, texture);
}

}  // namespace platform
