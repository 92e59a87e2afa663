#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "bsp/bsp_level.h"
#include "bsp/bsp_validate.h"
#include "extensions/gamedata/entity_lump.h"
#include "extensions/gamedata/game_data.h"
#include "extensions/look/level_fog.h"
#include "platform/file_access.h"

namespace {

template <typename T>
bool Allocate(T*& array, int64_t count, BspProblem* problem) {
    array = new (std::nothrow) T[static_cast<size_t>(count)]();
    if (array == nullptr) {
        *problem = BspProblem{BspRefusal::kOutOfMemory, {count * static_cast<long long>(sizeof(T)), 0, 0, 0}};
        return false;
    }
    return true;
}

// Where a lump's records go: its count in `unit`-byte units and the array of count x unit bytes.
struct Destination {
    int32_t BspLevel::*count;
    uint32_t unit;
    bool (*allocate)(BspLevel& level, BspProblem* problem);
    void* (*data)(BspLevel& level);
    void (*release)(BspLevel& level);  // frees the array of a lump left unread
};

template <auto kArray>
bool AllocateArray(BspLevel& level, int64_t bytes, BspProblem* problem) {
    using Element = std::remove_pointer_t<std::remove_reference_t<decltype(level.*kArray)>>;
    return Allocate(level.*kArray, bytes / int64_t{sizeof(Element)}, problem);
}

template <auto kArray, auto kCount, uint32_t kUnit>
constexpr Destination Into() {
    return Destination{kCount, kUnit,
                       [](BspLevel& level, BspProblem* problem) {
                           return AllocateArray<kArray>(level, int64_t{level.*kCount} * kUnit, problem);
                       },
                       [](BspLevel& level) -> void* { return level.*kArray; },
                       [](BspLevel& level) {
                           delete[](level.*kArray);
                           level.*kArray = nullptr;
                           level.*kCount = 0;
                       }};
}

// Each texture and lightmap record also gets its device texture's slot. Never under an option: its
// arrays are freed by ReleaseAll alone.
template <auto kArray, auto kCount, uint32_t kUnit, auto kSlots>
constexpr Destination IntoWithSlots() {
    return Destination{kCount, kUnit,
                       [](BspLevel& level, BspProblem* problem) {
                           return AllocateArray<kArray>(level, int64_t{level.*kCount} * kUnit, problem) &&
                                  Allocate(level.*kSlots, level.*kCount, problem);
                       },
                       [](BspLevel& level) -> void* { return level.*kArray; }, nullptr};
}

// The lumps read, and what bounds them. A lump with an option is read only under it, and its checks
// never refuse a level: a lump of it that is unsound is left unread (its array null). The other
// lumps (6 leaf brushes, 7 models, 15 light volumes, and 8, 9 and 12 until an option reads them) are
// never looked at, so they may be anything.
//
// The most records a lump may hold: eight times what the Quake III map compiler allows, so that every
// level it or its community forks wrote loads, while no file can make the loader allocate without
// bound. The visibility lump counts bytes and has a reader of its own (ReadVisibility).
struct LumpRow {
    int lump;
    int64_t recordSize;
    int64_t maxRecords;
    bool LevelExtensions::*option;  // null: always read
    Destination into;               // none for the visibility lump
};
const int64_t kHeadroom = 8;
const LumpRow kLumps[] = {
    {kLumpEntities, 1, kMaxEntityLumpBytes, &LevelExtensions::entities,
     Into<&BspLevel::entityText, &BspLevel::entityTextBytes, 1>()},
    {kLumpTextures, sizeof(BspTexture), 0x400 * kHeadroom, nullptr,
     IntoWithSlots<&BspLevel::textureRecords, &BspLevel::textureCount, sizeof(BspTexture), &BspLevel::textures>()},
    {kLumpPlanes, sizeof(BspPlane), 0x20000 * kHeadroom, nullptr,
     Into<&BspLevel::planes, &BspLevel::planeCount, sizeof(BspPlane)>()},
    {kLumpNodes, sizeof(BspNode), 0x20000 * kHeadroom, nullptr,
     Into<&BspLevel::nodes, &BspLevel::nodeCount, sizeof(BspNode)>()},
    {kLumpLeaves, sizeof(BspLeaf), 0x20000 * kHeadroom, nullptr,
     Into<&BspLevel::leaves, &BspLevel::leafCount, sizeof(BspLeaf)>()},
    {kLumpLeafFaces, sizeof(int32_t), 0x20000 * kHeadroom, nullptr,
     Into<&BspLevel::leafFaces, &BspLevel::leafFaceCount, sizeof(int32_t)>()},
    {kLumpVertices, sizeof(BspVertex), 0x80000 * kHeadroom, nullptr,
     Into<&BspLevel::vertices, &BspLevel::vertexCount, sizeof(BspVertex)>()},
    // Counted in 2-byte units: the lump may end in half an index.
    {kLumpMeshIndices, sizeof(int32_t), 0x80000 * kHeadroom, nullptr,
     Into<&BspLevel::meshIndices, &BspLevel::meshIndexUnitCount, 2>()},
    {kLumpFaces, sizeof(BspFace), 0x20000 * kHeadroom, nullptr,
     Into<&BspLevel::faces, &BspLevel::faceCount, sizeof(BspFace)>()},
    {kLumpLightmaps, kLightmapBytes, 0x800000 * kHeadroom / kLightmapBytes, nullptr,
     IntoWithSlots<&BspLevel::lightmapData, &BspLevel::lightmapCount, kLightmapBytes, &BspLevel::lightmapTextures>()},
    {kLumpVisibility, 1, 0x200000 * kHeadroom, nullptr, Destination{}},
};
// All lumps read by default together: four times the compiler's limits summed (about 62 MB), so a
// level may run far past the stock limits in one lump, not in all of them at once.
const int64_t kMaxLevelBytes = int64_t{256} << 20;

bool IsRead(const LumpRow& row, const LevelExtensions& extensions) {
    return row.option == nullptr || extensions.*row.option;
}

// Counts are the lump length over the unit, rounded down; the remainder is never read.
int32_t CountOf(const BspLump& lump, uint32_t unit) {
    return static_cast<int32_t>(static_cast<uint32_t>(lump.length) / unit);
}

// One seek and one read of the first `bytes` bytes of the lump.
bool ReadLump(std::FILE* file, const BspHeader& header, int lump, void* data, size_t bytes, BspProblem* problem) {
    if (std::fseek(file, header.lumps[lump].offset, SEEK_SET) != 0 || std::fread(data, 1, bytes, file) != bytes) {
        *problem = BspProblem{BspRefusal::kLumpUnreadable, {lump, 0, 0, 0}};
        return false;
    }
    return true;
}

bool ReadExact(std::FILE* file, void* data, size_t bytes) { return std::fread(data, 1, bytes, file) == bytes; }

long long FileSize(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

bool LumpInside(const BspHeader& header, int lump, long long fileSize, BspProblem* problem) {
    const BspLump& extent = header.lumps[lump];
    if (extent.offset < 0) {
        *problem = BspProblem{BspRefusal::kLumpNegativeOffset, {lump, extent.offset, 0, 0}};
        return false;
    }
    if (extent.length < 0) {
        *problem = BspProblem{BspRefusal::kLumpNegativeLength, {lump, extent.length, 0, 0}};
        return false;
    }
    if (static_cast<long long>(extent.offset) + extent.length > fileSize) {
        *problem = BspProblem{BspRefusal::kLumpOutside, {lump, extent.offset, extent.length, fileSize}};
        return false;
    }
    return true;
}

int64_t RecordsOf(const BspHeader& header, const LumpRow& row) {
    return header.lumps[row.lump].length / row.recordSize;
}

bool LumpWithinLimit(const BspHeader& header, const LumpRow& row, BspProblem* problem) {
    const int64_t records = RecordsOf(header, row);
    if (records > row.maxRecords) {
        *problem = BspProblem{BspRefusal::kLumpTooLarge, {row.lump, records, row.maxRecords, 0}};
        return false;
    }
    return true;
}

// Which rows are read. A lump the level needs refuses it when it lies outside the file, then when it
// or all of them together are too large, before anything is allocated, so that a file can't ask for
// more memory than a level needs. A lump read under an option is only left unread.
bool ChooseLumps(const BspHeader& header, long long fileSize, const LevelExtensions& extensions, bool* read,
                 BspProblem* problem) {
    for (size_t i = 0; i < std::size(kLumps); ++i) {
        const LumpRow& row = kLumps[i];
        read[i] = IsRead(row, extensions);
        if (!read[i]) continue;
        if (row.option != nullptr) {
            BspProblem ignored{};
            read[i] = LumpInside(header, row.lump, fileSize, &ignored) && LumpWithinLimit(header, row, &ignored);
        } else if (!LumpInside(header, row.lump, fileSize, problem)) {
            return false;
        }
    }
    int64_t total = 0;
    for (size_t i = 0; i < std::size(kLumps); ++i) {
        const LumpRow& row = kLumps[i];
        if (!read[i] || row.option != nullptr) continue;
        if (!LumpWithinLimit(header, row, problem)) return false;
        total += RecordsOf(header, row) * row.recordSize;
    }
    if (total > kMaxLevelBytes) {
        *problem = BspProblem{BspRefusal::kLevelTooLarge, {total, kMaxLevelBytes, 0, 0}};
        return false;
    }
    return true;
}

bool ReadVisibility(BspLevel& level, std::FILE* file, const BspLump& lump, BspProblem* problem) {
    if (lump.length == 0) return true;
    if (lump.length < 8) {
        *problem = BspProblem{BspRefusal::kVisibilityHeaderShort, {lump.length, 0, 0, 0}};
        return false;
    }
    if (std::fseek(file, lump.offset, SEEK_SET) != 0 || !ReadExact(file, &level.visClusterCount, 4) ||
        !ReadExact(file, &level.visBytesPerCluster, 4)) {
        *problem = BspProblem{BspRefusal::kLumpUnreadable, {kLumpVisibility, 0, 0, 0}};
        return false;
    }
    const long long clusters = level.visClusterCount;
    const long long bytesPerCluster = level.visBytesPerCluster;
    if (clusters < 0 || bytesPerCluster < 0) {
        *problem = BspProblem{BspRefusal::kVisibilityNegative, {clusters, bytesPerCluster, 0, 0}};
        return false;
    }
    // Both factors are below 2^31, so the product cannot overflow 64 bits.
    const long long rowBytes = clusters * bytesPerCluster;
    if (8 + rowBytes > lump.length) {
        *problem = BspProblem{BspRefusal::kVisibilityOverrun, {clusters, bytesPerCluster, lump.length, 0}};
        return false;
    }
    if (!Allocate(level.visData, rowBytes, problem)) return false;
    if (!ReadExact(file, level.visData, static_cast<size_t>(rowBytes))) {
        *problem = BspProblem{BspRefusal::kLumpUnreadable, {kLumpVisibility, 0, 0, 0}};
        return false;
    }
    return true;
}

// The magic is not examined, but a refusal notes a foreign one: *magicRead says whether it was there.
bool ReadLevelFile(BspLevel& level, std::FILE* file, uint8_t magic[4], bool* magicRead, BspProblem* problem) {
    *magicRead = false;
    const long long fileSize = FileSize(file);
    if (fileSize < 0) {
        *problem = BspProblem{BspRefusal::kFileSize, {0, 0, 0, 0}};
        return false;
    }
    BspHeader header;
    const size_t headerBytes = std::fread(&header, 1, sizeof header, file);
    if (headerBytes >= sizeof header.magic) {
        std::memcpy(magic, header.magic, sizeof header.magic);
        *magicRead = true;
    }
    if (headerBytes != sizeof header) {
        *problem = BspProblem{BspRefusal::kHeaderShort, {fileSize, 0, 0, 0}};
        return false;
    }
    bool read[std::size(kLumps)];
    if (!ChooseLumps(header, fileSize, level.extensions, read, problem)) return false;

    for (size_t i = 0; i < std::size(kLumps); ++i) {
        const Destination& into = kLumps[i].into;
        if (read[i] && into.count != nullptr) level.*into.count = CountOf(header.lumps[kLumps[i].lump], into.unit);
    }
    BspProblem ignored{};
    for (size_t i = 0; i < std::size(kLumps); ++i) {
        const LumpRow& row = kLumps[i];
        if (!read[i] || row.into.allocate == nullptr) continue;
        if (row.into.allocate(level, row.option != nullptr ? &ignored : problem)) continue;
        if (row.option == nullptr) return false;
        row.into.release(level);
        read[i] = false;
    }
    for (size_t i = 0; i < std::size(kLumps); ++i) {
        const LumpRow& row = kLumps[i];
        if (!read[i]) continue;
        if (row.into.data == nullptr) {
            if (!ReadVisibility(level, file, header.lumps[row.lump], problem)) return false;
            continue;
        }
        const size_t bytes = static_cast<size_t>(int64_t{level.*row.into.count} * row.into.unit);
        if (ReadLump(file, header, row.lump, row.into.data(level), bytes, row.option != nullptr ? &ignored : problem)) {
            continue;
        }
        if (row.option == nullptr) return false;
        row.into.release(level);
    }
    return true;
}

}  // namespace

// The file is trusted for nothing: a lump outside the file, a short read or an index the viewer would
// follow out of its array refuses the whole level, keeps the reason and leaves the level fresh.
bool BspLevel::Load(const char* path) {
    refusal_ = BspProblem{BspRefusal::kNone, {0, 0, 0, 0}};
    FileOpenStatus status;
    std::FILE* file = OpenRegularFile(path, &status);
    const int openError = errno;
    // With archives, a level not on disk where named is looked for as a data name.
    if (file == nullptr && extensions.archives && status == FileOpenStatus::kMissing) {
        file = OpenLevelFromData(path, extensions, &status);
    }
    if (file == nullptr) {
        refusal_ = OpenRefusal(status == FileOpenStatus::kNotRegular, path, openError);
        return false;
    }
    ReleaseAll();  // a level is loaded once; should it be loaded again, nothing of the first leaks
    BspProblem problem{};
    uint8_t magic[4];
    bool magicRead = false;
    bool sound = ReadLevelFile(*this, file, magic, &magicRead, &problem);
    if (sound && extensions.shaders) fogLumps = ReadLevelFogLumps(file);  // the default reads no more
    std::fclose(file);
    if (sound) sound = ValidateLevelRecords(*this, &problem);
    if (!sound) {
        if (magicRead && std::memcmp(magic, "IBSP", 4) != 0) {
            problem.foreignMagic = true;
            problem.magic = uint32_t{magic[0]} << 24 | uint32_t{magic[1]} << 16 | uint32_t{magic[2]} << 8 | magic[3];
        }
        refusal_ = problem;
        ReleaseAll();
        return false;
    }
    path_ = path;
    CreateResources();
    return true;
}
