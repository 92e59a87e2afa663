// Which triangles of a batch to draw depth-only before the batch. llvmpipe tests depth before it
// shades, so a fragment hidden by a triangle drawn later in the batch is shaded and then covered;
// with that triangle's depth already there it is rejected unshaded. The pass changes no pixel
// (see GlDevice::DepthFirstKeepsPixels) whichever of the batch's triangles it holds and in whatever
// order; which ones pay is estimated here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/d3d9/clip_reject.h"

namespace platform::d3d9 {

struct DepthFirstPlan {
    DepthFirstPlan();
    ~DepthFirstPlan();
    DepthFirstPlan(const DepthFirstPlan&) = delete;
    DepthFirstPlan& operator=(const DepthFirstPlan&) = delete;

    std::vector<uint32_t> indices;  // the chosen triangles, nearest first
    uint32_t lowest = 0;            // the vertex range they read
    uint32_t highest = 0;

    // Kept from batch to batch, so planning allocates nothing once it has seen the largest batch.
    struct Scratch;
    std::unique_ptr<Scratch> scratch;
};

// Which triangles the GL culls, by their winding in its window coordinates (y up).
enum class CulledWinding { kNone, kClockwise, kCounterClockwise };

// The viewport in pixels and the culling the batch is drawn with.
struct DepthFirstView {
    float width;
    float height;
    CulledWinding culled;
};

// The positions of a batch: three floats at the start of each vertex of the stream; every index
// lies inside it (an index past vertexCount leaves its triangle out).
struct BatchPositions {
    const uint8_t* bytes;
    size_t stride;
    size_t vertexCount;
    const uint32_t* indices;
    size_t indexCount;  // three per triangle
};

// Fills plan with the batch's large triangles whose depth spares more shading (the area of earlier
// triangles behind them, estimated on a coarse grid) than drawing them twice costs, nearest first;
// false (plan empty) when no pass pays for itself.
bool PlanDepthFirst(const ClipTransform& transform, const DepthFirstView& view, const BatchPositions& batch,
                    DepthFirstPlan* plan);

// Whether every triangle of a pass planned for another transform still lies in front of the camera
// and covers at least the share of the viewport the plan asks of a large triangle: a pass kept
// from scene to scene must hold no sliver (see PlanDepthFirst's caller).
// plan: its scratch is used, its pass left as it is.
bool PassStaysLarge(const ClipTransform& transform, const DepthFirstView& view, const BatchPositions& pass,
                    DepthFirstPlan* plan);

}  // namespace platform::d3d9
