// The level's arrays as its file gave them, for what is built from them and needs nothing else of the
// level: its curved surfaces, the lightmaps beside it.
#pragma once

#include <cstdint>

#include "bsp/bsp_records.h"
#include "extensions/level_extensions.h"

struct LevelRecords {
    const BspFace* faces;
    int32_t faceCount;
    const BspVertex* vertices;
    int32_t vertexCount;
    const BspTexture* textureRecords;
    int32_t textureCount;
    int32_t meshIndexUnitCount;  // 2-byte units
    int32_t lightmapCount;       // in the lump
    LevelExtensions extensions;
};

// Whether a face is drawn, before the level's patches are tessellated: polygons and meshes always, a
// patch when patches are to be drawn.
bool IsDrawnBeforeTessellation(const BspFace& face, const LevelExtensions& extensions);
