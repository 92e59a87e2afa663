// Rejection of draws that cannot reach a pixel: every vertex beyond one and the same plane of the
// view volume. Clipping removes such a draw whole, so skipping it leaves every pixel as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/linux/d3d9_types.h"

namespace platform::d3d9 {

// What the vertex shader does to a position: the Direct3D row-vector matrix (world * view *
// projection), then the half-pixel move of the pixel centres, in clip units of w.
struct ClipTransform {
    float m[4][4];
    float shiftX;  // added to x per unit of w
    float shiftY;
};

// The vertices a draw reads: positions (three floats at the start of each vertex) in the stream's
// bytes, and the draw's indices.
struct DrawVertices {
    const uint8_t* bytes;
    size_t length;  // bytes from the stream's offset to the buffer's end
    size_t stride;
    const void* indices;
    unsigned indexSize;  // 2 or 4
    size_t indexCount;
    int64_t baseVertex;
};

// True when every vertex the draw reads lies beyond the same plane of the view volume (with a
// margin for the GL computing the same position in another order). False when any index leads
// outside the stream, or any position is not a number: such draws are left to the draw path.
bool DrawOutsideViewVolume(const ClipTransform& transform, const DrawVertices& draw);

}  // namespace platform::d3d9
