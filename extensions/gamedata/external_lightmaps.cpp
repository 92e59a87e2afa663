#include "extensions/gamedata/external_lightmaps.h"

#include <algorithm>
#include <cstdio>

#include "extensions/gamedata/game_data.h"
#include "bsp/lightmap.h"
#include "platform/prepared_texture.h"

namespace {

#ifdef _WIN32
const char* const kSeparators = "\\/";
const char kSeparator = '\\';
#else
const char* const kSeparators = "/";
const char kSeparator = '/';
#endif

// Levels compiled this way name a few to a few dozen files of 512x512. These bound what a hostile
// folder can cost: files, and texels kept as lightmaps (64 files of 512x512, 64 MB as 32-bit texels),
// which also bounds what is decoded at once.
const size_t kMaxFiles = 8192;
const int64_t kMaxTexelsKept = int64_t{1} << 24;

bool SplitLevelPath(const std::string& levelPath, std::string* folder, std::string* name) {
    const size_t separator = levelPath.find_last_of(kSeparators);
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    *folder = levelPath.substr(0, nameStart);
    const std::string file = levelPath.substr(nameStart);
    *name = file.substr(0, file.find_last_of('.'));
    return !name->empty();
}

std::string FileName(int32_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "lm_%04ld.tga", static_cast<long>(index));
    return text;
}

// Exactly as the lump's lightmaps are brightened, the fourth byte written as 255. Runs wherever the
// file is decoded.
void BrightenRows(uint8_t* texels, int width, int height, int pitch) {
    for (int y = 0; y < height; ++y)
        BrightenLightmapTexels(texels + static_cast<size_t>(y) * static_cast<size_t>(pitch), width);
}

// The file's bytes made into a lightmap as OpenLightmapImage makes a file, for a name found through the
// game data's search: a loose file in the data folder, else a member of its archives.
IDirect3DTexture9* OpenArchivedLightmapImage(IDirect3DDevice9* device, const std::string& nameInArchives,
                                             const LevelExtensions& extensions, uint64_t maxTexels,
                                             D3DXIMAGE_INFO* info) {
    std::vector<uint8_t> bytes;
    if (nameInArchives.empty() || !ReadDataFile(nameInArchives.c_str(), extensions, kMaxImageMemberBytes, &bytes) ||
        bytes.empty()) {
        return nullptr;
    }
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(platform::CreatePreparedTextureFromMemory(device, bytes.data(), static_cast<UINT>(bytes.size()),
                                                         BrightenRows, maxTexels, info, &texture))) {
        return nullptr;
    }
    return texture;
}

// The file as a lightmap texture of its own size with a full mip chain, as the lump's lightmaps are
// made: brightened, then the levels below filtered from the top.
IDirect3DTexture9* OpenLightmapImage(IDirect3DDevice9* device, const std::string& path, uint64_t maxTexels,
                                     D3DXIMAGE_INFO* info) {
    if (path.empty()) return nullptr;
    // Only a regular file is read (a FIFO, a directory or a device in its place is no lightmap).
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(
            platform::CreatePreparedTextureFromFile(device, path.c_str(), BrightenRows, maxTexels, info, &texture))) {
        return nullptr;
    }
    return texture;
}

// Whether the device made the texture at the image's size (one that rounds sides up to powers of two,
// or caps them, would not) and with the lump lightmaps' full chain.
bool MadeAsAsked(IDirect3DTexture9* texture, const D3DXIMAGE_INFO& info) {
    D3DSURFACE_DESC desc;
    if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width != info.Width || desc.Height != info.Height) {
        return false;
    }
    UINT side = info.Width > info.Height ? info.Width : info.Height;
    DWORD levels = 1;
    while (side > 1)
        side >>= 1, ++levels;
    return texture->GetLevelCount() == levels;
}

}  // namespace

std::string ExternalLightmapPath(const std::string& levelPath, int32_t index) {
    std::string folder;
    std::string name;
    if (index < 0 || !SplitLevelPath(levelPath, &folder, &name)) return "";
    return folder + name + kSeparator + FileName(index);
}

std::string ExternalLightmapArchiveName(const std::string& levelPath, int32_t index) {
    std::string folder;
    std::string name;
    if (index < 0 || !SplitLevelPath(levelPath, &folder, &name)) return "";
    return "maps/" + name + "/" + FileName(index);
}

void ExternalLightmaps::Start(IDirect3DDevice9* device, const LevelRecords& level, const std::string& levelPath) {
    Release();
    device_ = device;
    levelPath_ = levelPath;
    extensions_ = level.extensions;
    std::vector<int32_t> indices;
    for (int32_t f = 0; f < level.faceCount; ++f) {
        const BspFace& face = level.faces[f];
        if (IsDrawnBeforeTessellation(face, level.extensions) && face.lightmap >= level.lightmapCount) {
            indices.push_back(face.lightmap);
        }
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    entries_.reserve(indices.size());
    for (int32_t index : indices)
        entries_.push_back(Entry{index, nullptr});
    if (device_ == nullptr) return;
    for (size_t i = 0; i < entries_.size() && i < kMaxFiles; ++i)
        Submit(entries_[i]);
}

void ExternalLightmaps::Submit(Entry& entry) {
    D3DXIMAGE_INFO info = {};
    // A file past the budget is refused before it is decoded.
    const uint64_t budget = static_cast<uint64_t>(kMaxTexelsKept - texelsKept_);
    IDirect3DTexture9* texture =
        OpenLightmapImage(device_, ExternalLightmapPath(levelPath_, entry.index), budget, &info);
    if (texture == nullptr && extensions_.archives) {
        texture = OpenArchivedLightmapImage(device_, ExternalLightmapArchiveName(levelPath_, entry.index), extensions_,
                                            budget, &info);
    }
    if (texture == nullptr) return;
    const int64_t texels = int64_t{info.Width} * info.Height;
    if (texelsKept_ + texels > kMaxTexelsKept || !MadeAsAsked(texture, info)) {
        texture->Release();
        return;
    }
    texelsKept_ += texels;
    entry.texture = texture;
}

void ExternalLightmaps::Release() {
    for (Entry& entry : entries_) {
        if (entry.texture != nullptr) entry.texture->Release();
    }
    entries_.clear();
    entries_.shrink_to_fit();
    texelsKept_ = 0;
}

IDirect3DTexture9* ExternalLightmaps::Find(int32_t index) const {
    auto found = std::lower_bound(entries_.begin(), entries_.end(), index,
                                  [](const Entry& entry, int32_t wanted) { return entry.index < wanted; });
    return found != entries_.end() && found->index == index ? found->texture : nullptr;
}

int ExternalLightmaps::Loaded() const {
    int loaded = 0;
    for (const Entry& entry : entries_)
        loaded += entry.texture != nullptr;
    return loaded;
}

std::string ExternalLightmapsLine(const char* program, const char* path, const ExternalLightmaps& lightmaps) {
    if (lightmaps.Missing() == 0) return "";
    char text[128];
    std::snprintf(text, sizeof text, "%d of %d external lightmaps are missing or unreadable", lightmaps.Missing(),
                  lightmaps.Named());
    return std::string(program) + ": " + path + ": " + text;
}
