// Writes small synthetic level files for the tests: lumps filled from typed records, laid out after
// the header, with hooks to break the header or the records afterwards.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bsp/bsp_records.h"

namespace bsptest {

class BspFixture {
public:
    std::vector<uint8_t> lumps[kLumpCount];
    // Runs on the finished header before it is written (lump offsets and lengths already set).
    std::function<void(BspHeader&)> editHeader;

    template <typename T>
    void Set(int lump, const std::vector<T>& records) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(records.data());
        lumps[lump].assign(bytes, bytes + records.size() * sizeof(T));
    }
    template <typename T>
    std::vector<T> Get(int lump) const {
        std::vector<T> records(lumps[lump].size() / sizeof(T));
        if (!records.empty()) std::memcpy(records.data(), lumps[lump].data(), records.size() * sizeof(T));
        return records;
    }
    void SetVisibility(int32_t clusterCount, int32_t bytesPerCluster, const std::vector<uint8_t>& rows);

    std::vector<uint8_t> Build() const;
    void Write(const std::string& path) const;

    // Two leaves split by the plane x = 0 (front: leaf 0, cluster 0; back: leaf 1, cluster 1), each
    // listing one quad face (face 0: texture 0, lightmap 0; face 1: texture 0, lightmap -1), one
    // lightmap, and visibility rows in which cluster 0 sees only itself and cluster 1 sees both.
    static BspFixture TwoLeaves();
};

BspFace MakeFace(int32_t type, int32_t texture, int32_t firstVertex, int32_t vertexCount, int32_t firstMeshIndex,
                 int32_t meshIndexCount, int32_t lightmap);
BspLeaf MakeLeaf(int32_t cluster, int32_t firstLeafFace, int32_t leafFaceCount);
BspTexture MakeTexture(const char* name);

// A directory of its own under the system's temporary directory, removed with what it holds.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Creates the file (and its directories) with the given bytes.
    void Put(const std::string& name, const std::string& bytes = "x") const;

private:
    std::string path_;
};

// Runs a body with the current directory set to `directory`, restoring it afterwards.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::string& directory);
    ~ScopedCurrentDirectory();

private:
    std::string previous_;
};

int OpenFileDescriptorCount();

}  // namespace bsptest
