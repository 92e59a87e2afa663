// The vertex format as the GL reads it: attribute pointers on the device's vertex array, and the
// sizes the draws' range checks need, found again only when the format or the stream changes.
#pragma once

#include <cstdint>

#include "platform/linux/d3d9/gl_bindings.h"

namespace platform::d3d9 {

struct FvfLayout {
    int positionSize = 0;  // 3 for XYZ, 4 for XYZRHW, 0 when the format has no position we know
    int diffuseOffset = -1;
    int texCount = 0;
    int texOffset[8] = {};
    int texSize[8] = {};
    UINT size = 0;
};

FvfLayout LayoutOf(DWORD fvf);

class VertexInput {
public:
    struct FormatSizes {
        DWORD fvf = 0;  // the zero format has neither a position nor a size
        int positionSize = 0;
        UINT vertexSize = 0;
    };
    const FormatSizes& Sizes(DWORD fvf);
    // The whole vertices in a stream of `length` bytes after offset.
    uint64_t VertexCount(UINT length, UINT offset, UINT stride);
    // Points the attributes at the stream; false for a format without a position we know.
    bool Apply(GlBindings& bindings, DWORD fvf, GLuint buffer, UINT offset, UINT stride);

private:
    FormatSizes sizes_;
    struct StreamVertices {
        UINT length = 0, offset = 0, stride = 0;
        uint64_t count = 0;
    } stream_;
};

}  // namespace platform::d3d9
