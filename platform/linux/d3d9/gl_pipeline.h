// From the state and bindings as the device received them to GL draws: the changed parts of the
// state translated (StateTranslation, VertexInput), the draws checked against the bound buffers,
// those outside the view skipped (DrawRejection), the rest handed to the draw path. The path
// sees the pipeline through DrawContext.
#pragma once

#include <memory>

#include "platform/linux/d3d9/device_state.h"
#include "platform/linux/d3d9/gl_bindings.h"
#include "platform/linux/d3d9/gl_draw_path.h"
#include "platform/linux/d3d9/gl_draw_rejection.h"
#include "platform/linux/d3d9/gl_frame_latency.h"
#include "platform/linux/d3d9/gl_state_translation.h"
#include "platform/linux/d3d9/gl_texture_store.h"
#include "platform/linux/d3d9/gl_vertex_input.h"

namespace platform::d3d9 {

class GlPipeline : private DrawContext {
public:
    GlPipeline(const DeviceState& state, const ReceivedBindings& bound, TextureStore& store, UINT backBufferHeight)
        : state_(state), bound_(bound), store_(store), backBufferHeight_(backBufferHeight) {}

    // Chooses the draw path and makes the GL objects (the context is current).
    void Initialize();
    void Release();
    DrawPath& Path() { return *path_; }
    GlBindings& Bindings() { return bindings_; }
    FrameLatency& Frames() { return frames_; }

    // A state change: the pending draws go first, and the parts (StatePart) are applied again.
    void Changing(uint32_t parts) override {
        FlushBatch();
        dirty_ |= parts;
    }
    void FlushBatch() override {
        if (path_ && path_->Pending()) path_->Flush();
    }
    // World, view, projection or viewport changed.
    void ViewChanged() { rejection_.ViewChanged(); }
    // Someone else set the depth mask (a clear).
    void DepthMaskChanged() {
        translation_.DepthMaskChanged();
        dirty_ |= kDirtyRaster;
    }
    // GL's state was changed behind the pipeline's back.
    void Invalidate();
    const GLuint* Samplers() const { return translation_.Samplers(); }

    HRESULT DrawIndexed(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                        UINT startIndex, UINT primitiveCount);
    HRESULT DrawArrays(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);

private:
    // DrawContext, for the path.
    const ReceivedBindings& Bound() const override { return bound_; }
    const DeviceState& State() const override { return state_; }
    void RunPendingFill(GlTexture* texture) override { store_.RunPendingFill(texture); }
    bool DepthFirstKeepsPixels() const override;
    const uint8_t* StreamBytes(size_t* length, UINT* stride) const override;
    const ClipTransform& CurrentClipTransform() override { return rejection_.Transform(state_); }
    bool DrawDepthOnly(GLuint elements, GLuint lowest, GLuint highest, GLsizei count) override;

    bool ApplyState();  // false: the draw is dropped
    unsigned BoundTextureMask() const;

    const DeviceState& state_;
    const ReceivedBindings& bound_;
    TextureStore& store_;
    UINT backBufferHeight_;
    uint32_t dirty_ = kDirtyAll;
    GlBindings bindings_;
    StateTranslation translation_;
    VertexInput vertexInput_;
    DrawRejection rejection_;
    FrameLatency frames_;
    std::unique_ptr<DrawPath> path_;
};

}  // namespace platform::d3d9
