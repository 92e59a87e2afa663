// The vertex of the level's device vertex buffer.
#pragma once

#include <cstring>

#include "bsp/bsp_records.h"
#include "platform/d3d9_api.h"

struct LevelVertex {
    float position[3];
    float normal[3];
    D3DCOLOR diffuse;  // always opaque white: the file's vertex colours are not used
    float textureCoord[2];
    float lightmapCoord[2];
};

static_assert(sizeof(LevelVertex) == 44, "vertex buffer layout");

const DWORD kLevelVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;  // 0x252
const UINT kLevelVertexStride = sizeof(LevelVertex);

// The buffer's vertex made from the file's.
inline LevelVertex MakeLevelVertex(const BspVertex& in) {
    LevelVertex vertex;
    std::memcpy(vertex.position, in.position, sizeof vertex.position);
    std::memcpy(vertex.normal, in.normal, sizeof vertex.normal);
    vertex.diffuse = 0xFFFFFFFF;
    std::memcpy(vertex.textureCoord, in.textureCoord, sizeof vertex.textureCoord);
    std::memcpy(vertex.lightmapCoord, in.lightmapCoord, sizeof vertex.lightmapCoord);
    return vertex;
}
