/*
 * Tessellates a level's patches into a table in memory, then copies the result into the Direct3D
 * buffers behind the level's own data. BuildPatchTable comes first, because the byte counts, the
 * offsets and the per-face draws all come from its table. The buffers have to be created with
 * PatchVertexBytes and PatchIndexBytes added to their sizes before the Fill functions lock those
 * ranges. Drawing then asks FindPatchDraw for each face.
 */
#include "extensions/patches/patch_table.h"

#include <cstring>

#include "bsp/level_vertex.h"
#include "extensions/patches/patch_tessellation.h"

namespace {

// The texture's surface flag "draw nothing". The level compiler keeps a patch it has turned into
// triangles of its own for collision, under a texture record with this flag (every patch of
// oasago2, am_underworks2 and most OpenArena levels): drawn, it would fight with those triangles.
const int32_t kSurfaceNoDraw = 0x80;

bool IsDrawn(const LevelRecords& level, const BspFace& face) {
    // A face with no valid texture record counts as not drawn; the test also guards the array
    // access below.
    if (face.texture < 0 || face.texture >= level.textureCount) return false;
    return (level.textureRecords[face.texture].flags & kSurfaceNoDraw) == 0;
}

int64_t VerticesOf(const PatchSubdivision& subdivision) {
    // Widened before multiplying, so that the running totals are compared with the bounds in 64
    // bits. A 65 x 65 grid has 4225 vertices and 64 x 64 x 6 = 24576 indices.
    return int64_t{PatchGridColumns(subdivision)} * PatchGridRows(subdivision);
}

int64_t IndicesOf(const PatchSubdivision& subdivision) {
    return int64_t{PatchGridColumns(subdivision) - 1} * (PatchGridRows(subdivision) - 1) * 6;
}

// A patch's grid must be what its record says it is, and lie inside the level's vertices.
bool IsGridSound(const BspFace& face, int32_t levelVertexCount) {
    const int32_t width = face.patchSize[0];
    const int32_t height = face.patchSize[1];
    // The size test comes first: it keeps the sides small, so width * height can't overflow.
    if (!IsPatchSizeValid(width, height) || width * height != face.vertexCount) return false;
    // Summed in 64 bits, since a huge firstVertex from the file could wrap a 32-bit sum and pass.
    return face.firstVertex >= 0 && int64_t{face.firstVertex} + face.vertexCount <= levelVertexCount;
}

}  // namespace

void BuildPatchTable(const LevelRecords& level, PatchTable& table) {
    table.Clear();
    if (!level.extensions.patches || level.faces == nullptr) return;
    bool any = false;
    for (int32_t f = 0; f < level.faceCount && !any; ++f)
        any = level.faces[f].type == kFacePatch;
    if (!any) return;

    // Faces skipped further down keep this zero entry, which FindPatchDraw turns into null.
    table.draws.assign(static_cast<size_t>(level.faceCount), PatchDraw{0, 0, 0, 0});
    table.firstVertex = level.vertexCount;
    // 32-bit indices: the first whole one after the file's, whose lump may end in half an index.
    table.firstIndex = (level.meshIndexUnitCount + 1) / 2;
    // With 7 two-byte units the file's indices end at byte 14; firstIndex is (7 + 1) / 2 = 4, byte
    // 16, so the padding is 2. With 8 units both are at byte 16 and it is 0.
    table.indexPadding = static_cast<int32_t>(int64_t{table.firstIndex} * 4 - int64_t{level.meshIndexUnitCount} * 2);
    // First every patch's cut, within the bounds, so the tessellation is written in one go.
    struct Planned {
        int32_t face;
        PatchSubdivision subdivision;
    };
    std::vector<Planned> planned;
    int64_t vertexTotal = 0;
    int64_t indexTotal = 0;
    int64_t examined = 0;
    for (int32_t f = 0; f < level.faceCount; ++f) {
        const BspFace& face = level.faces[f];
        if (face.type != kFacePatch || !IsDrawn(level, face) || !IsGridSound(face, level.vertexCount)) continue;
        const int width = face.patchSize[0];
        const int height = face.patchSize[1];
        examined += width * height;
        // Ends the planning for all later faces, while a patch that merely doesn't fit the totals
        // is passed over and a smaller one after it may still be taken.
        if (examined > kMaxPatchControlsExamined) break;
        PatchSubdivision subdivision = ChoosePatchSubdivision(level.vertices + face.firstVertex, width, height);
        // The first attempt tries the chosen cut, the second the coarsest; if neither fits, the
        // patch is not planned.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (vertexTotal + VerticesOf(subdivision) <= kMaxPatchVertices &&
                indexTotal + IndicesOf(subdivision) <= kMaxPatchIndices) {
                vertexTotal += VerticesOf(subdivision);
                indexTotal += IndicesOf(subdivision);
                planned.push_back({f, subdivision});
                break;
            }
            subdivision = UniformPatchSubdivision(width, height, 1);
        }
    }

    table.vertices.reserve(static_cast<size_t>(vertexTotal));
    table.indices.reserve(static_cast<size_t>(indexTotal));
    for (const Planned& patch : planned) {
        const BspFace& face = level.faces[patch.face];
        const size_t vertexStart = table.vertices.size();
        const size_t indexStart = table.indices.size();
        TessellatePatch(level.vertices + face.firstVertex, face.patchSize[0], face.patchSize[1], patch.subdivision,
                        table.vertices, table.indices);
        PatchDraw& draw = table.draws[static_cast<size_t>(patch.face)];
        // Direct3D adds baseVertex to each index, which is why the indices can count from the
        // patch's own first vertex. In a level of 1000 vertices, a patch following one of 81
        // starts at 1081.
        draw.baseVertex = table.firstVertex + static_cast<int32_t>(vertexStart);
        draw.vertexCount = static_cast<int32_t>(table.vertices.size() - vertexStart);
        draw.firstIndex = table.firstIndex + static_cast<int32_t>(indexStart);
        draw.triangleCount = static_cast<int32_t>((table.indices.size() - indexStart) / 3);
    }
}

const PatchDraw* FindPatchDraw(const PatchTable& table, int32_t face) {
    if (face < 0 || static_cast<size_t>(face) >= table.draws.size()) return nullptr;
    // The pointer returned leads into the table, so it is good only until the table is cleared or
    // built again.
    const PatchDraw& draw = table.draws[static_cast<size_t>(face)];
    return draw.triangleCount > 0 ? &draw : nullptr;
}

uint32_t PatchVertexBytes(const PatchTable& table) {
    return static_cast<uint32_t>(table.vertices.size()) * kLevelVertexStride;
}

uint32_t PatchIndexBytes(const PatchTable& table) {
    if (table.indices.empty()) return 0;
    // The padding is part of the size: 14 bytes of file indices, 2 of padding and 6 patch indices
    // make 40 bytes, which is (4 + 6) * 4.
    return static_cast<uint32_t>(table.indexPadding) + static_cast<uint32_t>(table.indices.size()) * 4;
}

void FillPatchVertices(const PatchTable& table, IDirect3DVertexBuffer9* buffer) {
    // An empty table must not reach Lock, where a size of 0 can mean the whole buffer.
    if (table.vertices.empty() || buffer == nullptr) return;
    void* data = nullptr;
    if (FAILED(buffer->Lock(static_cast<UINT>(table.firstVertex) * kLevelVertexStride, PatchVertexBytes(table), &data,
                            0))) {
        return;
    }
    if (data != nullptr) {
        // The range was locked in units of kLevelVertexStride but is written as LevelVertex, so
        // the two sizes have to agree.
        LevelVertex* out = static_cast<LevelVertex*>(data);
        for (size_t j = 0; j < table.vertices.size(); ++j)
            out[j] = MakeLevelVertex(table.vertices[j]);
    }
    buffer->Unlock();
}

void FillPatchIndices(const PatchTable& table, IDirect3DIndexBuffer9* buffer) {
    if (table.indices.empty() || buffer == nullptr) return;
    const UINT bytes = static_cast<UINT>(table.indices.size()) * 4;
    void* data = nullptr;
    // Starts at the first whole 32-bit index, leaving the padding bytes unwritten.
    if (FAILED(buffer->Lock(static_cast<UINT>(table.firstIndex) * 4, bytes, &data, 0))) return;
    if (data != nullptr) std::memcpy(data, table.indices.data(), bytes);
    buffer->Unlock();
}
