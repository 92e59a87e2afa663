// The game's sky drawn before the level (with --shaders): the faces of each sky shader seen this frame
// are not drawn themselves; the parts of the far box and of the cloud dome they cover are, at the far
// plane, turning with the camera and never coming nearer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bsp/bsp_records.h"
#include "bsp/level_vertex.h"
#include "extensions/look/frame_geometry.h"
#include "extensions/look/shader_model.h"
#include "extensions/look/sky_box.h"
#include "extensions/look/sky_clouds.h"
#include "platform/d3dx9_api.h"

class LevelSky {
public:
    using ImageLoader = std::function<IDirect3DTexture9*(const std::string&)>;
    // A face's vertices and indices (counted from its first vertex), as the look holds them.
    using FaceGeometry = std::function<bool(int32_t face, const BspVertex**, int32_t* vertexCount, const uint32_t**,
                                            int32_t* indexCount)>;

    LevelSky(IDirect3DDevice9* device, IDirect3DTexture9* white, IDirect3DTexture9* defaultImage);
    ~LevelSky();
    LevelSky(const LevelSky&) = delete;
    LevelSky& operator=(const LevelSky&) = delete;

    // The look's shader `index` is a sky: its box images are looked for and its cloud coordinates
    // made, once. `stageImages` are the look's loaded images of each stage (null for none).
    void AddShader(int index, const ShaderModel& model, const std::vector<IDirect3DTexture9*>* stageImages,
                   const ImageLoader& load);
    bool IsSky(int index) const { return index >= 0 && size_t(index) < skyOf_.size() && skyOf_[size_t(index)] >= 0; }

    // Before the level: the sky of each shader over what `faces` (visible faces, with their look
    // shaders in `faceShader`) cover, seen from `eye` with the device's view and projection. The
    // level's buffers and texture stages are bound again after.
    void Draw(const std::vector<int32_t>& faces, const std::vector<int32_t>& faceShader, const FaceGeometry& geometry,
              D3DXVECTOR3 eye, double time, IDirect3DVertexBuffer9* levelVertices, IDirect3DIndexBuffer9* levelIndices);

    // What the last Draw put in the vertex buffer, for tests.
    const std::vector<LevelVertex>& FrameVertices() const { return vertices_; }

private:
    struct Sky {
        ShaderModel model;
        std::vector<IDirect3DTexture9*> stageImages[kMaxShaderStages];
        IDirect3DTexture9* box[kSkySides] = {};  // by image (rt bk lf ft up dn)
        bool drawBox = false;
        std::unique_ptr<CloudTexCoords> clouds;
        SkyCoverage coverage;
        bool seen = false;
    };
    struct Batch {
        IDirect3DTexture9* texture;
        const ShaderStage* stage;  // null for a box side
        int32_t baseVertex, vertexCount, firstIndex, triangleCount;
    };
    void AddMesh(const SkyMesh& mesh, IDirect3DTexture9* texture, const ShaderStage* stage, double time);
    bool Upload();

    IDirect3DDevice9* device_;
    IDirect3DTexture9* white_;
    IDirect3DTexture9* defaultImage_;
    std::vector<int32_t> skyOf_;  // per look shader: index into skies_, or -1
    std::vector<Sky> skies_;
    std::vector<D3DXVECTOR3> positions_;
    std::vector<LevelVertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<Batch> batches_;
    FrameGeometry frame_;
};

// Whether the sky, deforms and fog are switched off for comparison (BSPVIEW_LOOK_PLAIN=1): sky faces
// are then drawn as the level's loop draws them, surfaces unmoved and unfogged.
bool LookPlain();
