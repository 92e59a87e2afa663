// D3DXCreateTextureFromFileA and D3DXCreateTextureFromFileInMemory: the file is opened and its
// header checked at once, so a missing or unreadable file fails at the call; decoding, stretching
// and mips run on the decode pool, and the device copies the levels in on its own thread before
// the texture is first used. Each call makes its own texture object; below that, identical images
// share one decode (and, on our GL device, one storage).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/d3dx/image_cache.h"
#include "platform/linux/d3dx/texture_levels.h"
#include "platform/linux/d3dx9_functions.h"
#include "platform/linux/device_extensions.h"

namespace platform::d3dx {

namespace {

// Larger than any image a texture of the largest size can come from.
constexpr off_t kMaxFileBytes = off_t(512) << 20;

class File {
public:
    File() = default;
    ~File() {
        if (fd_ >= 0) close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // A regular file no larger than the largest image file.
    bool Open(const char* path) {
        // Non-blocking, so that a FIFO or a device by the name is refused below instead of waited on.
        fd_ = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0) return false;
        if (fstat(fd_, &st_) != 0 || !S_ISREG(st_.st_mode) || st_.st_size > kMaxFileBytes) {
            close(fd_);
            fd_ = -1;
            return false;
        }
        return true;
    }

    ImageKey Key() const {
        return ImageKey{ImageKey::kFile, uint64_t(st_.st_dev), uint64_t(st_.st_ino), uint64_t(st_.st_size),
                        uint64_t(st_.st_mtim.tv_sec) * 1000000000ull + uint64_t(st_.st_mtim.tv_nsec)};
    }

    size_t Size() const { return size_t(st_.st_size); }

    bool Read(std::vector<uint8_t>* bytes) {
        bytes->resize(size_t(st_.st_size));
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = pread(fd_, bytes->data() + done, bytes->size() - done, off_t(done));
            if (n <= 0) break;
            done += size_t(n);
        }
        bytes->resize(done);
        return true;
    }

private:
    int fd_ = -1;
    struct stat st_ {};
};

// The viewer builds Windows paths (a backslash after the directory); here a backslash also
// separates directories.
bool OpenTextureFile(const char* path, File* file) {
    if (file->Open(path)) return true;
    if (!std::strchr(path, '\\')) return false;
    std::string unixPath(path);
    std::replace(unixPath.begin(), unixPath.end(), '\\', '/');
    return file->Open(unixPath.c_str());
}

// Where the bytes come from: read only when a decode needs them.
struct Source {
    ImageKey key;
    const char* what;                 // for the budget's message
    File* file = nullptr;             // a file, read on demand
    const uint8_t* memory = nullptr;  // or bytes the caller holds for the call
    size_t memorySize = 0;

    size_t Size() const { return file ? file->Size() : memorySize; }

    bool Bytes(std::vector<uint8_t>* out) const {
        if (file) return file->Read(out);
        out->assign(memory, memory + memorySize);
        return true;
    }
};

void CopyLevels(IDirect3DTexture9* texture, const TextureLevels& levels, DeviceExtensions* extensions) {
    const UINT count = std::min<UINT>(texture->GetLevelCount(), UINT(levels.levels.size()));
    for (UINT i = 0; i < count; ++i) {
        const TextureLevel& level = levels.levels[i];
        D3DSURFACE_DESC desc;
        if (texture->GetLevelDesc(i, &desc) < 0 || desc.Width != UINT(level.width) ||
            desc.Height != UINT(level.height)) {
            continue;
        }
        const size_t rowBytes = size_t(level.width) * 4;
        // Straight from the decoded rows where the device can take them.
        if (extensions && extensions->WriteTextureLevel(texture, i, levels.Level(i), rowBytes)) continue;
        D3DLOCKED_RECT locked;
        if (texture->LockRect(i, &locked, nullptr, 0) < 0) continue;
        if (locked.pBits && locked.Pitch >= INT(rowBytes)) {
            const uint32_t* src = levels.Level(i);
            auto* dst = static_cast<uint8_t*>(locked.pBits);
            for (int y = 0; y < level.height; ++y) {
                std::memcpy(dst + size_t(y) * size_t(locked.Pitch), src + size_t(y) * size_t(level.width), rowBytes);
            }
        }
        texture->UnlockRect(i);
    }
}

HRESULT CreateTextureFromSource(IDirect3DDevice9* device, const Source& source, IDirect3DTexture9** texture) {
    ImageCache& cache = ImageCache::Shared();
    std::vector<uint8_t> bytes = TakeFileBuffer(source.Size());
    std::shared_ptr<ImageRecord> record = cache.Find(source.key);
    if (!record) {
        ImageInfo info;
        if (!source.Bytes(&bytes) || !ProbeImage(bytes.data(), bytes.size(), &info)) return D3DXERR_INVALIDDATA;
        record = cache.Add(source.key, info, source.what);
        if (!record) return E_OUTOFMEMORY;
    }

    const TextureShape shape = ShapeFor(record->info);
    const D3DFORMAT format = record->info.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    DeviceExtensions* extensions = ExtensionsOf(device);
    IDirect3DTexture9* created = nullptr;
    bool fresh = true;
    HRESULT hr = extensions ? extensions->CreateImageTexture(record, UINT(shape.width), UINT(shape.height),
                                                             UINT(shape.levelCount), format, &created, &fresh)
                            : E_NOTIMPL;
    if (hr == E_NOTIMPL) {
        fresh = true;
        hr = device->CreateTexture(UINT(shape.width), UINT(shape.height), UINT(shape.levelCount), 0, format,
                                   D3DPOOL_MANAGED, &created, nullptr);
    }
    if (hr < 0) return hr;
    if (!created) return E_FAIL;

    // A storage another texture already shows needs no fill, unless its decode is still on its
    // way (the texture that asked for it may go before it arrives).
    std::shared_ptr<ImageDecode> decode = record->CurrentDecode();
    if (!decode && fresh) {
        ImageInfo info;
        if (bytes.empty() && (!source.Bytes(&bytes) || !ProbeImage(bytes.data(), bytes.size(), &info) ||
                              info.width != record->info.width || info.height != record->info.height ||
                              info.hasAlpha != record->info.hasAlpha)) {
            created->Release();
            return D3DXERR_INVALIDDATA;
        }
        decode = record->Decode(&bytes, record);
    }
    if (decode) {
        // The fill owns the decode; once the levels are in, a worker lets it go (unmapping its
        // pages is no work for the device thread).
        std::weak_ptr<ImageDecode> awaited = decode;
        auto waitReady = [awaited] {
            if (auto d = awaited.lock()) d->ready.Wait();
        };
        auto fill = [decode, created, extensions]() mutable {
            CopyLevels(created, decode->levels, extensions);
            DecodePool::Shared().Submit([done = std::move(decode)] {});
        };
        if (extensions) {
            extensions->DeferTextureFill(created, std::move(waitReady), std::move(fill));
        } else {
            waitReady();
            fill();
        }
    }
    if (bytes.capacity()) GiveFileBuffer(std::move(bytes));
    *texture = created;
    return D3D_OK;
}

}  // namespace
}  // namespace platform::d3dx

HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR srcFile, LPDIRECT3DTEXTURE9* texture) {
    using namespace platform::d3dx;
    if (!device || !srcFile || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    File file;
    if (!OpenTextureFile(srcFile, &file)) return D3DXERR_INVALIDDATA;
    Source source;
    source.key = file.Key();
    source.what = srcFile;
    source.file = &file;
    return CreateTextureFromSource(device, source, texture);
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE9 device, LPCVOID srcData, UINT srcDataSize,
                                                 LPDIRECT3DTEXTURE9* texture) {
    using namespace platform::d3dx;
    if (!device || !srcData || srcDataSize == 0 || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The same limit as a file's.
    if (off_t(srcDataSize) > kMaxFileBytes) return D3DXERR_INVALIDDATA;
    Source source;
    source.memory = static_cast<const uint8_t*>(srcData);
    source.memorySize = srcDataSize;
    source.key = MemoryImageKey(source.memory, source.memorySize);
    source.what = "an image in memory";
    return CreateTextureFromSource(device, source, texture);
}
