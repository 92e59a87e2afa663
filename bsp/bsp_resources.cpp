#include <cstring>
#include <new>

#include "bsp/bsp_level.h"
#include "extensions/gamedata/data_name.h"
#include "extensions/gamedata/game_data.h"
#include "bsp/level_vertex.h"
#include "extensions/patches/patch_table.h"
#include "bsp/lightmap.h"
#include "extensions/gamedata/texture_file.h"
#include "extensions/look/game_light.h"
#include "extensions/look/level_look.h"

namespace {

const int kLightmapRowPixels = kLightmapSize;
const int kLightmapTexelBytes = 4;

// Creation or lock failures leave the resource null or unfilled; nothing is written through a pointer
// the device did not hand out.
// With the game's light a lightmap has no mip levels, as the game's.
void UploadLightmap(IDirect3DDevice9* device, const uint8_t* rgb, IDirect3DTexture9** texture, UINT levels) {
    if (FAILED(D3DXCreateTexture(device, kLightmapSize, kLightmapSize, levels, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                 texture)) ||
        *texture == nullptr) {
        *texture = nullptr;
        return;
    }
    IDirect3DSurface9* surface = nullptr;
    if (SUCCEEDED((*texture)->GetSurfaceLevel(0, &surface)) && surface != nullptr) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
            if (locked.pBits != nullptr && locked.Pitch >= kLightmapRowPixels * kLightmapTexelBytes) {
                for (int y = 0; y < kLightmapSize; ++y) {
                    uint8_t* row = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
                    const uint8_t* source = rgb + y * kLightmapRowPixels * 3;
                    for (int x = 0; x < kLightmapSize; ++x) {
                        row[x * 4 + 0] = source[x * 3 + 2];
                        row[x * 4 + 1] = source[x * 3 + 1];
                        row[x * 4 + 2] = source[x * 3 + 0];
                        row[x * 4 + 3] = 255;
                    }
                }
            }
            surface->UnlockRect();
        }
        surface->Release();
    }
    D3DXFilterTexture(*texture, nullptr, 0, D3DX_FILTER_LINEAR);
}

void FillVertexBuffer(const BspLevel& level, IDirect3DVertexBuffer9* buffer) {
    const UINT bytes = static_cast<UINT>(level.vertexCount) * kLevelVertexStride;
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, bytes, &data, 0))) return;
    if (data != nullptr) {
        LevelVertex* out = static_cast<LevelVertex*>(data);
        for (int32_t j = 0; j < level.vertexCount; ++j)
            out[j] = MakeLevelVertex(level.vertices[j]);
    }
    buffer->Unlock();
}

void FillIndexBuffer(const BspLevel& level, IDirect3DIndexBuffer9* buffer) {
    const UINT bytes = static_cast<UINT>(level.meshIndexUnitCount) * 2;
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, bytes, &data, 0))) return;
    if (data != nullptr) std::memcpy(data, level.meshIndices, bytes);
    buffer->Unlock();
}

}  // namespace

void BspLevel::ReleaseLook() {
    delete look;
    look = nullptr;
}

void BspLevel::CreateResources() {
    BuildPatchTable(Records(), patchTable);  // nothing without the patches extension
    if (device != nullptr) CreateDeviceResources();
    ReleaseLook();
    look = extensions.shaders || extensions.gameLight ? new LevelLook(*this) : nullptr;

    faceVisibility.wordCount = faceCount / 32 + 1;
    delete[] faceVisibility.words;
    faceVisibility.words = new (std::nothrow) uint32_t[faceVisibility.wordCount]();
    // Without the set nothing can be marked, so Render then draws nothing.
    if (faceVisibility.words == nullptr) faceVisibility.wordCount = 0;
}

void BspLevel::CreateDeviceResources() {
    // Asked for first, so the files decode alongside the surface textures.
    if (extensions.externalLightmaps) externalLightmaps.Start(device, Records(), path_);
    // Our own data search, with archives or shaders on; else the loop below, as always.
    const bool fromData = extensions.archives || extensions.shaders;
    if (fromData) LoadLevelTexturesFromData(*this);
    TextureDirectoryCache directories;
    for (int32_t i = 0; !fromData && i < textureCount; ++i) {
        char* name = textureRecords[i].name;
        textures[i] = nullptr;
        // A name with no terminator in its field names no file.
        if (std::memchr(name, '\0', sizeof textureRecords[i].name) == nullptr) continue;
        // Nor does one outside the data folder: it stays a missing image, and no file is opened.
        if (!IsNameInsideData(name)) continue;
        ResolveTextureFile(name, sizeof textureRecords[i].name, &directories);
        if (FAILED(D3DXCreateTextureFromFileA(device, name, &textures[i]))) textures[i] = nullptr;
    }

    for (int32_t i = 0; i < lightmapCount; ++i) {
        uint8_t* rgb = lightmapData + static_cast<size_t>(i) * kLightmapBytes;
        if (extensions.gameLight) {
            GameLightColors(rgb, kLightmapBytes / 3, 3);
        } else {
            BrightenLightmap(rgb, kLightmapBytes, kLightmapBrightness);
        }
        UploadLightmap(device, rgb, &lightmapTextures[i], extensions.gameLight ? 1 : D3DX_DEFAULT);
    }

    // The tessellated patches, if any, follow the file's vertices and indices in the same buffers.
    const UINT vertexBytes = static_cast<UINT>(vertexCount) * kLevelVertexStride + PatchVertexBytes(patchTable);
    if (FAILED(device->CreateVertexBuffer(vertexBytes, 0, kLevelVertexFvf, D3DPOOL_DEFAULT, &vertexBuffer, nullptr))) {
        vertexBuffer = nullptr;
    }
    if (vertexBuffer != nullptr) {
        FillVertexBuffer(*this, vertexBuffer);
        FillPatchVertices(patchTable, vertexBuffer);
    }

    const UINT indexBytes = static_cast<UINT>(meshIndexUnitCount) * 2 + PatchIndexBytes(patchTable);
    if (FAILED(device->CreateIndexBuffer(indexBytes, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &indexBuffer, nullptr))) {
        indexBuffer = nullptr;
    }
    if (indexBuffer != nullptr) {
        FillIndexBuffer(*this, indexBuffer);
        FillPatchIndices(patchTable, indexBuffer);
    }
}
