// Records of a Quake III (IBSP 46) level file, laid out byte for byte as the file stores them.
#pragma once

#include <cstdint>

#include "platform/d3d9_api.h"

enum BspLumpIndex {
    kLumpEntities = 0,
    kLumpTextures = 1,
    kLumpPlanes = 2,
    kLumpNodes = 3,
    kLumpLeaves = 4,
    kLumpLeafFaces = 5,
    kLumpLeafBrushes = 6,
    kLumpModels = 7,
    kLumpBrushes = 8,
    kLumpBrushSides = 9,
    kLumpVertices = 10,
    kLumpMeshIndices = 11,
    kLumpEffects = 12,
    kLumpFaces = 13,
    kLumpLightmaps = 14,
    kLumpLightVolumes = 15,
    kLumpVisibility = 16,
    kLumpCount = 17,
};

struct BspLump {
    int32_t offset;  // from the start of the file
    int32_t length;  // in bytes
};

struct BspHeader {
    char magic[4];    // "IBSP"; not examined
    int32_t version;  // 46; not examined
    BspLump lumps[kLumpCount];
};

struct BspTexture {
    char name[64];  // without extension; the resolved extension is appended in place
    int32_t flags;
    int32_t contents;
};

struct BspPlane {
    float normal[3];
    float distance;
};

struct BspNode {
    int32_t plane;
    int32_t children[2];  // front, back; negative = leaf -(child + 1)
    int32_t mins[3];
    int32_t maxs[3];
};

struct BspLeaf {
    int32_t cluster;  // negative when the leaf has none
    int32_t area;
    int32_t mins[3];
    int32_t maxs[3];
    int32_t firstLeafFace;
    int32_t leafFaceCount;
    int32_t firstLeafBrush;
    int32_t leafBrushCount;
};

struct BspVertex {
    float position[3];
    float textureCoord[2];
    float lightmapCoord[2];
    float normal[3];
    uint8_t color[4];
};

// What a face's record holds.
enum BspFaceType : int32_t {
    kFacePolygon = 1,
    kFacePatch = 2,  // a curved surface: a grid of control points, drawn only with our patches option
    kFaceMesh = 3,
    kFaceBillboard = 4,  // a flare; never drawn
};

struct BspFace {
    int32_t texture;
    int32_t effect;
    int32_t type;  // a BspFaceType
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t firstMeshIndex;
    int32_t meshIndexCount;
    int32_t lightmap;  // negative when the face has none
    int32_t lightmapStart[2];
    int32_t lightmapSize[2];
    float lightmapOrigin[3];
    float lightmapVectors[2][3];
    float normal[3];
    int32_t patchSize[2];
};

static_assert(sizeof(BspLump) == 8, "file layout");
static_assert(sizeof(BspHeader) == 144, "file layout");
static_assert(sizeof(BspTexture) == 72, "file layout");
static_assert(sizeof(BspPlane) == 16, "file layout");
static_assert(sizeof(BspNode) == 36, "file layout");
static_assert(sizeof(BspLeaf) == 48, "file layout");
static_assert(sizeof(BspVertex) == 44, "file layout");
static_assert(sizeof(BspFace) == 104, "file layout");

const int kLightmapSize = 128;
const int kLightmapBytes = kLightmapSize * kLightmapSize * 3;  // 49152

// One bit per face, in 32-bit words.
struct FaceVisibility {
    uint32_t* words;  // owned; null until allocated
    int32_t wordCount;
};
