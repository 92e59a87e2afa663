// How the GL device turns Direct3D draws into GL draws. The device translates the state (program,
// raster, viewport, samplers, vertex layout) the same way for every path; a path decides how
// textures reach the shader and how draws are gathered into GL draws. The path is chosen once, when
// the device is made (MakeDrawPath).
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/d3d9/clip_reject.h"
#include "platform/linux/d3d9/device_state.h"
#include "platform/linux/d3d9/gl_bindings.h"
#include "platform/linux/d3d9/gl_frame_latency.h"
#include "platform/linux/d3d9/gl_resources.h"
#include "platform/linux/d3d9/gl_shader.h"

namespace platform::d3d9 {

struct TexturePool;

// The objects bound to the device, as received.
struct ReceivedBindings {
    DWORD fvf = 0;
    GlTexture* textures[kStageCount] = {};
    GlVertexBuffer* stream = nullptr;
    UINT streamOffset = 0;
    UINT streamStride = 0;
    GlIndexBuffer* indices = nullptr;
};

// What a draw path asks of the device that owns it.
class DrawContext {
public:
    // A state change: the pending draws go first, and the parts (StatePart) are applied again.
    virtual void Changing(uint32_t parts) = 0;
    virtual void FlushBatch() = 0;
    virtual const ReceivedBindings& Bound() const = 0;
    virtual const DeviceState& State() const = 0;
    // A bound texture's deferred fills and uploads, before it is drawn with.
    virtual void RunPendingFill(GlTexture* texture) = 0;
    // Whether drawing some of the pending triangles' depth first leaves every pixel as it is.
    virtual bool DepthFirstKeepsPixels() const = 0;
    // The bound vertex stream from its offset on: bytes, their count and the vertex stride.
    virtual const uint8_t* StreamBytes(size_t* length, UINT* stride) const = 0;
    // What the vertex shader does to a position.
    virtual const ClipTransform& CurrentClipTransform() = 0;
    // Draws the triangles of `elements` with the current program's depth-only twin and colour
    // writes off; false when there is none.
    virtual bool DrawDepthOnly(GLuint elements, GLuint lowest, GLuint highest, GLsizei count) = 0;

protected:
    ~DrawContext() = default;
};

// One indexed draw, its ranges already checked against the bound buffers.
struct IndexedDraw {
    GLenum mode;
    GLenum indexType;
    UINT indexSize;
    UINT startIndex;
    INT baseVertex;
    GLsizei count;
    uint64_t vertexCount;  // vertices in the stream after its offset
    // Whether the GL may have to clip one of its triangles (known only to paths that reject draws;
    // when true the draw must reach the GL as a draw of its own).
    bool mayClip = true;
    const void* Offset() const { return reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize); }
};

// A path also adds to the generated shaders how a stage finds its texture (ShaderContributor): the
// plain path one texture per stage, bound per change; the pooled path array layers from the draw
// table indexed by gl_DrawIDARB; the merged path the same, indexed by a per-vertex draw attribute.
class DrawPath : public ShaderContributor {
public:
    DrawPath(DrawContext& device, GlBindings& bindings, FrameLatency& frames)
        : device_(device), bindings_(bindings), frames_(frames), bound_(device.Bound()), state_(device.State()) {}
    virtual ~DrawPath() = default;
    DrawPath(const DrawPath&) = delete;
    DrawPath& operator=(const DrawPath&) = delete;

    // Makes the path's GL objects and binds the stage samplers to its units.
    virtual void Initialize(const GLuint* samplers) = 0;
    // Deletes them (the context is current).
    virtual void Release() {}
    // Whether draws that cannot reach a pixel are skipped (the plain path draws all it is given).
    virtual bool RejectsOutsideDraws() const { return true; }

    // Whether the shader key says which stages have a texture (a path that binds them per stage).
    virtual bool KeysTexturePresence() const { return false; }
    // Textures: whether they live in pools of array textures, and the target they are bound as.
    virtual bool PoolsTextures() const { return false; }
    GLenum TextureTarget() const { return PoolsTextures() ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D; }
    // A stage's texture is about to change; presence: whether it goes from none to one or back.
    virtual void TextureChanging(DWORD stage, bool presenceChanges) = 0;
    // The device forgot a bound texture.
    virtual void TexturesForgotten() {}
    // An array texture is deleted: nothing may name it any more.
    virtual void PoolGone(const TexturePool* pool) { (void)pool; }
    // Binds the stage textures (when the device marked them changed).
    virtual void ApplyTextures() {}

    // Draws with the state applied. A path may hold draws back until Flush.
    virtual HRESULT DrawIndexed(const IndexedDraw& draw) = 0;
    virtual void DrawArrays(GLenum mode, GLint first, GLsizei count) = 0;
    virtual bool Pending() const = 0;
    virtual void Flush() = 0;
    // GL's state was changed behind the device's back.
    virtual void Invalidate() {}
    // A scene begins: per-scene budgets start again.
    virtual void SceneBegins() {}

protected:
    DrawContext& device_;
    GlBindings& bindings_;
    FrameLatency& frames_;
    // What the device received, read without a call per draw.
    const ReceivedBindings& bound_;
    const DeviceState& state_;
};

// Indexed draws of one mode and index type, gathered for one glMultiDrawElementsBaseVertex.
struct MultiDrawBatch {
    std::vector<GLsizei> counts;
    std::vector<const void*> offsets;
    std::vector<GLint> bases;
    GLenum mode = GL_TRIANGLES;
    GLenum indexType = GL_UNSIGNED_INT;

    size_t Size() const { return counts.size(); }
    bool Fits(const IndexedDraw& draw) const {
        return counts.empty() || (draw.mode == mode && draw.indexType == indexType);
    }
    void Add(const IndexedDraw& draw);
    void Draw() const;
    void Clear();
};

// The path for this GL, or the one BSPVIEW_GL_PATH names (plain, pooled, merged) when the GL can
// serve it.
std::unique_ptr<DrawPath> MakeDrawPath(DrawContext& device, GlBindings& bindings, FrameLatency& frames);

// The paths, each in a file of its own.
std::unique_ptr<DrawPath> MakePlainPath(DrawContext& device, GlBindings& bindings, FrameLatency& frames);
std::unique_ptr<DrawPath> MakePooledPath(DrawContext& device, GlBindings& bindings, FrameLatency& frames);
std::unique_ptr<DrawPath> MakeMergedPath(DrawContext& device, GlBindings& bindings, FrameLatency& frames);

}  // namespace platform::d3d9
