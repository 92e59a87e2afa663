// The game's sky: which parts of its box a sky shader's faces cover, and the box drawn there, around
// the eye at infinite distance (it turns with the camera and never comes nearer).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bsp/bsp_records.h"
#include "platform/d3dx9_api.h"

// `skyParms <farbox> <cloudheight> <nearbox>` as the script gives it.
struct SkyParms {
    std::string farBox;     // "-" for none
    float cloudHeight = 0;  // as read; see EffectiveCloudHeight
    std::string nearBox;    // parsed, never drawn, as in the game
};

// The height the clouds are drawn at: 512 where the script says 0 or "-" (which reads as 0), and where
// it is not a number; bounded so that the dome's arithmetic stays finite.
const float kDefaultCloudHeight = 512.0f;
const float kMaxCloudHeight = 1.0e6f;
float EffectiveCloudHeight(float cloudHeight);

// The box's sides as the game numbers them: +x, -x, +y, -y, +z (up), -z (down), Quake's axes.
const int kSkySides = 6;

// The far box's six images in the game's order (<name>_rt, _bk, _lf, _ft, _up, _dn), without
// extension; none for "-" or an empty name. The box is drawn only when the first is found; a missing
// other side is drawn with the default image, as the game does.
std::vector<std::string> SkyBoxImageNames(const std::string& farBox);

// Which of those images a side shows (+x rt, -x lf, +y bk, -y ft, up, dn).
int SkySideImage(int side);

// The grid the game cuts each side into: 8 x 8 cells, coordinates -4..4 along s and t.
const int kSkyHalfGrid = 4;
const int kSkyGrid = 2 * kSkyHalfGrid;

// The covered part of one side, in grid coordinates, inclusive.
struct SkySideRange {
    bool covered = false;
    int sMin = 0, sMax = 0, tMin = 0, tMax = 0;
};

// The box coordinates a shader's faces project onto, per side, from the eye (the game's
// RB_ClipSkyPolygons: each triangle cut by the planes between the sides, each piece projected on the
// side its centre faces).
class SkyCoverage {
public:
    SkyCoverage() { Clear(); }
    void Clear();
    // A triangle in world space seen from `eye`.
    void AddTriangle(const D3DXVECTOR3& eye, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c);
    // Every triangle of an indexed list (indices past `positions` are skipped).
    void AddTriangles(const D3DXVECTOR3& eye, const D3DXVECTOR3* positions, size_t positionCount,
                      const uint32_t* indices, size_t indexCount);
    // The same for a face of the level file: its vertices and its mesh indices (counted from its
    // first vertex).
    void AddFaceTriangles(const D3DXVECTOR3& eye, const BspVertex* vertices, size_t vertexCount, const int32_t* indices,
                          size_t indexCount);

    // The covered cells of a side, widened to whole cells and held inside the side.
    SkySideRange Range(int side) const;
    // Raw extents (s, t in -1..1 on the side; beyond it where a piece leaves it), for tests.
    float Min(int axis, int side) const { return mins_[axis][side]; }
    float Max(int axis, int side) const { return maxs_[axis][side]; }

private:
    void ClipPolygon(int count, const D3DXVECTOR3* points, int stage);
    void AddPolygon(int count, const D3DXVECTOR3* points);
    float mins_[2][kSkySides];
    float maxs_[2][kSkySides];
};

// A vertex of the sky's meshes: position relative to the eye, one coordinate pair.
struct SkyVertex {
    float position[3];
    float textureCoord[2];
};

struct SkyMesh {
    std::vector<SkyVertex> vertices;
    std::vector<uint32_t> indices;  // triangles
};

// The game's box is zFar / 1.75 on each half side, so that its corners (x sqrt 3) stay inside the far
// plane.
float SkyBoxSize(float zFar);

// The point of side `side` at grid coordinates s, t (each -1..1), box half size `boxSize`.
D3DXVECTOR3 SkyBoxPoint(int side, float s, float t, float boxSize);

// The covered cells of one side of the far box: positions on the box, texture coordinates 0..1 across
// the side (t flipped, as the images are stored), to be sampled clamped at the edges.
void AppendSkyBoxSide(int side, const SkySideRange& range, float boxSize, SkyMesh& mesh);

// The view with its translation removed: the sky turns with the camera and never moves. Draw it with
// the depth range at the far plane (a viewport of MinZ = MaxZ = 1) and culling off.
D3DXMATRIX SkyViewMatrix(const D3DXMATRIX& view);
