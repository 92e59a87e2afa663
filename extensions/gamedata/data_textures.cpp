// Surface textures through the data search: for each texture record, its own image (name + ".jpg",
// then name + ".tga", each loose first, then in the archives), else, with shaders on, the image of the
// shader of that name, else a file of exactly that name. Archive members are inflated in the
// background on every core while the textures are made in record order, as CreateResources makes them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bsp/bsp_level.h"
#include "extensions/gamedata/data_name.h"
#include "extensions/gamedata/game_data.h"
#include "extensions/gamedata/texture_file.h"

namespace {

const char* const kImageExtensions[] = {".jpg", ".tga"};
const size_t kExtensionLength = 4;

bool HasExtension(const std::string& name, const char* extension) {
    return name.size() >= kExtensionLength &&
           FoldDataName(name.data() + name.size() - kExtensionLength, kExtensionLength) == extension;
}

// The names a shader's image is tried as: one with ".jpg" or ".tga" as given, then with the other;
// one without, with each.
std::vector<std::string> ShaderImageCandidates(const std::string& image) {
    for (int i = 0; i < 2; ++i) {
        if (HasExtension(image, kImageExtensions[i])) {
            return {image, image.substr(0, image.size() - kExtensionLength) + kImageExtensions[1 - i]};
        }
    }
    return {image + kImageExtensions[0], image + kImageExtensions[1], image};
}

std::string WithoutExtension(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

bool LocateConfined(GameData& data, const std::string& name, TextureDirectoryCache& directories, DataLocation* where) {
    return IsNameInsideData(name.c_str()) && data.Locate(name, directories, where);
}

// The record's own image; its name gains the extension found, in place, when it fits.
bool LocateOwnImage(GameData& data, char* name, size_t capacity, TextureDirectoryCache& directories,
                    DataLocation* where) {
    const size_t length = std::strlen(name);
    for (const char* extension : kImageExtensions) {
        if (LocateConfined(data, std::string(name, length) + extension, directories, where)) {
            if (length + kExtensionLength + 1 <= capacity) std::memcpy(name + length, extension, kExtensionLength + 1);
            return true;
        }
    }
    return false;
}

bool LocateShaderImage(GameData& data, const std::string& name, TextureDirectoryCache& directories,
                       DataLocation* where) {
    const std::string key = WithoutExtension(name);
    const ShaderTable& shaders = data.Shaders();
    auto found = shaders.find(FoldDataName(key.data(), key.size()));
    if (found == shaders.end()) return false;
    for (const std::string* image : {&found->second.editorImage, &found->second.stageImage}) {
        if (image->empty()) continue;
        for (const std::string& candidate : ShaderImageCandidates(*image)) {
            if (LocateConfined(data, candidate, directories, where)) return true;
        }
    }
    return false;
}

}  // namespace

void LoadLevelTexturesFromData(BspLevel& level) {
    GameData& data = FoldersOf(level.extensions).ForCurrentFolder(level.extensions.archives);
    TextureDirectoryCache directories;
    std::vector<DataLocation> locations(static_cast<size_t>(level.textureCount));
    std::vector<bool> found(locations.size(), false);
    // One read per archived record, even of a member read before: each is let go once its texture
    // is made, so what the reads hold stays bounded.
    std::vector<platform::ArchiveRead> reads;
    std::vector<size_t> readOfRecord(locations.size(), SIZE_MAX);

    for (int32_t i = 0; i < level.textureCount; ++i) {
        char* name = level.textureRecords[i].name;
        const size_t capacity = sizeof level.textureRecords[i].name;
        level.textures[i] = nullptr;
        // A name with no terminator in its field names no file.
        if (std::memchr(name, '\0', capacity) == nullptr) continue;
        const std::string original(name);
        DataLocation& where = locations[size_t(i)];
        found[size_t(i)] = LocateOwnImage(data, name, capacity, directories, &where) ||
                           (level.extensions.shaders && LocateShaderImage(data, original, directories, &where)) ||
                           LocateConfined(data, original, directories, &where);
        if (!found[size_t(i)] || where.loose) continue;
        readOfRecord[size_t(i)] = reads.size();
        reads.emplace_back();
        reads.back().name = where.path;
    }

    std::unique_ptr<platform::ArchiveSet::Batch> batch;
    if (!reads.empty()) batch = data.StartReads(std::move(reads), kMaxImageMemberBytes);
    std::unordered_set<std::string> reported;
    for (int32_t i = 0; i < level.textureCount; ++i) {
        if (!found[size_t(i)]) continue;
        HRESULT result = E_FAIL;
        if (locations[size_t(i)].loose) {
            result = D3DXCreateTextureFromFileA(level.device, locations[size_t(i)].path.c_str(), &level.textures[i]);
        } else {
            const size_t r = readOfRecord[size_t(i)];
            const platform::ArchiveRead& read = batch->Wait(r);
            if (read.ok && !read.bytes.empty()) {
                result = D3DXCreateTextureFromFileInMemory(level.device, read.bytes.data(),
                                                           static_cast<UINT>(read.bytes.size()), &level.textures[i]);
            } else if (!read.ok && reported.insert(read.name).second) {
                data.ReportFailedRead(read);
            }
            batch->Release(r);
        }
        if (FAILED(result)) level.textures[i] = nullptr;
    }
}
