// Vertices and indices made anew each frame (the look's stages, its sky and its fog): a dynamic
// vertex and index buffer, grown when a frame needs more and refilled whole with D3DLOCK_DISCARD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bsp/level_vertex.h"
#include "platform/d3d9_api.h"

class FrameGeometry {
public:
    FrameGeometry() = default;
    ~FrameGeometry();
    FrameGeometry(const FrameGeometry&) = delete;
    FrameGeometry& operator=(const FrameGeometry&) = delete;

    // False when a buffer can't be made or locked; no vertices need no vertex buffer.
    bool Upload(IDirect3DDevice9* device, const std::vector<LevelVertex>& vertices,
                const std::vector<uint32_t>& indices);
    IDirect3DVertexBuffer9* Vertices() const { return vertexBuffer_; }
    IDirect3DIndexBuffer9* Indices() const { return indexBuffer_; }

private:
    IDirect3DVertexBuffer9* vertexBuffer_ = nullptr;
    IDirect3DIndexBuffer9* indexBuffer_ = nullptr;
    size_t vertexCapacity_ = 0;
    size_t indexCapacity_ = 0;
};
