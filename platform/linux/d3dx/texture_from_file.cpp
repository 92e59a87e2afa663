// D3DXCreateTextureFromFileA: the file is read and its header checked at once, so a missing or
// unreadable file fails at the call; decoding, stretching and mips run on the decode pool, and the
// device copies the levels in on its own thread before the texture is first used.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/d3dx/decode_pool.h"
#include "platform/linux/d3dx/texture_levels.h"
#include "platform/linux/d3dx9_functions.h"
#include "platform/linux/device_extensions.h"

namespace platform::d3dx {

namespace {

// Larger than any image a texture of the largest size can come from.
constexpr off_t kMaxFileBytes = off_t(512) << 20;

bool ReadRegularFile(const char* path, std::vector<uint8_t>* bytes) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes;
    if (ok) {
        bytes->resize(size_t(st.st_size));
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        bytes->resize(done);
    }
    close(fd);
    return ok;
}

// The viewer builds Windows paths (a backslash after the directory); here a backslash also
// separates directories.
bool ReadTextureFile(const char* path, std::vector<uint8_t>* bytes) {
    if (ReadRegularFile(path, bytes)) return true;
    if (!std::strchr(path, '\\')) return false;
    std::string unixPath(path);
    std::replace(unixPath.begin(), unixPath.end(), '\\', '/');
    return ReadRegularFile(unixPath.c_str(), bytes);
}

struct PendingTexture {
    std::vector<uint8_t> bytes;
    ImageInfo info;
    TextureLevels levels;
    Completion ready;
};

void CopyLevels(IDirect3DTexture9* texture, const TextureLevels& levels) {
    const UINT count = std::min<UINT>(texture->GetLevelCount(), UINT(levels.levels.size()));
    for (UINT i = 0; i < count; ++i) {
        const TextureLevel& level = levels.levels[i];
        D3DSURFACE_DESC desc;
        if (texture->GetLevelDesc(i, &desc) < 0 || desc.Width != UINT(level.width) ||
            desc.Height != UINT(level.height)) {
            continue;
        }
        D3DLOCKED_RECT locked;
        if (texture->LockRect(i, &locked, nullptr, 0) < 0) continue;
        const size_t rowBytes = size_t(level.width) * 4;
        if (locked.pBits && locked.Pitch >= INT(rowBytes)) {
            const uint32_t* src = levels.texels.data() + level.offset;
            auto* dst = static_cast<uint8_t*>(locked.pBits);
            for (int y = 0; y < level.height; ++y) {
                std::memcpy(dst + size_t(y) * size_t(locked.Pitch), src + size_t(y) * size_t(level.width), rowBytes);
            }
        }
        texture->UnlockRect(i);
    }
}

}  // namespace
}  // namespace platform::d3dx

namespace platform::d3dx {
namespace {

// What both entry points share once the bytes are in memory.
HRESULT CreateTextureFromBytes(IDirect3DDevice9* device, std::shared_ptr<PendingTexture> pending,
                               IDirect3DTexture9** texture) {
    if (!ProbeImage(pending->bytes.data(), pending->bytes.size(), &pending->info)) return D3DXERR_INVALIDDATA;

    const TextureShape shape = ShapeFor(pending->info);
    const D3DFORMAT format = pending->info.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    IDirect3DTexture9* created = nullptr;
    const HRESULT hr = device->CreateTexture(UINT(shape.width), UINT(shape.height), UINT(shape.levelCount), 0, format,
                                             D3DPOOL_MANAGED, &created, nullptr);
    if (hr < 0) return hr;
    if (!created) return E_FAIL;

    DecodePool::Shared().Submit([pending] {
        BuildLevels(pending->bytes.data(), pending->bytes.size(), pending->info, &pending->levels);
        pending->bytes = std::vector<uint8_t>();
        pending->ready.Signal();
    });
    auto waitReady = [pending] { pending->ready.Wait(); };
    auto fill = [pending, created] {
        CopyLevels(created, pending->levels);
        pending->levels = TextureLevels();
    };
    if (platform::DeviceExtensions* extensions = platform::ExtensionsOf(device)) {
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

HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR srcFile, LPDIRECT3DTEXTURE9* texture) {
    using namespace platform::d3dx;
    if (!device || !srcFile || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    auto pending = std::make_shared<PendingTexture>();
    if (!ReadTextureFile(srcFile, &pending->bytes)) return D3DXERR_INVALIDDATA;
    return CreateTextureFromBytes(device, std::move(pending), texture);
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE9 device, LPCVOID srcData, UINT srcDataSize,
                                                 LPDIRECT3DTEXTURE9* texture) {
    using namespace platform::d3dx;
    if (!device || !srcData || srcDataSize == 0 || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    auto pending = std::make_shared<PendingTexture>();
    const auto* bytes = static_cast<const uint8_t*>(srcData);
    pending->bytes.assign(bytes, bytes + srcDataSize);
    return CreateTextureFromBytes(device, std::move(pending), texture);
}
