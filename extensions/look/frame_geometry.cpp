/*
 * Copies a frame's vertices and indices into two Direct3D buffers that it owns and keeps between
 * frames. Upload replaces a buffer only when the frame outgrows it, then writes both from the
 * start, so Vertices and Indices give the new data after a successful call. An Upload that grows a
 * buffer changes the pointer they return.
 */
#include "extensions/look/frame_geometry.h"

#include <algorithm>
#include <cstring>

FrameGeometry::~FrameGeometry() {
    if (vertexBuffer_ != nullptr) vertexBuffer_->Release();
    if (indexBuffer_ != nullptr) indexBuffer_->Release();
}

bool FrameGeometry::Upload(IDirect3DDevice9* device, const std::vector<LevelVertex>& vertices,
                           const std::vector<uint32_t>& indices) {
    // Grown to at least twice the old size, so a frame that needs a little more costs no new buffer.
    if (vertices.size() > vertexCapacity_) {
        if (vertexBuffer_ != nullptr) vertexBuffer_->Release();
        vertexBuffer_ = nullptr;
        // Holding 100 and asked for 120, the buffer is made for max(120, 200) = 200 vertices.
        vertexCapacity_ = std::max(vertices.size(), vertexCapacity_ * 2);
        if (FAILED(device->CreateVertexBuffer(static_cast<UINT>(vertexCapacity_ * kLevelVertexStride),
                                              D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kLevelVertexFvf, D3DPOOL_DEFAULT,
                                              &vertexBuffer_, nullptr)))
            vertexBuffer_ = nullptr;
        // With the capacity back at 0, the next frame that has vertices tries to make the buffer
        // again.
        if (vertexBuffer_ == nullptr) vertexCapacity_ = 0;
    }
    if (indices.size() > indexCapacity_) {
        if (indexBuffer_ != nullptr) indexBuffer_->Release();
        indexBuffer_ = nullptr;
        indexCapacity_ = std::max(indices.size(), indexCapacity_ * 2);
        if (FAILED(device->CreateIndexBuffer(static_cast<UINT>(indexCapacity_ * 4),
                                             D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_DEFAULT,
                                             &indexBuffer_, nullptr)))
            indexBuffer_ = nullptr;
        if (indexBuffer_ == nullptr) indexCapacity_ = 0;
    }
    // An index buffer is needed even when there are no vertices, since a frame may use its indices
    // with another vertex buffer.
    if ((vertexBuffer_ == nullptr && !vertices.empty()) || indexBuffer_ == nullptr) return false;
    void* data = nullptr;
    if (!vertices.empty()) {
        const UINT vertexBytes = static_cast<UINT>(vertices.size() * kLevelVertexStride);
        if (FAILED(vertexBuffer_->Lock(0, vertexBytes, &data, D3DLOCK_DISCARD)) || data == nullptr) return false;
        std::memcpy(data, vertices.data(), vertexBytes);
        vertexBuffer_->Unlock();
        data = nullptr;
    }
    const UINT indexBytes = static_cast<UINT>(indices.size() * 4);
    if (FAILED(indexBuffer_->Lock(0, indexBytes, &data, D3DLOCK_DISCARD)) || data == nullptr) return false;
    std::memcpy(data, indices.data(), indexBytes);
    indexBuffer_->Unlock();
    return true;
}
