#include <cstring>

#include "bsp/bsp_level.h"
#include "bsp/level_vertex.h"
#include "extensions/look/level_look.h"

namespace {

struct StageState {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE state;
    DWORD value;
};

// Stage 0 passes the surface texture, stage 1 multiplies it by the lightmap.
const StageState kStageStates[] = {
    {0, D3DTSS_TEXCOORDINDEX, 0},         {0, D3DTSS_ALPHAOP, D3DTOP_DISABLE},  {0, D3DTSS_COLOROP, D3DTOP_SELECTARG1},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE}, {1, D3DTSS_TEXCOORDINDEX, 1},         {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    {1, D3DTSS_COLORARG1, D3DTA_TEXTURE}, {1, D3DTSS_COLORARG2, D3DTA_CURRENT}, {1, D3DTSS_COLOROP, D3DTOP_MODULATE},
};

}  // namespace

bool IsDrawnBeforeTessellation(const BspFace& face, const LevelExtensions& extensions) {
    return face.type == kFacePolygon || face.type == kFaceMesh || (face.type == kFacePatch && extensions.patches);
}

bool IsDrawnFace(const BspLevel& level, int32_t face) {
    const int32_t type = level.faces[face].type;
    return type == kFacePolygon || type == kFaceMesh ||
           (type == kFacePatch && FindPatchDraw(level.patchTable, face) != nullptr);
}

LevelRecords BspLevel::Records() const {
    return {faces,        faceCount,          vertices,      vertexCount, textureRecords,
            textureCount, meshIndexUnitCount, lightmapCount, extensions};
}

// A lightmap index past the lump names a file beside the level (when those are loaded) or nothing:
// either way the index itself is what the binding compares.
IDirect3DTexture9* BspLevel::LightmapTexture(int32_t index) const {
    if (index < 0) return nullptr;
    if (index < lightmapCount) return lightmapTextures[index];
    return externalLightmaps.Find(index);
}

// Load has checked that every plane and child index is in range and that child nodes come after
// their parents, so the walk ends within nodeCount steps. With no nodes the whole level is leaf 0.
int BspLevel::FindLeaf(D3DXVECTOR3 position) const {
    if (nodeCount <= 0) return 0;
    int32_t index = 0;
    for (;;) {
        const BspNode& node = nodes[index];
        const BspPlane& plane = planes[node.plane];
        const float distance =
            position.x * plane.normal[0] + position.y * plane.normal[1] + position.z * plane.normal[2] - plane.distance;
        // On the plane counts as in front; a distance that is not a number goes behind.
        const int32_t child = distance >= 0.0f ? node.children[0] : node.children[1];
        if (child < 0) return ~child;
        index = child;
    }
}

void BspLevel::Render(D3DXVECTOR3 position) {
    if (device == nullptr) return;
    for (const StageState& entry : kStageStates)
        device->SetTextureStageState(entry.stage, entry.state, entry.value);
    device->SetFVF(kLevelVertexFvf);
    device->SetStreamSource(0, vertexBuffer, 0, kLevelVertexStride);
    device->SetIndices(indexBuffer);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);

    if (faceVisibility.words == nullptr) return;
    std::memset(faceVisibility.words, 0, sizeof(uint32_t) * static_cast<size_t>(faceVisibility.wordCount));

    // With no leaves (a level without nodes or leaves) no face is listed, so nothing is drawn.
    const int32_t cameraLeaf = FindLeaf(position);
    const int32_t cameraCluster = cameraLeaf < leafCount ? leaves[cameraLeaf].cluster : -1;
    // A cluster the rows can't answer for counts as seeing, or being seen: a camera cluster past the
    // rows sees everything, and a leaf with no cluster or one past the row's bits is drawn. Drawing
    // too much beats leaving holes in the level.
    const uint8_t* row = nullptr;
    if (visData != nullptr && cameraCluster >= 0 && cameraCluster < visClusterCount) {
        row = visData + static_cast<size_t>(cameraCluster) * static_cast<size_t>(visBytesPerCluster);
    }
    const int64_t rowBits = int64_t{visBytesPerCluster} * 8;
    for (int32_t l = 0; l < leafCount; ++l) {
        const BspLeaf& leaf = leaves[l];
        const int32_t cluster = leaf.cluster;
        if (row != nullptr && cluster >= 0 && cluster < rowBits && (row[cluster >> 3] & (1u << (cluster & 7))) == 0) {
            continue;
        }
        const int32_t* listed = leafFaces + leaf.firstLeafFace;
        for (int32_t k = 0; k < leaf.leafFaceCount; ++k) {
            const int32_t face = listed[k];
            faceVisibility.words[face >> 5] |= 1u << (face & 31);
        }
    }

    if (look != nullptr) look->BeforeLevel();
    int32_t lastTexture = -1;
    int32_t lastLightmap = -1;
    for (int32_t i = 0; i < faceCount; ++i) {
        const BspFace& face = faces[i];
        if (!IsDrawnFace(*this, i)) continue;
        if ((faceVisibility.words[i >> 5] & (1u << (i & 31))) == 0) continue;
        if (look != nullptr && look->Draws(i)) continue;  // drawn from its shader's stages below
        if (face.texture != lastTexture) {
            lastTexture = face.texture;
            device->SetTexture(0, textures[face.texture]);
        }
        if (face.lightmap != lastLightmap) {
            lastLightmap = face.lightmap;
            device->SetTexture(1, LightmapTexture(face.lightmap));
        }
        // A patch (our extension) is drawn from its tessellation.
        if (const PatchDraw* patch = face.type == kFacePatch ? FindPatchDraw(patchTable, i) : nullptr) {
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, patch->baseVertex, 0, patch->vertexCount,
                                         patch->firstIndex, patch->triangleCount);
            continue;
        }
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, face.firstVertex, 0, face.vertexCount, face.firstMeshIndex,
                                     face.meshIndexCount / 3);
    }
    if (look != nullptr) look->Draw(position);
}
