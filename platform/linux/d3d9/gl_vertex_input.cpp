/*
 * Turns a Direct3D 9 FVF code into byte offsets within a vertex and from those sets up the GL
 * attribute arrays. LayoutOf does the decoding and keeps no state; Sizes and VertexCount each
 * remember their last answer, so repeated calls with unchanged arguments skip the work. Apply goes
 * through GlBindings, which knows the layout last set, and touches GL only when the wanted one
 * differs.
 */
#include "platform/linux/d3d9/gl_vertex_input.h"

#include "platform/linux/d3d9/gl_shader.h"

namespace platform::d3d9 {

// Walks the fields in the fixed FVF memory order, with offset as the running end of what came
// before, so even skipped fields must advance it. Position, diffuse and one two-float texture
// coordinate give diffuse at 12, the coordinate at 16 and a size of 24.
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
            // 0x006 gives one weight and an offset of 16, 0x00E five weights and 32.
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
    if (layout.texCount > 8) layout.texCount = 8;
    for (int i = 0; i < layout.texCount; ++i) {
        // Each coordinate set has a two-bit size code from bit 16 up; code 0 means two floats and
        // 3 means one.
        static const int kSizes[4] = {2, 3, 4, 1};
        layout.texSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
        layout.texOffset[i] = static_cast<int>(offset);
        offset += 4 * static_cast<UINT>(layout.texSize[i]);
    }
    layout.size = offset;
    return layout;
}

// The reference is to the single cached entry, so a later call with another FVF overwrites what it
// shows.
const VertexInput::FormatSizes& VertexInput::Sizes(DWORD fvf) {
    if (sizes_.fvf != fvf) {
        const FvfLayout layout = LayoutOf(fvf);
        sizes_ = {fvf, layout.positionSize, layout.size};
    }
    return sizes_;
}

// Counts whole vertices only: length 100, offset 4 and stride 24 give 4. A zero stride or an
// offset at or past the end gives 0, which also keeps the unsigned subtraction from wrapping.
uint64_t VertexInput::VertexCount(UINT length, UINT offset, UINT stride) {
    StreamVertices& known = stream_;
    if (known.length != length || known.offset != offset || known.stride != stride)
        known = {length, offset, stride, stride && length > offset ? (length - offset) / stride : 0};
    return known.count;
}

bool VertexInput::Apply(GlBindings& bindings, DWORD fvf, GLuint buffer, UINT offset, UINT stride) {
    const FvfLayout layout = LayoutOf(fvf);
    if (layout.positionSize == 0) return false;
    // Resolved before the comparison below, so zero and the equivalent explicit stride match as
    // one layout.
    if (!stride) stride = layout.size;
    const GlBindings::Layout wanted{buffer, offset, stride, fvf};
    if (bindings.HasLayout(wanted)) return true;
    // glVertexAttribPointer captures the buffer bound at the time of the call, so this comes
    // first.
    bindings.BindArrayBuffer(buffer);
    auto at = [&](int from) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset) + from); };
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
    for (int i = 0; i < 8; ++i) {
        const GLuint location = kAttrTexCoord0 + static_cast<GLuint>(i);
        if (i < layout.texCount) {
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, layout.texSize[i], GL_FLOAT, GL_FALSE, s, at(layout.texOffset[i]));
        } else {
            // An array left enabled by an earlier layout would still be fetched with its old
            // pointer.
            glDisableVertexAttribArray(location);
        }
    }
    bindings.LayoutSet(wanted);
    return true;
}

}  // namespace platform::d3d9
