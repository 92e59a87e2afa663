// The level's curved surfaces, tessellated once at load (with the patches extension): their
// vertices and indices go after the file's in the level's buffers, and a side table says, per face,
// where its triangles lie there.
#pragma once

#include <cstdint>
#include <vector>

#include "bsp/level_records.h"
#include "platform/d3d9_api.h"

// The draw of one patch face, as DrawIndexedPrimitive takes it.
struct PatchDraw {
    int32_t baseVertex;     // the face's first tessellated vertex in the vertex buffer
    int32_t vertexCount;    // 0 for a face that is not a patch, or one that was skipped
    int32_t firstIndex;     // in the index buffer
    int32_t triangleCount;  // 0 likewise
};

// Bounds on the whole level's tessellation: a few thousand maximal patches (65 x 65 points each)
// would otherwise ask for gigabytes. Past the bound a patch is cut as coarsely as its control grid
// allows, and past that it is skipped. The OpenArena levels need at most about 25,000 vertices.
const int32_t kMaxPatchVertices = 1 << 20;
const int32_t kMaxPatchIndices = 6 << 20;
// Patches may share control points, so the file's size does not bound the work of reading their
// grids; past this many control points in all, later patches are skipped.
const int64_t kMaxPatchControlsExamined = 1 << 22;

struct PatchTable {
    std::vector<PatchDraw> draws;  // faceCount entries, or none when no face is drawn as a patch
    std::vector<BspVertex> vertices;
    std::vector<uint32_t> indices;  // each counted from its patch's first vertex
    int32_t firstVertex = 0;        // where the tessellated vertices start in the vertex buffer
    int32_t firstIndex = 0;         // where their indices start in the index buffer
    int32_t indexPadding = 0;       // 0 or 2 bytes between the file's indices and the patches'

    void Clear() { *this = PatchTable(); }
};

// Tessellates every type-2 face whose grid is sound; a face that is not (a side even, below 3 or
// above 32, width x height other than its vertex count, vertices outside the level's) is skipped,
// and so is one whose texture record says it is not drawn (surface flag 0x80).
// Needs the level's faces and vertices read and validated.
void BuildPatchTable(const LevelRecords& level, PatchTable& table);

// The face's draw, or null when the face is not drawn as a patch.
const PatchDraw* FindPatchDraw(const PatchTable& table, int32_t face);

// Bytes the buffers need beyond what the level's own vertices and indices take.
uint32_t PatchVertexBytes(const PatchTable& table);
uint32_t PatchIndexBytes(const PatchTable& table);

// Write the tessellation into the level's buffers after the file's own data; each locks only its
// own range. Nothing is written when the table is empty or the lock fails.
void FillPatchVertices(const PatchTable& table, IDirect3DVertexBuffer9* buffer);
void FillPatchIndices(const PatchTable& table, IDirect3DIndexBuffer9* buffer);
