/*
 * Writes a level file with a single triangle to the test temporary folder and returns its path.
 * WriteTestLevel first fills the records of each lump and lists them as Lump entries, then adds up
 * the sizes, packs the records behind the header while noting their offsets, and writes everything
 * at once. The entries only point at local records, so those must stay alive and in place until
 * they are copied.
 */
#include "tests/app/test_level.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "bsp/bsp_records.h"

namespace {

struct Lump {
    int index;
    const void* records;
    size_t size;
};

template <typename T>
Lump MakeLump(int index, const T* records, size_t count) {
    return Lump{index, records, sizeof(T) * count};
}

}  // namespace

std::string WriteTestLevel(const std::string& name) {
    BspHeader header{};
    std::memcpy(header.magic, "IBSP", 4);
    header.version = 46;
    std::vector<Lump> lumps;

    BspTexture texture{};
    std::strcpy(texture.name, "textures/test/none");
    lumps.push_back(MakeLump(kLumpTextures, &texture, 1));

    BspPlane plane{{1.0f, 0.0f, 0.0f}, 0.0f};
    lumps.push_back(MakeLump(kLumpPlanes, &plane, 1));

    // A negative child is a leaf, stored as -1 - leaf, because 0 and up are node indices.
    BspNode node{};
    node.plane = 0;
    node.children[0] = -1;  // leaf 0
    node.children[1] = -2;  // leaf 1
    lumps.push_back(MakeLump(kLumpNodes, &node, 1));

    BspLeaf leaves[2] = {};
    // Both leaves list the same face and cluster, so the triangle belongs to the view on either
    // side of the plane.
    for (BspLeaf& leaf : leaves) {
        leaf.cluster = 0;
        leaf.firstLeafFace = 0;
        leaf.leafFaceCount = 1;
    }
    lumps.push_back(MakeLump(kLumpLeaves, leaves, 2));

    int32_t leafFace = 0;
    lumps.push_back(MakeLump(kLumpLeafFaces, &leafFace, 1));

    BspVertex vertices[3] = {};
    const float positions[3][3] = {{100, 0, 0}, {100, 100, 0}, {100, 0, 100}};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(vertices[i].position, positions[i], sizeof(positions[i]));
        vertices[i].normal[0] = -1.0f;
    }
    lumps.push_back(MakeLump(kLumpVertices, vertices, 3));

    int32_t meshIndices[3] = {0, 1, 2};
    lumps.push_back(MakeLump(kLumpMeshIndices, meshIndices, 3));

    BspFace face{};
    face.texture = 0;
    face.type = 1;
    face.firstVertex = 0;
    face.vertexCount = 3;
    face.firstMeshIndex = 0;
    face.meshIndexCount = 3;
    face.lightmap = 0;
    lumps.push_back(MakeLump(kLumpFaces, &face, 1));

    std::vector<uint8_t> lightmap(kLightmapBytes, 128);
    lumps.push_back(MakeLump(kLumpLightmaps, lightmap.data(), lightmap.size()));

    int32_t visibility[3] = {1, 1, 0};  // one cluster, one byte per row, padded to a word
    // Set as a byte, so the row starts at the first byte in memory on any byte order. Bit 0 lets
    // cluster 0 see itself.
    reinterpret_cast<uint8_t*>(&visibility[2])[0] = 1;
    lumps.push_back(MakeLump(kLumpVisibility, visibility, 3));

    size_t total = sizeof(BspHeader);
    for (const Lump& lump : lumps) {
        total += lump.size;
    }
    std::vector<char> bytes(total);
    size_t at = sizeof(BspHeader);
    for (const Lump& lump : lumps) {
        // Lumps that were not added keep offset 0 and length 0 from the zeroed header.
        header.lumps[lump.index].offset = (int32_t)at;
        header.lumps[lump.index].length = (int32_t)lump.size;
        std::memcpy(bytes.data() + at, lump.records, lump.size);
        at += lump.size;
    }
    // Copied last, because the offsets are complete only after the loop.
    std::memcpy(bytes.data(), &header, sizeof(header));
    std::string path = ::testing::TempDir() + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), (std::streamsize)bytes.size());
    return path;
}
