// A loaded Quake III level: the file's arrays, the device resources made from them, and the
// per-frame visibility set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bsp/bsp_records.h"
#include "bsp/bsp_refusal.h"
#include "bsp/level_records.h"
#include "extensions/gamedata/external_lightmaps.h"
#include "extensions/level_extensions.h"
#include "extensions/patches/patch_table.h"
#include "platform/d3dx9_api.h"

class LevelLook;

class BspLevel {
public:
    BspLevel();
    ~BspLevel();
    BspLevel(const BspLevel&) = delete;
    BspLevel& operator=(const BspLevel&) = delete;

    bool SetDevice(IDirect3DDevice9* newDevice);
    // False when the file can't be opened or is refused as malformed; Refusal() then says why.
    bool Load(const char* path);
    // Why the last Load failed; reason kNone after a load that succeeded.
    const BspProblem& Refusal() const { return refusal_; }
    void CreateResources();
    void ReleaseAll();

    int FindLeaf(D3DXVECTOR3 position) const;
    void Render(D3DXVECTOR3 position);
    // What stage 1 binds for a face's lightmap index: none for a negative one, the lump's texture, or
    // one read from beside the level (none where there is none).
    IDirect3DTexture9* LightmapTexture(int32_t index) const;
    LevelRecords Records() const;

    IDirect3DDevice9* device;  // not owned
    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;
    IDirect3DTexture9** textures;          // textureCount entries, null where none loaded
    IDirect3DTexture9** lightmapTextures;  // lightmapCount entries
    ExternalLightmaps externalLightmaps;   // indices past the lump, with --external-lightmaps
    int32_t planeCount;
    int32_t nodeCount;
    int32_t leafCount;
    int32_t leafFaceCount;
    int32_t vertexCount;
    int32_t faceCount;
    int32_t meshIndexUnitCount;  // 2-byte units: twice the number of mesh indices
    int32_t textureCount;
    int32_t lightmapCount;
    BspPlane* planes;
    BspNode* nodes;
    BspLeaf* leaves;
    int32_t* leafFaces;
    int32_t visClusterCount;
    int32_t visBytesPerCluster;
    uint8_t* visData;  // null when the file has no visibility data
    FaceVisibility faceVisibility;
    uint8_t* lightmapData;  // lightmapCount x 49152 bytes, brightened in place
    BspTexture* textureRecords;
    BspVertex* vertices;
    BspFace* faces;
    uint8_t* meshIndices;  // meshIndexUnitCount x 2 bytes of 32-bit indices
    char* entityText;      // the entity lump, with extensions.entities; null when not read
    int32_t entityTextBytes;
    LevelExtensions extensions;
    PatchTable patchTable;  // empty unless extensions.patches; made at load
    LevelLook* look;        // owned; the game's look, with --shaders or --game-light (null otherwise)

private:
    void CreateDeviceResources();
    void ReleaseLook();  // beside where the look is made

    BspProblem refusal_;
    std::string path_;  // of the level being loaded; external lightmaps lie beside it
};

// Whether a face is drawn, once the level's patches are tessellated: polygons and meshes always, a patch
// only where its tessellation exists (before it, IsDrawnBeforeTessellation).
bool IsDrawnFace(const BspLevel& level, int32_t face);
