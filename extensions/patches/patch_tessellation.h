// Curved surfaces (face type 2): a grid of control points split into biquadratic Bezier pieces and
// tessellated into one grid of triangles.
#pragma once

#include <cstdint>
#include <vector>

#include "bsp/bsp_records.h"

// The game's own limits: at most 32 control points and 65 tessellated points on a side.
const int kMaxPatchControlSide = 32;
const int kMaxPatchGridSide = 65;

// Segments each piece is cut into: one entry per column of pieces (along the grid's width) and one per
// row of pieces (along its height). A column shares its segments down all its rows, so two pieces
// that share an edge cut it at the same parameters and no crack opens between them.
struct PatchSubdivision {
    std::vector<int> columns;
    std::vector<int> rows;
};

// Width and height odd, 3 or more and at most kMaxPatchControlSide.
bool IsPatchSizeValid(int32_t width, int32_t height);

// Per column and row of pieces, the fewest segments that keep the chords within about half a unit
// of the curve (so the surface within about a unit), then fewer where a side would pass
// kMaxPatchGridSide points. `controls` holds width x height points, row by row.
PatchSubdivision ChoosePatchSubdivision(const BspVertex* controls, int width, int height);

// The same number of segments for every piece.
PatchSubdivision UniformPatchSubdivision(int width, int height, int segments);

// Points of the tessellated grid along its width and its height.
int PatchGridColumns(const PatchSubdivision& subdivision);
int PatchGridRows(const PatchSubdivision& subdivision);

// Appends the tessellated grid (columns x rows vertices, row by row) to `vertices` and its triangles
// (two per cell, indices counted from the first appended vertex) to `indices`. Position, normal,
// both coordinate pairs and the colour are interpolated. The triangles turn the way the level's flat
// faces do, so the same cull mode keeps their front.
void TessellatePatch(const BspVertex* controls, int width, int height, const PatchSubdivision& subdivision,
                     std::vector<BspVertex>& vertices, std::vector<uint32_t>& indices);
