// Drawing: the state translated to GL once per change, for every draw path; the draws checked and
// handed to the path.
#include <cstring>

#include "platform/linux/d3d9/gl_device.h"
#include "platform/linux/d3d9/gl_state_table.h"

namespace platform::d3d9 {

namespace {

// Where the parts of a vertex lie, in bytes from its start, worked out from an FVF code. A
// diffuseOffset of -1 means the vertex has no colour.
struct FvfLayout {
    int positionSize = 0;  // 3 for XYZ, 4 for XYZRHW, 0 when the format has no position we know
    int diffuseOffset = -1;
    int texCount = 0;
    int texOffset[8] = {};
    int texSize[8] = {};
    UINT size = 0;
};

// Walks the parts in the fixed order Direct3D stores them. Parts that are not drawn (normal, point
// size, specular) still advance the offset, or everything after them would be read from the wrong
// place. XYZ, normal, diffuse and one two-float texture set give diffuse at 24, coordinates at 28
// and a size of 36.
FvfLayout LayoutOf(DWORD fvf) {
    FvfLayout layout;
    UINT offset = 0;
    switch (fvf & 0x00E) {
        case D3DFVF_XYZ:
            layout.positionSize = 3;
            offset = 12;
            break;
        case D3DFVF_XYZRHW:
            layout.positionSize = 4;
            offset = 16;
            break;
        case 0x006:
        case 0x008:
        case 0x00A:
        case 0x00C:
        case 0x00E:
            // XYZ followed by 1 to 5 blend weights, which we skip.
            layout.positionSize = 3;
            // 0x006 has one weight, so 12 + 4 = 16 bytes; 0x00E has five, so 12 + 20 = 32.
            offset = 12 + 4 * (((fvf & 0x00E) - 0x004) / 2);
            break;
        default: break;
    }
    if (fvf & D3DFVF_NORMAL) offset += 12;
    if (fvf & 0x020) offset += 4;  // point size
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuseOffset = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) offset += 4;
    layout.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The four-bit field can say up to 15, but the arrays hold eight.
    if (layout.texCount > 8) layout.texCount = 8;
    for (int i = 0; i < layout.texCount; ++i) {
        static const int kSizes[4] = {2, 3, 4, 1};
        // Two bits per set from bit 16 up, where code 0 means two floats and code 3 means one.
        // Code 1 in bits 18 and 19 makes set 1 three floats, or 12 bytes.
        layout.texSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
        layout.texOffset[i] = static_cast<int>(offset);
        offset += 4 * static_cast<UINT>(layout.texSize[i]);
    }
    layout.size = offset;
    return layout;
}

// The GL mode and index count of a primitive count; false for a type we do not draw.
bool PrimitiveMode(D3DPRIMITIVETYPE type, UINT primitives, GLenum* mode, uint64_t* count) {
    // Widened so the products cannot wrap: 1431655766 triangles need 4294967298 indices, which in
    // 32 bits would become 2 and pass the callers' range checks.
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

// Bit i is set when stage i has a texture: stages 0 and 1 alone give 3.
unsigned GlDevice::BoundTextureMask() const {
    unsigned mask = 0;
    for (int i = 0; i < kShaderStages; ++i)
        if (textures_[i]) mask |= 1u << i;
    return mask;
}

bool GlDevice::ApplyProgram() {
    // A path that does not key on texture presence passes 0, so binding or clearing a texture does
    // not pick another program.
    const unsigned bound = path_->KeysTexturePresence() ? BoundTextureMask() : 0u;
    const ShaderKey key = MakeShaderKey(KeyInputs{state_, fvf_, bound});
    // The bytes are compared whole, so any padding in the key must be filled the same way each
    // time. A failed Get leaves program_ null, which defeats this shortcut and makes the next call
    // try again.
    if (program_ && std::memcmp(&key, &currentKey_, sizeof key) == 0) return true;
    currentKey_ = key;
    program_ = shaders_->Get(key);
    return program_ != nullptr;
}

void GlDevice::ApplyRaster() { ApplyGlRules(state_, appliedRender_); }

void GlDevice::ApplyViewport() {
    const D3DVIEWPORT9& v = state_.viewport;
    if (viewportValid_ && std::memcmp(&v, &appliedViewport_, sizeof v) == 0) return;
    // Direct3D counts Y from the top, GL from the bottom.
    const GLint y = static_cast<GLint>(parameters_.BackBufferHeight) - static_cast<GLint>(v.Y + v.Height);
    // In a back buffer 1080 high, a viewport with Y 100 and Height 400 ends at row 500, so its
    // lower edge in GL is 1080 - 500 = 580.
    glViewport(static_cast<GLint>(v.X), y, static_cast<GLsizei>(v.Width), static_cast<GLsizei>(v.Height));
    glDepthRange(v.MinZ, v.MaxZ);
    appliedViewport_ = v;
    viewportValid_ = true;
}

void GlDevice::ApplySamplers() { ApplySamplerRules(state_, samplers_, appliedSampler_); }

// The vertex array is bound first because the element buffer and the attribute pointers are
// recorded in it. Returns false without a stream or a known position; ApplyState then leaves the
// layout marked as changed, so the next draw tries again.
bool GlDevice::ApplyLayout() {
    if (gl_.vao != vao_) {
        glBindVertexArray(vao_);
        gl_.vao = vao_;
    }
    const GLuint elements = indices_ ? indices_->data.Name() : 0;
    if (gl_.elementBuffer != elements) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
        gl_.elementBuffer = elements;
    }
    if (!stream_) return false;
    const FvfLayout layout = LayoutOf(fvf_);
    if (layout.positionSize == 0) return false;
    // A stride of 0 stands for vertices packed at the format's own size.
    const UINT stride = streamStride_ ? streamStride_ : layout.size;
    const GLuint buffer = stream_->data.Name();
    // The array buffer binding need not match here: each attribute keeps the buffer that was bound
    // when its pointer was set.
    if (gl_.layoutValid && gl_.layoutBuffer == buffer && gl_.layoutOffset == streamOffset_ &&
        gl_.layoutStride == stride && gl_.layoutFvf == fvf_)
        return true;
    if (gl_.arrayBuffer != buffer) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        gl_.arrayBuffer = buffer;
    }
    auto at = [&](int offset) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(streamOffset_) + offset); };
    const GLsizei s = static_cast<GLsizei>(stride);
    glEnableVertexAttribArray(kAttrPosition);
    glVertexAttribPointer(kAttrPosition, layout.positionSize, GL_FLOAT, GL_FALSE, s, at(0));
    if (layout.diffuseOffset >= 0) {
        glEnableVertexAttribArray(kAttrDiffuse);
        // D3DCOLOR is B, G, R, A in memory; the shader swizzles. Mesa translates a GL_BGRA-sized
        // attribute by copying the whole vertex buffer on every draw, so it is read as RGBA here.
        glVertexAttribPointer(kAttrDiffuse, 4, GL_UNSIGNED_BYTE, GL_TRUE, s, at(layout.diffuseOffset));
    } else {
        glDisableVertexAttribArray(kAttrDiffuse);
        glVertexAttrib4f(kAttrDiffuse, 1, 1, 1, 1);  // no colour in the vertex: opaque white (any swizzle)
    }
    // Sets the format lacks are switched off, or they would go on reading through the previous
    // layout's pointers.
    for (int i = 0; i < 8; ++i) {
        const GLuint location = kAttrTexCoord0 + static_cast<GLuint>(i);
        if (i < layout.texCount) {
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, layout.texSize[i], GL_FLOAT, GL_FALSE, s, at(layout.texOffset[i]));
        } else {
            glDisableVertexAttribArray(location);
        }
    }
    gl_.layoutValid = true;
    gl_.layoutBuffer = buffer;
    gl_.layoutOffset = streamOffset_;
    gl_.layoutStride = stride;
    gl_.layoutFvf = fvf_;
    return true;
}

// Relies on Multiply accepting its output as one of its inputs. The new serial tells each program
// that the matrix it holds is out of date.
void GlDevice::ApplyMatrix() {
    D3DMATRIX m;
    Multiply(state_.transforms[kSlotWorld], state_.transforms[kSlotView], m);
    Multiply(m, state_.transforms[kSlotProjection], m);
    std::memcpy(worldViewProjection_, &m, sizeof worldViewProjection_);
    ++matrixSerial_;
}

// Holds the sizes of one FVF at a time; the reference is to a member that a later call overwrites
// once the format has changed.
const GlDevice::FormatSizes& GlDevice::CurrentFormatSizes() {
    if (formatSizes_.fvf != fvf_) {
        const FvfLayout layout = LayoutOf(fvf_);
        formatSizes_ = {fvf_, layout.positionSize, layout.size};
    }
    return formatSizes_;
}

// Counts whole vertices after the stream offset: 1000 bytes, offset 100 and stride 32 give 900 /
// 32 = 28. An offset at or past the end, or a stride of 0, gives 0, and the range checks then
// refuse the draw. The count depends on these three numbers alone, so the buffer itself is not
// compared.
uint64_t GlDevice::StreamVertexCount(UINT stride) {
    const UINT length = stream_->data.Length();
    StreamVertices& known = streamVertices_;
    if (known.length != length || known.offset != streamOffset_ || known.stride != stride) {
        known = {length, streamOffset_, stride,
                 stride && length > streamOffset_ ? (length - streamOffset_) / stride : 0};
    }
    return known.count;
}

// Kept apart from ApplyMatrix because draws are judged before ApplyState runs, when the uploaded
// matrix may still be old. A new viewSerial_ makes the verdict stored with each draw record stale.
const ClipTransform& GlDevice::CurrentClipTransform() {
    if (!clipTransformValid_) {
        D3DMATRIX m;
        Multiply(state_.transforms[kSlotWorld], state_.transforms[kSlotView], m);
        Multiply(m, state_.transforms[kSlotProjection], m);
        std::memcpy(clipTransform_.m, m.m, sizeof clipTransform_.m);
        // The view volume is 2 units wide, so one pixel of a 1600 wide viewport is 2 / 1600 =
        // 0.00125. Y is negated because pixel rows count downwards.
        clipTransform_.shiftX = 2.0f * kPixelShiftX / static_cast<float>(state_.viewport.Width);
        clipTransform_.shiftY = -2.0f * kPixelShiftY / static_cast<float>(state_.viewport.Height);
        clipPlanes_ = MakeClipPlanes(clipTransform_);
        clipTransformValid_ = true;
        ++viewSerial_;
    }
    return clipTransform_;
}

// Whether laying down depth first and drawing colour over it keeps the picture. The compare must
// be LESSEQUAL, since the colour pass meets its own depth again and LESS would reject it. Blending
// needs the surfaces behind, and an alpha-tested hole could leave depth where nothing is drawn.
// currentKey_ must already match the state, so this belongs after ApplyProgram.
bool GlDevice::DepthFirstKeepsPixels() const {
    const auto& rs = state_.renderStates;
    return rs[D3DRS_ZENABLE] == D3DZB_TRUE && rs[D3DRS_ZWRITEENABLE] && rs[D3DRS_ZFUNC] == D3DCMP_LESSEQUAL &&
           !rs[D3DRS_ALPHABLENDENABLE] && !currentKey_.alphaFunc && rs[D3DRS_FILLMODE] == D3DFILL_SOLID &&
           LayoutOf(fvf_).positionSize == 3 && (fvf_ & 0x00E) == D3DFVF_XYZ;
}

// Expects a buffer of 32-bit triangle indices, read from its start. On success program_ is in use
// again and the cache agrees, so the colour draw can follow directly.
bool GlDevice::DrawDepthOnly(GLuint elements, GLuint lowest, GLuint highest, GLsizei count) {
    if (!program_) return false;
    ShaderProgram* depth = shaders_->GetDepthOnly(currentKey_);
    if (!depth) return false;
    glUseProgram(depth->program);
    glUniformMatrix4fv(depth->worldViewProjection, 1, GL_FALSE, worldViewProjection_);
    const D3DVIEWPORT9& v = state_.viewport;
    glUniform4f(depth->viewportSize, static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Width),
                static_cast<float>(v.Height));
    BindElements(elements);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDrawRangeElements(GL_TRIANGLES, lowest, highest, count, GL_UNSIGNED_INT, nullptr);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(program_->program);
    gl_.program = program_->program;
    return true;
}

const uint8_t* GlDevice::StreamBytes(size_t* length, UINT* stride) const {
    *stride = streamStride_ ? streamStride_ : LayoutOf(fvf_).size;
    // Checked before the subtraction below, which is unsigned and would wrap to a huge length. The
    // stride is set even when there are no bytes.
    if (!stream_ || stream_->data.Length() <= streamOffset_) {
        *length = 0;
        return nullptr;
    }
    *length = stream_->data.Length() - streamOffset_;
    return stream_->data.Bytes() + streamOffset_;
}

// Draws all of whose vertices lie beyond one plane of the view volume are clipped away whole; the
// level's visibility data admits many behind or beside the camera. A level draws the same faces
// from unchanged buffers frame after frame, so each draw's box is found once and tested first; the
// vertices decide only for a box that reaches into the view volume.
bool GlDevice::CanReachPixels(IndexedDraw& draw) {
    if (!rejectsOutside_) return true;
    const FormatSizes& sizes = CurrentFormatSizes();
    // Pretransformed positions are already in screen space, so the matrices cannot tell whether
    // they are visible.
    if (sizes.positionSize != 3) return true;
    // Called for its effect: clipTransform_, clipPlanes_ and viewSerial_ must be up to date before
    // a stored verdict is compared with them.
    CurrentClipTransform();
    const UINT stride = streamStride_ ? streamStride_ : sizes.vertexSize;
    // A buffer refilled in place keeps its address, so its version has to tell the old contents
    // from the new.
    const DrawBoundsKey key{&stream_->data,  stream_->data.Version(),
                            &indices_->data, indices_->data.Version(),
                            streamOffset_,   stride,
                            draw.startIndex, static_cast<uint32_t>(draw.count),
                            draw.baseVertex, draw.indexSize};
    // The vertices are read only for a draw not seen before, or one whose box alone cannot tell.
    auto vertices = [&] {
        return DrawVertices{stream_->data.Bytes() + streamOffset_,
                            static_cast<size_t>(draw.vertexCount) * stride,
                            stride,
                            indices_->data.Bytes() + static_cast<size_t>(draw.startIndex) * draw.indexSize,
                            draw.indexSize,
                            static_cast<size_t>(draw.count),
                            draw.baseVertex};
    };
    DrawRecord* record = drawBounds_.Find(key);
    if (!record) record = &drawBounds_.Add(key, vertices());
    // Its key holds the vertices' contents, so under an unchanged view (a camera at rest) the draw
    // is judged as it was in the frame before.
    if (record->view != viewSerial_) {
        record->reach = Judge(*record, vertices);
        record->view = viewSerial_;
    }
    if (record->reach == DrawReach::kRejected) return false;
    // The flag starts out true and stays so on the early returns above, so clipping is ruled out
    // only for a draw proved to lie inside.
    draw.mayClip = record->reach == DrawReach::kMayClip;
    return true;
}

// Goes from cheap to costly: the box against the planes, then the vertices. They come as a
// callable so that nothing is read when the box settles it. A record without bounds is tested only
// for lying outside, so it never earns kNothingToClip.
template <typename Vertices>
DrawReach GlDevice::Judge(DrawRecord& record, const Vertices& vertices) {
    if (!record.bounded)
        return DrawOutsideViewVolume(clipTransform_, vertices()) ? DrawReach::kRejected : DrawReach::kMayClip;
    switch (ClassifyBounds(clipPlanes_, record.bounds)) {
        case BoxReach::kOutside: return DrawReach::kRejected;
        case BoxReach::kInside: return DrawReach::kNothingToClip;
        case BoxReach::kStraddles: break;
    }
    const DrawVertices read = vertices();
    if (DrawOutsideViewVolume(clipTransform_, read, record.bounds)) return DrawReach::kRejected;
    return DrawInsideViewVolume(clipTransform_, read, record.bounds) ? DrawReach::kNothingToClip : DrawReach::kMayClip;
}

// The program comes before the uniforms because glUniform writes to the program in use. Each mark
// is cleared only once its part is done, so a failure leaves that part and the later ones for the
// next draw.
bool GlDevice::ApplyState() {
    if (dirty_ & kDirtyTextures) {
        path_->ApplyTextures();
        dirty_ &= ~kDirtyTextures;
    }
    if (dirty_ & kDirtyProgram) {
        if (!ApplyProgram()) return false;
        dirty_ &= ~kDirtyProgram;
    }
    if (!program_) return false;
    if (gl_.program != program_->program || program_->justBuilt) {
        glUseProgram(program_->program);
        gl_.program = program_->program;
        program_->justBuilt = false;
    }
    if (dirty_ & kDirtyMatrix) {
        ApplyMatrix();
        dirty_ &= ~kDirtyMatrix;
    }
    // Uniforms belong to a program, so each remembers the serial of the matrix it last received.
    // If the matrix changes while A is in use, the dirty mark is cleared there, yet B still holds
    // the older serial and is updated when its turn comes.
    if (program_->matrixSerial != matrixSerial_) {
        // Row-major rows read as GL columns: the shader's M * v is Direct3D's v * M.
        glUniformMatrix4fv(program_->worldViewProjection, 1, GL_FALSE, worldViewProjection_);
        program_->matrixSerial = matrixSerial_;
    }
    if (dirty_ & kDirtyConstants) {
        ++constantsSerial_;
        dirty_ &= ~kDirtyConstants;
    }
    // The viewport size is sent along with the constants, so a viewport change must mark
    // kDirtyConstants as well as kDirtyViewport.
    if (program_->constantsSerial != constantsSerial_) {
        SetRuleUniforms(state_, *program_);
        const D3DVIEWPORT9& v = state_.viewport;
        glUniform4f(program_->viewportSize, static_cast<float>(v.X), static_cast<float>(v.Y),
                    static_cast<float>(v.Width), static_cast<float>(v.Height));
        program_->constantsSerial = constantsSerial_;
    }
    if (dirty_ & kDirtyRaster) {
        ApplyRaster();
        dirty_ &= ~kDirtyRaster;
    }
    if (dirty_ & kDirtyViewport) {
        ApplyViewport();
        dirty_ &= ~kDirtyViewport;
    }
    if (dirty_ & kDirtySamplers) {
        ApplySamplers();
        dirty_ &= ~kDirtySamplers;
    }
    if (dirty_ & (kDirtyLayout | kDirtyIndices)) {
        if (!ApplyLayout()) return false;
        dirty_ &= ~(kDirtyLayout | kDirtyIndices);
    }
    return true;
}

HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                       UINT numVertices, UINT startIndex, UINT primitiveCount) {
    GLenum mode;
    uint64_t count;
    if (!PrimitiveMode(type, primitiveCount, &mode, &count)) return D3DERR_INVALIDCALL;
    // PrimitiveMode gives a strip of no primitives two vertices, so an empty draw has to end here,
    // before that count is used.
    if (primitiveCount == 0) return D3D_OK;
    if (!indices_ || !stream_) return D3DERR_INVALIDCALL;
    // The ranges must lie in the bound buffers: a malformed level loses the draw, nothing more.
    const UINT indexSize = indices_->IndexSize();
    // With 16-bit indices, start 30 and ten triangles reach (30 + 30) * 2 = 120 bytes, so a buffer
    // of 120 just passes. The sum is 64-bit and cannot wrap.
    if ((static_cast<uint64_t>(startIndex) + count) * indexSize > indices_->data.Length()) return D3DERR_INVALIDCALL;
    const UINT stride = streamStride_ ? streamStride_ : CurrentFormatSizes().vertexSize;
    const uint64_t vertexCount = StreamVertexCount(stride);
    // A negative base is refused before the cast would turn it into a huge number. Base 100,
    // minimum 0 and 50 vertices need a stream of at least 150.
    if (baseVertexIndex < 0 || static_cast<uint64_t>(baseVertexIndex) + minVertexIndex + numVertices > vertexCount)
        return D3DERR_INVALIDCALL;
    const GLenum indexType = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    IndexedDraw draw{mode,        indexType, indexSize, startIndex, baseVertexIndex, static_cast<GLsizei>(count),
                     vertexCount, true};
    // Judged before ApplyState, so an unseen draw translates no state and its changes stay marked
    // for the next visible one. It is still a success: drawing nothing is the right result.
    if (!CanReachPixels(draw)) return D3D_OK;
    if (dirty_ && !ApplyState()) return D3DERR_INVALIDCALL;
    return path_->DrawIndexed(draw);
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    GLenum mode;
    uint64_t count;
    if (!PrimitiveMode(type, primitiveCount, &mode, &count)) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    if (!stream_) return D3DERR_INVALIDCALL;
    const UINT stride = streamStride_ ? streamStride_ : CurrentFormatSizes().vertexSize;
    const uint64_t vertexCount = StreamVertexCount(stride);
    if (startVertex + count > vertexCount) return D3DERR_INVALIDCALL;
    // Draws gathered so far go to GL first, before ApplyState changes the state they were gathered
    // under and so that drawing order is kept.
    FlushBatch();
    if (dirty_ && !ApplyState()) return D3DERR_INVALIDCALL;
    path_->DrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
    return D3D_OK;
}

}  // namespace platform::d3d9
