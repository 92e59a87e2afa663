// The merged path: pooled textures, and a run of indexed triangle-list draws becomes one
// glDrawRangeElements. Each draw's indices are copied with its base vertex added, so the GL sees
// one draw (llvmpipe's cost is per draw as much as per triangle). Each vertex carries the draw that
// uses it in a second stream; the vertex shader finds that draw's texture layers in the draw table.
// llvmpipe (no guard band) sends every triangle of a stretch of a GL draw through its clipping
// pipeline when one vertex in the stretch lies outside the view volume. That pipeline culls faces by
// a float determinant of the window positions, where its fast path leaves culling to the rasteriser's
// fixed-point one: a sliver seen edge-on can be culled by one and drawn by the other. So a draw the
// GL may clip keeps a GL draw of its own, as the plain path gives it, and the batch becomes one
// multi-draw of runs, each either such a draw or merged draws with nothing to clip.
#include <algorithm>

#include "platform/linux/d3d9/depth_first.h"
#include "platform/linux/d3d9/gl_pooled_path.h"

namespace platform::d3d9 {

namespace {

// A batch unchanged from the last scene is planned again every this many scenes; the first
// batches of a scene are remembered.
constexpr uint8_t kScenesPerPlan = 8;
constexpr size_t kRememberedBatches = 16;

bool SameDraw(const IndexedDraw& a, const IndexedDraw& b) {
    return a.indexType == b.indexType && a.startIndex == b.startIndex && a.baseVertex == b.baseVertex &&
           a.count == b.count && a.vertexCount == b.vertexCount;
}

class MergedPath : public PooledPath {
public:
    using PooledPath::PooledPath;

    void Initialize(const GLuint* samplers) override;
    void Release() override;
    HRESULT DrawIndexed(const IndexedDraw& draw) override;
    void DrawArrays(GLenum mode, GLint first, GLsizei count) override;
    bool Pending() const override { return draws_ != 0; }
    void Flush() override;
    void SceneBegins() override {
        sceneIndices_ = 0;
        sceneBatches_ = 0;
    }

protected:
    // Each vertex carries its draw in a second stream.
    const char* DrawDeclaration() const override { return "layout(location = 11) in uint aDraw;\n"; }
    const char* DrawIndex() const override { return "aDraw"; }

private:
    static_assert(kAttrDraw == 11, "the declaration above names the attribute's location");
    HRESULT Append(const IndexedDraw& draw);
    // A draw that is not an indexed triangle list, drawn on its own as draw 0.
    void DrawAlone(const IndexedDraw* draw, GLenum mode, GLint first, GLsizei count);
    void UseVertexDraws(bool perVertex);
    void DrawDepthFirst();
    void DrawDepthOnly(const std::vector<uint32_t>& pass, uint32_t lowest, uint32_t highest);
    void AddToRuns(size_t first, size_t count, bool mayClip);
    void HandOver(size_t indices, bool now);

    GLuint indexBuffer_ = 0;
    GLuint vertexDrawBuffer_ = 0;
    GLuint depthFirstBuffer_ = 0;
    DepthFirstPlan depthFirst_;
    // Per batch of the scene, by its place in it: its indices and pass when last planned. Planning
    // a large batch costs the main thread about as much as its pass spares the rasteriser.
    struct RememberedPlan {
        std::vector<uint32_t> batch;
        std::vector<uint32_t> pass;  // empty when none paid
        uint32_t lowest = 0;
        uint32_t highest = 0;
        uint8_t age = 0;  // scenes since planned, this one included; 0: never planned
    };
    std::vector<RememberedPlan> remembered_;
    size_t sceneBatches_ = 0;
    bool vertexDrawsOn_ = false;  // the attribute reads vertexDrawBuffer_ (else it is 0)
    size_t draws_ = 0;
    std::vector<uint32_t> indices_;       // the batch's, made absolute
    std::vector<uint16_t> vertexDraws_;   // per vertex of the stream: its draw in the batch
    std::vector<uint32_t> vertexStamps_;  // per vertex: the batch serial when vertexDraws_ was written
    uint32_t serial_ = 1;
    uint32_t minIndex_ = ~0u;
    uint32_t maxIndex_ = 0;
    // The batch's runs of indices, each drawn as a draw of its own.
    std::vector<GLsizei> runCounts_;
    std::vector<size_t> runFirsts_;
    std::vector<const void*> runOffsets_;
    bool lastRunMerges_ = false;  // the last run takes more draws with nothing to clip
    bool mayClip_ = false;        // some run is a draw the GL may clip
    // The batch's last draw, for the repeats that can be left out.
    IndexedDraw last_{};
    // Indices copied into batches since the scene began. Copying costs the CPU per index drawn, so
    // draws that reread one index range many times go to the GL unmerged past a budget.
    uint64_t sceneIndices_ = 0;
    size_t unflushedIndices_ = 0;  // handed to the GL since it last flushed
};

// llvmpipe rasterises a flushed scene on its own threads while this thread goes on recording and
// binning what follows; left unflushed, all of a frame's drawing waits for the frame's end and
// only then starts. A flush costs a scene of its own, so work is handed over in good shares.
constexpr size_t kHandOverIndices = 2048;

void MergedPath::HandOver(size_t indices, bool now) {
    unflushedIndices_ += indices;
    if (!now && unflushedIndices_ < kHandOverIndices) return;
    if (frames_.FlushWhenCaughtUp()) unflushedIndices_ = 0;
}

void MergedPath::Initialize(const GLuint* samplers) {
    PooledPath::Initialize(samplers);
    glGenBuffers(1, &indexBuffer_);
    glGenBuffers(1, &vertexDrawBuffer_);
    glGenBuffers(1, &depthFirstBuffer_);
    glBindVertexArray(bindings_.VertexArray());
    glBindBuffer(GL_ARRAY_BUFFER, vertexDrawBuffer_);
    glBufferData(GL_ARRAY_BUFFER, 2, nullptr, GL_STREAM_DRAW);
    glVertexAttribIPointer(kAttrDraw, 1, GL_UNSIGNED_SHORT, 0, nullptr);
    glDisableVertexAttribArray(kAttrDraw);
    glVertexAttribI4ui(kAttrDraw, 0, 0, 0, 0);
    vertexDrawsOn_ = false;
    indices_.reserve(1 << 16);
}

void MergedPath::Release() {
    PooledPath::Release();
    if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
    if (vertexDrawBuffer_) glDeleteBuffers(1, &vertexDrawBuffer_);
    if (depthFirstBuffer_) glDeleteBuffers(1, &depthFirstBuffer_);
    indexBuffer_ = vertexDrawBuffer_ = depthFirstBuffer_ = 0;
}

void MergedPath::UseVertexDraws(bool perVertex) {
    if (vertexDrawsOn_ == perVertex) return;
    perVertex ? glEnableVertexAttribArray(kAttrDraw) : glDisableVertexAttribArray(kAttrDraw);
    vertexDrawsOn_ = perVertex;
}

HRESULT MergedPath::DrawIndexed(const IndexedDraw& draw) {
    if (drawTexturesDirty_) ResolveDrawTextures();
    // A scene copies at most twice its buffers' worth (the indices, and three for each vertex, as
    // levels reuse index runs) plus some slack.
    const uint64_t budget =
        2 * ((bound_.indices->data.Length() >> (draw.indexSize == 4 ? 2 : 1)) + 3 * draw.vertexCount) +
        (uint64_t{1} << 16);
    // The same draw again in one batch (state, buffers and textures unchanged, as any change ends the
    // batch) writes the very colours and depths the first wrote: without blending it changes no pixel.
    // So a level whose faces all name one range costs one draw of it, not one per face.
    if (draws_ > 0 && draw.mode == GL_TRIANGLES && !state_.renderStates[D3DRS_ALPHABLENDENABLE] &&
        SameDraw(draw, last_) && std::equal(drawTextures_, drawTextures_ + 4, batchTextures_.end() - 4)) {
        return D3D_OK;
    }
    if (draw.mode == GL_TRIANGLES && sceneIndices_ + static_cast<uint64_t>(draw.count) <= budget) {
        sceneIndices_ += static_cast<uint64_t>(draw.count);
        if (draws_ >= static_cast<size_t>(kDrawTableSize)) Flush();
        return Append(draw);
    }
    Flush();
    DrawAlone(&draw, draw.mode, 0, draw.count);
    return D3D_OK;
}

void MergedPath::DrawArrays(GLenum mode, GLint first, GLsizei count) { DrawAlone(nullptr, mode, first, count); }

HRESULT MergedPath::Append(const IndexedDraw& draw) {
    const size_t count = static_cast<size_t>(draw.count);
    const size_t first = indices_.size();
    indices_.resize(first + count);
    uint32_t* out = indices_.data() + first;
    const uint64_t base = static_cast<uint64_t>(draw.baseVertex);
    uint64_t highest = 0;
    uint32_t lowest = ~0u;
    // Every vertex read must lie in the vertex buffer: an index past it loses the draw.
    auto copy = [&](const auto* in) {
        for (size_t i = 0; i < count; ++i) {
            const uint64_t index = base + in[i];
            highest = std::max(highest, index);
            lowest = std::min(lowest, static_cast<uint32_t>(index));
            out[i] = static_cast<uint32_t>(index);
        }
    };
    const uint8_t* bytes = bound_.indices->data.Bytes();
    if (draw.indexSize == 4)
        copy(reinterpret_cast<const uint32_t*>(bytes) + draw.startIndex);
    else
        copy(reinterpret_cast<const uint16_t*>(bytes) + draw.startIndex);
    if (highest >= draw.vertexCount) {
        indices_.resize(first);
        return D3DERR_INVALIDCALL;
    }
    if (vertexDraws_.size() <= highest) {
        vertexDraws_.resize(static_cast<size_t>(highest) + 1);
        vertexStamps_.resize(static_cast<size_t>(highest) + 1);
    }
    // Gives the draw's vertices to it; false when one already belongs to a draw of the batch with
    // other textures, as a vertex names one draw.
    uint16_t slot = static_cast<uint16_t>(draws_);
    auto claim = [&] {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t v = out[i];
            if (vertexStamps_[v] != serial_) {
                vertexStamps_[v] = serial_;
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
        indices_.resize(first);
        Flush();
        indices_ = std::move(pending);
        out = indices_.data();
        slot = 0;
        claim();
    }
    AddToRuns(indices_.size() - count, count, draw.mayClip);
    minIndex_ = std::min(minIndex_, lowest);
    maxIndex_ = std::max(maxIndex_, static_cast<uint32_t>(highest));
    batchTextures_.insert(batchTextures_.end(), drawTextures_, drawTextures_ + 4);
    ++draws_;
    last_ = draw;
    return D3D_OK;
}

void MergedPath::AddToRuns(size_t first, size_t count, bool mayClip) {
    if (!mayClip && lastRunMerges_) {
        runCounts_.back() += static_cast<GLsizei>(count);
        return;
    }
    runFirsts_.push_back(first);
    runCounts_.push_back(static_cast<GLsizei>(count));
    lastRunMerges_ = !mayClip;
    mayClip_ = mayClip_ || mayClip;
}

void MergedPath::Flush() {
    if (draws_ == 0) return;
    UploadDrawTable(draws_);
    bindings_.UseVertexArray();
    // Fresh storage each batch, so the GL never waits for the previous batch to be drawn; only
    // the batch's vertex range is written.
    bindings_.BindArrayBuffer(vertexDrawBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>((static_cast<size_t>(maxIndex_) + 1) * 2), nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(minIndex_) * 2,
                    static_cast<GLsizeiptr>(maxIndex_ - minIndex_ + 1) * 2, vertexDraws_.data() + minIndex_);
    UseVertexDraws(true);
    DrawDepthFirst();
    bindings_.BindBufferForUpload(indexBuffer_);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(uint32_t)), indices_.data(),
                 GL_STREAM_DRAW);
    bindings_.BindElements(indexBuffer_);
    // A draw the GL may clip goes without an index range, as the plain path draws it: with one,
    // llvmpipe may shade the vertices between, and one of those outside would decide its pipeline.
    if (runCounts_.size() == 1 && !mayClip_) {
        glDrawRangeElements(GL_TRIANGLES, minIndex_, maxIndex_, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT,
                            nullptr);
    } else {
        runOffsets_.clear();
        for (size_t first : runFirsts_)
            runOffsets_.push_back(reinterpret_cast<const void*>(first * sizeof(uint32_t)));
        glMultiDrawElements(GL_TRIANGLES, runCounts_.data(), GL_UNSIGNED_INT,
                            const_cast<const void* const*>(runOffsets_.data()),
                            static_cast<GLsizei>(runCounts_.size()));
    }
    HandOver(indices_.size(), false);
    indices_.clear();
    runCounts_.clear();
    runFirsts_.clear();
    lastRunMerges_ = false;
    mayClip_ = false;
    batchTextures_.clear();
    draws_ = 0;
    minIndex_ = ~0u;
    maxIndex_ = 0;
    if (++serial_ == 0) {
        std::fill(vertexStamps_.begin(), vertexStamps_.end(), 0u);
        serial_ = 1;
    }
}

// The batch's large triangles, depth only and in their order, before the batch itself, where that
// spares shading (depth_first.h) and leaves every pixel as it is (DepthFirstKeepsPixels).
void MergedPath::DrawDepthFirst() {
    if (!device_.DepthFirstKeepsPixels()) return;
    size_t length = 0;
    UINT stride = 0;
    const uint8_t* bytes = device_.StreamBytes(&length, &stride);
    if (!bytes || stride < 12) return;
    const D3DVIEWPORT9& viewport = state_.viewport;
    const DWORD cull = state_.renderStates[D3DRS_CULLMODE];
    // As ApplyRaster culls: D3DCULL_CW culls GL's back faces, which are clockwise.
    const DepthFirstView view{static_cast<float>(viewport.Width), static_cast<float>(viewport.Height),
                              cull == D3DCULL_CW    ? CulledWinding::kClockwise
                              : cull == D3DCULL_CCW ? CulledWinding::kCounterClockwise
                                                    : CulledWinding::kNone};
    // Append kept every index inside the stream. The pass may hold triangles of draws the GL clips:
    // a triangle with a vertex to clip takes the clipping pipeline in either draw, and a large one
    // without is drawn alike by both of llvmpipe's paths (they part only on slivers, see Flush).
    const BatchPositions batch{bytes, stride, length / stride, indices_.data(), indices_.size()};
    // The same batch as in the last scene keeps its plan for a few scenes: the pass still holds
    // triangles of the batch alone, and the camera moves little from one scene to the next. Its
    // triangles must still be large (the camera may have moved into the plane of one). Past the
    // batches remembered (or with no scene begun) every batch is planned.
    const size_t place = sceneBatches_++;
    RememberedPlan* memo = nullptr;
    if (place < kRememberedBatches) {
        if (remembered_.size() <= place) remembered_.resize(place + 1);
        memo = &remembered_[place];
    }
    const ClipTransform& transform = device_.CurrentClipTransform();
    auto stillLarge = [&](const std::vector<uint32_t>& pass) {
        const BatchPositions positions{bytes, stride, length / stride, pass.data(), pass.size()};
        return pass.empty() || PassStaysLarge(transform, view, positions, &depthFirst_);
    };
    if (memo && memo->age > 0 && memo->age < kScenesPerPlan && memo->batch == indices_ && stillLarge(memo->pass)) {
        ++memo->age;
    } else {
        const bool planned = PlanDepthFirst(transform, view, batch, &depthFirst_);
        if (!memo) {
            if (planned) DrawDepthOnly(depthFirst_.indices, depthFirst_.lowest, depthFirst_.highest);
            return;
        }
        memo->batch = indices_;
        memo->pass.clear();
        if (planned) memo->pass = depthFirst_.indices;
        memo->lowest = depthFirst_.lowest;
        memo->highest = depthFirst_.highest;
        memo->age = 1;
    }
    if (!memo->pass.empty()) DrawDepthOnly(memo->pass, memo->lowest, memo->highest);
}

void MergedPath::DrawDepthOnly(const std::vector<uint32_t>& pass, uint32_t lowest, uint32_t highest) {
    bindings_.BindBufferForUpload(depthFirstBuffer_);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(pass.size() * sizeof(uint32_t)), pass.data(),
                 GL_STREAM_DRAW);
    device_.DrawDepthOnly(depthFirstBuffer_, lowest, highest, static_cast<GLsizei>(pass.size()));
    // The pass, and the clear before it, are rasterised while the batch behind them is binned.
    HandOver(pass.size(), true);
}

void MergedPath::DrawAlone(const IndexedDraw* draw, GLenum mode, GLint first, GLsizei count) {
    UploadCurrentDraw();
    UseVertexDraws(false);
    if (draw) {
        bindings_.BindElements(bound_.indices->data.Name());
        glDrawElementsBaseVertex(mode, count, draw->indexType, const_cast<void*>(draw->Offset()), draw->baseVertex);
    } else {
        glDrawArrays(mode, first, count);
    }
    HandOver(static_cast<size_t>(count), false);
}

}  // namespace

std::unique_ptr<DrawPath> MakeMergedPath(DrawContext& device, GlBindings& bindings, FrameLatency& frames) {
    return std::make_unique<MergedPath>(device, bindings, frames);
}

}  // namespace platform::d3d9
