// The game's fog volumes drawn (with --shaders): a fogged face the game fogs with a pass gets one
// over it after the level, in the fog's colour with its density as alpha; a fogged face's blended
// stages are faded by the density instead.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bsp/bsp_records.h"
#include "bsp/level_vertex.h"
#include "extensions/look/frame_geometry.h"
#include "extensions/look/fog_density.h"
#include "extensions/look/fog_lumps.h"
#include "extensions/look/fog_stages.h"
#include "extensions/look/shader_model.h"
#include "platform/d3dx9_api.h"

// The fog lumps of an open level file (read from its start); null when its header cannot be read.
// The caller owns the result.
FogLumps* ReadLevelFogLumps(std::FILE* file);

class LevelFog {
public:
    // The parms of the shader a fog names; false when it has none (the fog then draws nothing).
    using ParmsOf = std::function<bool(const std::string& shader, FogParms* parms)>;
    using Report = std::function<void(const std::string& line)>;

    // Each face's fog from its fog number; a number that cannot be used gives one line (a few at
    // most, then how many more).
    LevelFog(IDirect3DDevice9* device, const FogLumps& lumps, const BspFace* faces, int32_t faceCount,
             const ParmsOf& parmsOf, const Report& report);
    ~LevelFog();
    LevelFog(const LevelFog&) = delete;
    LevelFog& operator=(const LevelFog&) = delete;

    bool Any() const { return anyFogged_; }
    int FogOf(int32_t face) const { return face >= 0 && size_t(face) < faceFog_.size() ? faceFog_[size_t(face)] : -1; }

    // A new frame from the eye and the view axis (a world direction): each fog's setup.
    void BeginFrame(const D3DXVECTOR3& eye, const D3DXVECTOR3& forward);
    // A blended stage's vertex colour on a fogged face faded by the density at `position`.
    D3DCOLOR Faded(int32_t face, FogFade fade, const float position[3], D3DCOLOR color) const;
    // A face's fog pass this frame (its vertices and face-local indices), depth equal or less-equal,
    // culled as its shader culls (a face drawn both ways would be fogged twice).
    void AddPass(int32_t face, bool lessEqual, CullType cull, const BspVertex* vertices, int32_t vertexCount,
                 const uint32_t* indices, int32_t indexCount);
    // Draws the passes added since BeginFrame; the level's buffers are bound again after.
    void Draw(IDirect3DVertexBuffer9* levelVertices, IDirect3DIndexBuffer9* levelIndices);

    const std::vector<LevelVertex>& FrameVertices() const { return vertices_; }

private:
    struct Fog {
        const FogVolume* volume;
        FogParms parms;
        bool drawn = false;
        FogSetup setup{};
    };
    bool Upload();

    IDirect3DDevice9* device_;
    std::vector<Fog> fogs_;
    std::vector<int32_t> faceFog_;  // per face: index into fogs_, or -1
    bool anyFogged_ = false;
    IDirect3DTexture9* image_ = nullptr;
    std::vector<LevelVertex> vertices_;
    std::vector<uint32_t> indices_[2][3];  // by depth equal or less-equal, by cull type
    std::vector<uint32_t> all_;
    size_t indexTotal_ = 0;
    FrameGeometry frame_;
};
