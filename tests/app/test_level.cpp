#include "tests/app/test_level.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "bsp/bsp_records.h"

namespace {

template <typename T>
void Append(std::vector<char>& bytes, BspHeader& header, int lump, const T* records, size_t count) {
    header.lumps[lump].offset = (int32_t)bytes.size();
    header.lumps[lump].length = (int32_t)(sizeof(T) * count);
    const char* begin = reinterpret_cast<const char*>(records);
    bytes.insert(bytes.end(), begin, begin + sizeof(T) * count);
}

}  // namespace

std::string WriteTestLevel(const std::string& name) {
    BspHeader header{};
    std::memcpy(header.magic, "IBSP", 4);
    header.version = 46;
    std::vector<char> bytes(sizeof(BspHeader));

    BspTexture texture{};
    std::strcpy(texture.name, "textures/test/none");
    Append(bytes, header, kLumpTextures, &texture, 1);

    BspPlane plane{{1.0f, 0.0f, 0.0f}, 0.0f};
    Append(bytes, header, kLumpPlanes, &plane, 1);

    BspNode node{};
    node.plane = 0;
    node.children[0] = -1;  // leaf 0
    node.children[1] = -2;  // leaf 1
    Append(bytes, header, kLumpNodes, &node, 1);

    BspLeaf leaves[2] = {};
    for (BspLeaf& leaf : leaves) {
        leaf.cluster = 0;
        leaf.firstLeafFace = 0;
        leaf.leafFaceCount = 1;
    }
    Append(bytes, header, kLumpLeaves, leaves, 2);

    int32_t leafFace = 0;
    Append(bytes, header, kLumpLeafFaces, &leafFace, 1);

    BspVertex vertices[3] = {};
    const float positions[3][3] = {{100, 0, 0}, {100, 100, 0}, {100, 0, 100}};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(vertices[i].position, positions[i], sizeof(positions[i]));
        vertices[i].normal[0] = -1.0f;
    }
    Append(bytes, header, kLumpVertices, vertices, 3);

    int32_t meshIndices[3] = {0, 1, 2};
    Append(bytes, header, kLumpMeshIndices, meshIndices, 3);

    BspFace face{};
    face.texture = 0;
    face.type = 1;
    face.firstVertex = 0;
    face.vertexCount = 3;
    face.firstMeshIndex = 0;
    face.meshIndexCount = 3;
    face.lightmap = 0;
    Append(bytes, header, kLumpFaces, &face, 1);

    std::vector<uint8_t> lightmap(kLightmapBytes, 128);
    Append(bytes, header, kLumpLightmaps, lightmap.data(), lightmap.size());

    int32_t visibility[3] = {1, 1, 0};  // one cluster, one byte per row, padded to a word
    reinterpret_cast<uint8_t*>(&visibility[2])[0] = 1;
    Append(bytes, header, kLumpVisibility, visibility, 3);

    std::memcpy(bytes.data(), &header, sizeof(header));
    std::string path = ::testing::TempDir() + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), (std::streamsize)bytes.size());
    return path;
}
