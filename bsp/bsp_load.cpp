#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "bsp/bsp_level.h"
#include "bsp/bsp_validate.h"
#include "extensions/gamedata/game_data.h"
#include "platform/file_access.h"

namespace {

// The lumps the viewer reads; the other seven are never looked at, so they may be anything.
const int kReadLumps[] = {kLumpTextures, kLumpPlanes,      kLumpNodes, kLumpLeaves,    kLumpLeafFaces,
                          kLumpVertices, kLumpMeshIndices, kLumpFaces, kLumpLightmaps, kLumpVisibility};

// The most records a lump may hold: eight times what the Quake III map compiler allows, so that every
// level it or its community forks wrote loads, while no file can make the loader allocate without
// bound. The visibility lump counts bytes.
struct LumpLimit {
    int lump;
    int64_t recordSize;
    int64_t maxRecords;
};
const int64_t kHeadroom = 8;
const LumpLimit kLumpLimits[] = {
    {kLumpTextures, sizeof(BspTexture), 0x400 * kHeadroom},
    {kLumpPlanes, sizeof(BspPlane), 0x20000 * kHeadroom},
    {kLumpNodes, sizeof(BspNode), 0x20000 * kHeadroom},
    {kLumpLeaves, sizeof(BspLeaf), 0x20000 * kHeadroom},
    {kLumpLeafFaces, sizeof(int32_t), 0x20000 * kHeadroom},
    {kLumpVertices, sizeof(BspVertex), 0x80000 * kHeadroom},
    {kLumpMeshIndices, sizeof(int32_t), 0x80000 * kHeadroom},
    {kLumpFaces, sizeof(BspFace), 0x20000 * kHeadroom},
    {kLumpLightmaps, kLightmapBytes, 0x800000 * kHeadroom / kLightmapBytes},
    {kLumpVisibility, 1, 0x200000 * kHeadroom},
};
// All read lumps together: four times the compiler's limits summed (about 62 MB), so a level may
// run far past the stock limits in one lump, not in all of them at once.
const int64_t kMaxLevelBytes = int64_t{256} << 20;

// Counts are the lump length over the record size, rounded down; the remainder is never read.
int32_t CountOf(const BspLump& lump, uint32_t recordSize) {
    return static_cast<int32_t>(static_cast<uint32_t>(lump.length) / recordSize);
}

template <typename T>
bool Allocate(T*& array, int64_t count, BspProblem* problem) {
    array = new (std::nothrow) T[static_cast<size_t>(count)]();
    if (array == nullptr) {
        *problem = BspProblem{BspRefusal::kOutOfMemory, {count * static_cast<long long>(sizeof(T)), 0, 0, 0}};
        return false;
    }
    return true;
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

bool CheckLumpExtents(const BspHeader& header, long long fileSize, BspProblem* problem) {
    for (int lump : kReadLumps) {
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
    }
    return true;
}

// Checked before anything is allocated, so that a file can't ask for more memory than a level needs.
bool CheckLumpSizes(const BspHeader& header, BspProblem* problem) {
    int64_t total = 0;
    for (const LumpLimit& limit : kLumpLimits) {
        const int64_t records = header.lumps[limit.lump].length / limit.recordSize;
        if (records > limit.maxRecords) {
            *problem = BspProblem{BspRefusal::kLumpTooLarge, {limit.lump, records, limit.maxRecords, 0}};
            return false;
        }
        total += records * limit.recordSize;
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
    if (!CheckLumpExtents(header, fileSize, problem) || !CheckLumpSizes(header, problem)) return false;

    const BspLump* lumps = header.lumps;
    level.vertexCount = CountOf(lumps[kLumpVertices], sizeof(BspVertex));
    level.faceCount = CountOf(lumps[kLumpFaces], sizeof(BspFace));
    level.meshIndexUnitCount = CountOf(lumps[kLumpMeshIndices], 2);
    level.textureCount = CountOf(lumps[kLumpTextures], sizeof(BspTexture));
    level.lightmapCount = CountOf(lumps[kLumpLightmaps], kLightmapBytes);
    level.planeCount = CountOf(lumps[kLumpPlanes], sizeof(BspPlane));
    level.nodeCount = CountOf(lumps[kLumpNodes], sizeof(BspNode));
    level.leafCount = CountOf(lumps[kLumpLeaves], sizeof(BspLeaf));
    level.leafFaceCount = CountOf(lumps[kLumpLeafFaces], sizeof(int32_t));

    const int64_t meshBytes = int64_t{level.meshIndexUnitCount} * 2;
    const int64_t lightmapBytes = int64_t{level.lightmapCount} * kLightmapBytes;
    if (!Allocate(level.vertices, level.vertexCount, problem) || !Allocate(level.faces, level.faceCount, problem) ||
        !Allocate(level.meshIndices, meshBytes, problem) ||
        !Allocate(level.textureRecords, level.textureCount, problem) ||
        !Allocate(level.textures, level.textureCount, problem) ||
        !Allocate(level.lightmapData, lightmapBytes, problem) ||
        !Allocate(level.lightmapTextures, level.lightmapCount, problem) ||
        !Allocate(level.planes, level.planeCount, problem) || !Allocate(level.nodes, level.nodeCount, problem) ||
        !Allocate(level.leaves, level.leafCount, problem) || !Allocate(level.leafFaces, level.leafFaceCount, problem)) {
        return false;
    }

    return ReadLump(file, header, kLumpVertices, level.vertices, level.vertexCount * sizeof(BspVertex), problem) &&
           ReadLump(file, header, kLumpMeshIndices, level.meshIndices, static_cast<size_t>(meshBytes), problem) &&
           ReadLump(file, header, kLumpFaces, level.faces, level.faceCount * sizeof(BspFace), problem) &&
           ReadLump(file, header, kLumpTextures, level.textureRecords, level.textureCount * sizeof(BspTexture),
                    problem) &&
           ReadLump(file, header, kLumpLightmaps, level.lightmapData, static_cast<size_t>(lightmapBytes), problem) &&
           ReadLump(file, header, kLumpPlanes, level.planes, level.planeCount * sizeof(BspPlane), problem) &&
           ReadLump(file, header, kLumpNodes, level.nodes, level.nodeCount * sizeof(BspNode), problem) &&
           ReadLump(file, header, kLumpLeaves, level.leaves, level.leafCount * sizeof(BspLeaf), problem) &&
           ReadLump(file, header, kLumpLeafFaces, level.leafFaces, level.leafFaceCount * sizeof(int32_t), problem) &&
           ReadVisibility(level, file, lumps[kLumpVisibility], problem);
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
        file = OpenLevelFromData(path, &status);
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
