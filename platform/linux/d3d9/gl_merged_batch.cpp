// Merged batches: a run of indexed triangle-list draws becomes one glDrawRangeElements. Each draw's
// indices are copied with its base vertex added, so the GL sees one draw (llvmpipe's cost is per
// draw as much as per triangle). Each vertex carries the draw that uses it in a second stream;
// the vertex shader finds that draw's texture layers in the draw table.
#include <algorithm>

#include "platform/linux/d3d9/gl_device.h"

namespace platform::d3d9 {

void GlDevice::CreateMergedObjects() {
    glGenBuffers(1, &mergedIndexBuffer_);
    glGenBuffers(1, &vertexDrawBuffer_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexDrawBuffer_);
    glBufferData(GL_ARRAY_BUFFER, 2, nullptr, GL_STREAM_DRAW);
    glVertexAttribIPointer(kAttrDraw, 1, GL_UNSIGNED_SHORT, 0, nullptr);
    glDisableVertexAttribArray(kAttrDraw);
    glVertexAttribI4ui(kAttrDraw, 0, 0, 0, 0);
    vertexDrawsOn_ = false;
    batchIndices_.reserve(1 << 16);
}

void GlDevice::BindElements(GLuint buffer) {
    if (gl_.elementBuffer == buffer) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    gl_.elementBuffer = buffer;
}

void GlDevice::UseVertexDraws(bool perVertex) {
    if (vertexDrawsOn_ == perVertex) return;
    perVertex ? glEnableVertexAttribArray(kAttrDraw) : glDisableVertexAttribArray(kAttrDraw);
    vertexDrawsOn_ = perVertex;
}

HRESULT GlDevice::AppendMergedDraw(INT baseVertexIndex, UINT startIndex, uint64_t count, uint64_t vertexCount) {
    const size_t first = batchIndices_.size();
    batchIndices_.resize(first + static_cast<size_t>(count));
    uint32_t* out = batchIndices_.data() + first;
    const uint64_t base = static_cast<uint64_t>(baseVertexIndex);
    uint64_t highest = 0;
    uint32_t lowest = ~0u;
    // Every vertex read must lie in the vertex buffer: an index past it loses the draw.
    auto copy = [&](const auto* in) {
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t index = base + in[i];
            highest = std::max(highest, index);
            lowest = std::min(lowest, static_cast<uint32_t>(index));
            out[i] = static_cast<uint32_t>(index);
        }
    };
    const uint8_t* bytes = indices_->data.Bytes();
    if (indices_->IndexSize() == 4)
        copy(reinterpret_cast<const uint32_t*>(bytes) + startIndex);
    else
        copy(reinterpret_cast<const uint16_t*>(bytes) + startIndex);
    if (highest >= vertexCount) {
        batchIndices_.resize(first);
        return D3DERR_INVALIDCALL;
    }
    if (vertexDraws_.size() <= highest) {
        vertexDraws_.resize(static_cast<size_t>(highest) + 1);
        vertexStamps_.resize(static_cast<size_t>(highest) + 1);
    }
    // Gives the draw's vertices to it; false when one already belongs to a draw of the batch with
    // other textures, as a vertex names one draw.
    uint16_t slot = static_cast<uint16_t>(batchCounts_.size());
    auto claim = [&] {
        for (uint64_t i = 0; i < count; ++i) {
            const uint32_t v = out[i];
            if (vertexStamps_[v] != batchSerial_) {
                vertexStamps_[v] = batchSerial_;
                vertexDraws_[v] = slot;
            } else if (vertexDraws_[v] != slot &&
                       !std::equal(drawTextures_, drawTextures_ + 4, batchTextures_.begin() + vertexDraws_[v] * 4)) {
                return false;
            }
        }
        return true;
    };
    if (!claim()) {
        // Rare: the draw starts the next batch. What claim wrote carries the old serial.
        std::vector<uint32_t> pending(out, out + count);
        batchIndices_.resize(first);
        FlushBatch();
        batchIndices_ = std::move(pending);
        out = batchIndices_.data();
        slot = 0;
        claim();
    }
    batchMinIndex_ = std::min(batchMinIndex_, lowest);
    batchMaxIndex_ = std::max(batchMaxIndex_, static_cast<uint32_t>(highest));
    batchTextures_.insert(batchTextures_.end(), drawTextures_, drawTextures_ + 4);
    batchMode_ = GL_TRIANGLES;
    batchIndexType_ = GL_UNSIGNED_INT;
    batchCounts_.push_back(static_cast<GLsizei>(count));
    return D3D_OK;
}

void GlDevice::FlushMerged() {
    // Fresh storage each batch, so the GL never waits for the previous batch to be drawn; only
    // the batch's vertex range is written.
    if (gl_.arrayBuffer != vertexDrawBuffer_) {
        glBindBuffer(GL_ARRAY_BUFFER, vertexDrawBuffer_);
        gl_.arrayBuffer = vertexDrawBuffer_;
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>((static_cast<size_t>(batchMaxIndex_) + 1) * 2), nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(batchMinIndex_) * 2,
                    static_cast<GLsizeiptr>(batchMaxIndex_ - batchMinIndex_ + 1) * 2,
                    vertexDraws_.data() + batchMinIndex_);
    UseVertexDraws(true);
    BindBufferForUpload(mergedIndexBuffer_);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(batchIndices_.size() * sizeof(uint32_t)),
                 batchIndices_.data(), GL_STREAM_DRAW);
    BindElements(mergedIndexBuffer_);
    glDrawRangeElements(GL_TRIANGLES, batchMinIndex_, batchMaxIndex_, static_cast<GLsizei>(batchIndices_.size()),
                        GL_UNSIGNED_INT, nullptr);
    batchIndices_.clear();
    batchMinIndex_ = ~0u;
    batchMaxIndex_ = 0;
    if (++batchSerial_ == 0) {
        std::fill(vertexStamps_.begin(), vertexStamps_.end(), 0u);
        batchSerial_ = 1;
    }
}

// A draw that is not a triangle list (or not indexed) is drawn on its own as draw 0. indexType 0
// means glDrawArrays(first, count).
void GlDevice::DrawAloneMerged(const void* indexOffset, GLenum indexType, INT baseVertexIndex, GLenum mode, GLint first,
                               GLsizei count) {
    batchTextures_.assign(drawTextures_, drawTextures_ + 4);
    UploadDrawTable(1);
    batchTextures_.clear();
    UseVertexDraws(false);
    if (indexType) {
        BindElements(indices_->data.Name());
        glDrawElementsBaseVertex(mode, count, indexType, const_cast<void*>(indexOffset), baseVertexIndex);
    } else {
        glDrawArrays(mode, first, count);
    }
}

}  // namespace platform::d3d9
