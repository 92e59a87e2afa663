// Which triangles of a batch to draw depth-only before the batch. llvmpipe tests depth before it
// shades, so a fragment hidden by a triangle drawn later in the batch is shaded and then covered;
// with that triangle's depth already there it is rejected unshaded. The pass changes no pixel
// (see GlDevice::DepthFirstKeepsPixels); whether it pays is estimated here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/linux/d3d9/clip_reject.h"

namespace platform::d3d9 {

struct DepthFirstPlan {
    std::vector<uint32_t> indices;  // the large triangles, in the batch's order
    uint32_t lowest = 0;            // the vertex range they read
    uint32_t highest = 0;
};

// The positions of a batch: three floats at the start of each vertex of the stream; every index
// lies inside it.
struct BatchPositions {
    const uint8_t* bytes;
    size_t stride;
    const uint32_t* indices;
    size_t indexCount;  // three per triangle
};

// Fills plan with the batch's large triangles when the shading they would spare (the area of
// earlier triangles behind them, estimated on a coarse grid) outweighs drawing them twice; false
// (plan empty) otherwise. width and height: the viewport in pixels.
bool PlanDepthFirst(const ClipTransform& transform, double width, double height, const BatchPositions& batch,
                    DepthFirstPlan* plan);

}  // namespace platform::d3d9
