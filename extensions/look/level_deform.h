// deformVertexes drawn (with --shaders): each frame the faces of a deforming shader are copied and
// moved, once a frame each, and the look's stages read the copy in place of the level's vertices.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bsp/bsp_records.h"
#include "extensions/look/deform_vertices.h"
#include "extensions/look/shader_model.h"
#include "platform/d3dx9_api.h"

class LevelDeform {
public:
    // Where an autosprite could not make quads of a shader's face, `report` gets one line, once a
    // shader.
    using Report = void (*)(void* context, const std::string& line);

    // A new frame seen through `view` (world to view), at shader time `time`: the
    // copies of the last frame are dropped.
    void BeginFrame(const D3DXMATRIX& view, double time);

    // When shader `index` deforms, `*vertices` and `*indices` (a face's, counted from its first
    // vertex) are replaced by this frame's deformed copy.
    void Apply(int index, const ShaderModel& model, int32_t face, const BspVertex** vertices, int32_t* vertexCount,
               const uint32_t** indices, int32_t* indexCount, Report report, void* context);

    const DeformView& View() const { return view_; }

private:
    struct Deforms {
        Deform list[kMaxDeforms];
        int count = 0;
        bool reported = false;
    };
    const Deforms& Of(int index, const ShaderModel& model);

    DeformView view_;
    std::vector<Deforms> deforms_;  // per look shader, once
    std::vector<bool> known_;
    std::unordered_map<int32_t, size_t> slotOfFace_;  // this frame's copies
    std::vector<DeformMesh> meshes_;                  // kept between frames for their storage
    size_t used_ = 0;
};

// The view the game's sprites turn to, from a world-to-view matrix: the game's left is our view's x
// axis both with and without --unmirrored (which mirrors the projection, not the world).
DeformView DeformViewOf(const D3DXMATRIX& view, double time);
