/*
 * Turns per-lump byte vectors into a complete level file, and gives tests temporary directories to
 * put files in. Lumps stay raw bytes until Build places them behind a header, so a test can start
 * from TwoLeaves, replace or damage a lump, and then call Write. The two directory classes change
 * the file system or the process in their constructors and undo it in their destructors.
 */
#include "tests/support/bsp_fixture.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace bsptest {

// Stores the two counts as given, without comparing them with the size of the rows, so a test can
// make them disagree.
void BspFixture::SetVisibility(int32_t clusterCount, int32_t bytesPerCluster, const std::vector<uint8_t>& rows) {
    std::vector<uint8_t>& lump = lumps[kLumpVisibility];
    lump.resize(8 + rows.size());
    std::memcpy(lump.data(), &clusterCount, 4);
    std::memcpy(lump.data() + 4, &bytesPerCluster, 4);
    // An empty vector may return a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!rows.empty()) std::memcpy(lump.data() + 8, rows.data(), rows.size());
}

std::vector<uint8_t> BspFixture::Build() const {
    BspHeader header{};
    std::memcpy(header.magic, "IBSP", 4);
    header.version = 46;
    std::vector<uint8_t> bytes(sizeof header);
    for (int i = 0; i < kLumpCount; ++i) {
        // Padding goes in before the offset is taken and isn't part of any length: after a 10-byte
        // lump come two zero bytes, and the next offset is a multiple of 4.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        header.lumps[i].offset = static_cast<int32_t>(bytes.size());
        header.lumps[i].length = static_cast<int32_t>(lumps[i].size());
        bytes.insert(bytes.end(), lumps[i].begin(), lumps[i].end());
    }
    // The lump bytes are already in place, so an edited offset or length changes only what the
    // header claims. The copy below then fills the space reserved at the front.
    if (editHeader) editHeader(header);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

void BspFixture::Write(const std::string& path) const {
    std::vector<uint8_t> bytes = Build();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

BspFace MakeFace(int32_t type, int32_t texture, int32_t firstVertex, int32_t vertexCount, int32_t firstMeshIndex,
                 int32_t meshIndexCount, int32_t lightmap) {
    BspFace face{};
    face.type = type;
    face.texture = texture;
    face.firstVertex = firstVertex;
    face.vertexCount = vertexCount;
    face.firstMeshIndex = firstMeshIndex;
    face.meshIndexCount = meshIndexCount;
    face.lightmap = lightmap;
    return face;
}

BspLeaf MakeLeaf(int32_t cluster, int32_t firstLeafFace, int32_t leafFaceCount) {
    BspLeaf leaf{};
    leaf.cluster = cluster;
    leaf.firstLeafFace = firstLeafFace;
    leaf.leafFaceCount = leafFaceCount;
    return leaf;
}

BspTexture MakeTexture(const char* name) {
    BspTexture texture{};
    // A name longer than the field is cut to fit and still ends in a null character.
    std::snprintf(texture.name, sizeof texture.name, "%s", name);
    return texture;
}

BspFixture BspFixture::TwoLeaves() {
    BspFixture fixture;
    fixture.Set(kLumpTextures, std::vector<BspTexture>{MakeTexture("textures/test/wall")});
    fixture.Set(kLumpPlanes, std::vector<BspPlane>{{{1, 0, 0}, 0}});
    BspNode node{};
    node.plane = 0;
    // A negative child stands for leaf -(child + 1): -1 is leaf 0 and -2 is leaf 1.
    node.children[0] = -1;
    node.children[1] = -2;
    fixture.Set(kLumpNodes, std::vector<BspNode>{node});
    fixture.Set(kLumpLeaves, std::vector<BspLeaf>{MakeLeaf(0, 0, 1), MakeLeaf(1, 1, 1)});
    fixture.Set(kLumpLeafFaces, std::vector<int32_t>{0, 1});
    std::vector<BspVertex> vertices(4);
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i gives x and bit 1 gives y, so the corners run (0,0), (1,0), (0,1), (1,1).
        vertices[i] =
            BspVertex{{float(i & 1), float(i >> 1), 0}, {0.5f, 0.25f}, {0.125f, 0.75f}, {0, 0, 1}, {10, 20, 30, 40}};
    }
    fixture.Set(kLumpVertices, vertices);
    fixture.Set(kLumpMeshIndices, std::vector<int32_t>{0, 1, 2, 0, 2, 3});
    fixture.Set(kLumpFaces, std::vector<BspFace>{MakeFace(1, 0, 0, 4, 0, 6, 0), MakeFace(1, 0, 0, 4, 0, 6, -1)});
    fixture.lumps[kLumpLightmaps].assign(kLightmapBytes, 0);
    fixture.SetVisibility(2, 1, {0x01, 0x03});
    return fixture;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bspview-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy,
    // and the real path is read back from that buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) std::abort();
    path_ = buffer.data();
}

TempDir::~TempDir() {
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void TempDir::Put(const std::string& name, const std::string& bytes) const {
    std::filesystem::path file = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(file.parent_path());
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// The current directory belongs to the whole process, so it changes for other threads too, and
// nested scopes must end in reverse order.
ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& directory) {
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(directory);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
}

// The count includes the "." and ".." entries and the descriptor opendir itself holds, so compare
// two results rather than reading one as a total. It is -1 when the directory can't be opened.
int OpenFileDescriptorCount() {
    int count = 0;
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) return -1;
    while (readdir(directory) != nullptr)
        ++count;
    closedir(directory);
    return count;
}

}  // namespace bsptest
