// Drawing: the state translated to GL once per change, for every draw path; the draws checked and
// handed to the path.
#include "platform/linux/d3d9/gl_pipeline.h"

#include <cstring>

namespace platform::d3d9 {

namespace {

// The GL mode and index count of a primitive count; false for a type we do not draw.
bool PrimitiveMode(D3DPRIMITIVETYPE type, UINT primitives, GLenum* mode, uint64_t* count) {
    // Widened before the arithmetic, so the callers' range checks see the true count: 0x60000000
    // triangles make 0x120000000 indices, which in 32 bits would wrap to 0x20000000 and could
    // pass.
    const uint64_t n = primitives;
    switch (type) {
        case D3DPT_POINTLIST:
            *mode = GL_POINTS;
            *count = n;
            return true;
        case D3DPT_LINELIST:
            *mode = GL_LINES;
            *count = 2 * n;
            return true;
        // A strip or fan shares vertices between neighbours, so its count is not zero for zero
        // primitives (a triangle strip of 0 gives 2). The draw calls therefore return on a zero
        // primitive count before they use it.
        case D3DPT_LINESTRIP:
            *mode = GL_LINE_STRIP;
            *count = n + 1;
            return true;
        case D3DPT_TRIANGLELIST:
            *mode = GL_TRIANGLES;
            *count = 3 * n;
            return true;
        case D3DPT_TRIANGLESTRIP:
            *mode = GL_TRIANGLE_STRIP;
            *count = n + 2;
            return true;
        case D3DPT_TRIANGLEFAN:
            *mode = GL_TRIANGLE_FAN;
            *count = n + 2;
            return true;
        default: return false;
    }
}

}  // namespace

// The order matters: the path takes the samplers the translation has made, and the shaders are
// built with the path's own texture code, so the path must exist before CreateShaders.
void GlPipeline::Initialize() {
    bindings_.Create();
    translation_.CreateSamplers();
    path_ = MakeDrawPath(*this, bindings_, frames_);
    path_->Initialize(translation_.Samplers());
    translation_.CreateShaders(*path_);
    bindings_.SetUploadTarget(path_->TextureTarget());
    rejection_.Enable(path_->RejectsOutsideDraws());
}

// path_ is null until Initialize has run, hence the test here and in Invalidate and FlushBatch.
void GlPipeline::Release() {
    frames_.Forget();
    translation_.Release();
    if (path_) path_->Release();
    bindings_.Release();
}

void GlPipeline::Invalidate() {
    bindings_.Invalidate();
    translation_.Invalidate();
    if (path_) path_->Invalidate();
    dirty_ = kDirtyAll;
}

// Bit i stands for stage i: textures in stages 0 and 2 give 5.
unsigned GlPipeline::BoundTextureMask() const {
    unsigned mask = 0;
    for (int i = 0; i < kShaderStages; ++i)
        if (bound_.textures[i]) mask |= 1u << i;
    return mask;
}

// The last triangle at a pixel's nearest depth still wins, as every one at that depth passes and
// the depth already there only rejects farther ones sooner: depth tested with LESSEQUAL and
// written, no blending, no alpha test (a discarded pixel writes no depth), solid fill, positions
// transformed by the device.
bool GlPipeline::DepthFirstKeepsPixels() const {
    // Depth-tested draws with blending, alpha test or pretransformed positions give false. The
    // alpha test is read from the translated key and not from the render states, so the
    // translation has to be up to date when a path asks.
    const auto& rs = state_.renderStates;
    return rs[D3DRS_ZENABLE] == D3DZB_TRUE && rs[D3DRS_ZWRITEENABLE] && rs[D3DRS_ZFUNC] == D3DCMP_LESSEQUAL &&
           !rs[D3DRS_ALPHABLENDENABLE] && !translation_.Key().alphaFunc && rs[D3DRS_FILLMODE] == D3DFILL_SOLID &&
           LayoutOf(bound_.fvf).positionSize == 3 && (bound_.fvf & 0x00E) == D3DFVF_XYZ;
}

bool GlPipeline::DrawDepthOnly(GLuint elements, GLuint lowest, GLuint highest, GLsizei count) {
    bindings_.BindElements(elements);
    return translation_.DrawDepthOnly(state_, bindings_, lowest, highest, count);
}

// Gives the memory copy of the vertices from the stream offset on: 1000 bytes at offset 200 leave
// a length of 800. With no stream, or an offset at or past the end, the result is null and the
// length 0, but the stride is still set. A stream stride of 0 means the packed size of the vertex
// format.
const uint8_t* GlPipeline::StreamBytes(size_t* length, UINT* stride) const {
    const GlVertexBuffer* stream = bound_.stream;
    *stride = bound_.streamStride ? bound_.streamStride : LayoutOf(bound_.fvf).size;
    if (!stream || stream->data.Length() <= bound_.streamOffset) {
        *length = 0;
        return nullptr;
    }
    *length = stream->data.Length() - bound_.streamOffset;
    return stream->data.Bytes() + bound_.streamOffset;
}

// Brings GL up to date with the parts marked in dirty_. A part's bits are cleared once it has been
// applied, so after a false return the parts not reached stay marked and the next draw tries them
// again.
bool GlPipeline::ApplyState() {
    if (dirty_ & kDirtyTextures) {
        path_->ApplyTextures();
        dirty_ &= ~kDirtyTextures;
    }
    // A path whose shaders find out for themselves whether a texture is there passes 0, so a
    // texture coming or going does not select another shader variant.
    const unsigned textures = path_->KeysTexturePresence() ? BoundTextureMask() : 0u;
    if (!translation_.Apply(KeyInputs{state_, bound_.fvf, textures}, &dirty_, bindings_, backBufferHeight_))
        return false;
    if (dirty_ & (kDirtyLayout | kDirtyIndices)) {
        // The element buffer binding belongs to the vertex array object in GL, so the vertex array
        // has to be bound first or the indices would be attached to another one.
        bindings_.UseVertexArray();
        bindings_.BindElements(bound_.indices ? bound_.indices->data.Name() : 0);
        if (!bound_.stream) return false;
        if (!vertexInput_.Apply(bindings_, bound_.fvf, bound_.stream->data.Name(), bound_.streamOffset,
                                bound_.streamStride))
            return false;
        dirty_ &= ~(kDirtyLayout | kDirtyIndices);
    }
    return true;
}

// Checks run from cheap to costly: arguments, buffer ranges, visibility, and only then the GL
// state. The path may hold the draw back in a batch, so D3D_OK does not mean that GL has seen it.
HRESULT GlPipeline::DrawIndexed(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                UINT startIndex, UINT primitiveCount) {
    GLenum mode;
    uint64_t count;
    if (!PrimitiveMode(type, primitiveCount, &mode, &count)) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    const GlIndexBuffer* indices = bound_.indices;
    const GlVertexBuffer* stream = bound_.stream;
    if (!indices || !stream) return D3DERR_INVALIDCALL;
    // The ranges must lie in the bound buffers: a malformed level loses the draw, nothing more.
    const UINT indexSize = indices->IndexSize();
    // Two listed triangles from index 6 with 16-bit indices need (6 + 6) * 2 = 24 bytes.
    if ((static_cast<uint64_t>(startIndex) + count) * indexSize > indices->data.Length()) return D3DERR_INVALIDCALL;
    const VertexInput::FormatSizes& sizes = vertexInput_.Sizes(bound_.fvf);
    const UINT stride = bound_.streamStride ? bound_.streamStride : sizes.vertexSize;
    const uint64_t vertexCount = vertexInput_.VertexCount(stream->data.Length(), bound_.streamOffset, stride);
    // The sign is tested first, as a negative base cast to 64 bits would become a huge number.
    // Base 100, minimum 0 and 50 vertices need 150 in the stream.
    if (baseVertexIndex < 0 || static_cast<uint64_t>(baseVertexIndex) + minVertexIndex + numVertices > vertexCount)
        return D3DERR_INVALIDCALL;
    const GLenum indexType = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    IndexedDraw draw{mode,        indexType, indexSize, startIndex, baseVertexIndex, static_cast<GLsizei>(count),
                     vertexCount, true};
    // Only three-component positions are tested against the view. A draw skipped here leaves
    // dirty_ as it was, so the state it would have needed is applied by the next draw that gets
    // through.
    if (sizes.positionSize == 3 &&
        !rejection_.CanReachPixels(state_, draw, stream->data, bound_.streamOffset, stride, indices->data))
        return D3D_OK;
    // Changing flushes the batch before it marks a part, so the state applied here does not reach
    // draws batched under the old one.
    if (dirty_ && !ApplyState()) return D3DERR_INVALIDCALL;
    return path_->DrawIndexed(draw);
}

HRESULT GlPipeline::DrawArrays(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    GLenum mode;
    uint64_t count;
    if (!PrimitiveMode(type, primitiveCount, &mode, &count)) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    const GlVertexBuffer* stream = bound_.stream;
    if (!stream) return D3DERR_INVALIDCALL;
    const UINT stride = bound_.streamStride ? bound_.streamStride : vertexInput_.Sizes(bound_.fvf).vertexSize;
    const uint64_t vertexCount = vertexInput_.VertexCount(stream->data.Length(), bound_.streamOffset, stride);
    if (startVertex + count > vertexCount) return D3DERR_INVALIDCALL;
    // The path issues this draw at once, so the indexed draws still in the batch must go first to
    // keep the order of the calls.
    FlushBatch();
    if (dirty_ && !ApplyState()) return D3DERR_INVALIDCALL;
    path_->DrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
    return D3D_OK;
}

}  // namespace platform::d3d9
