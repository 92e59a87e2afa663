// deformVertexes as the game applies them each frame: on a copy of a face's vertices and indices (the
// level's own buffers are never touched), in the shader's order, from the shader clock and the view.
#pragma once

#include <cstdint>
#include <vector>

#include "bsp/bsp_records.h"
#include "extensions/look/waveform.h"
#include "platform/d3dx9_api.h"

enum class DeformType { kWave, kNormal, kBulge, kMove, kAutosprite, kAutosprite2 };

// The game keeps at most three deforms a shader.
const int kMaxDeforms = 3;

struct Deform {
    DeformType type = DeformType::kWave;
    Waveform wave;        // wave, move; normal uses its amplitude and frequency
    float spread = 0.0f;  // wave: 1 / div, see DeformSpread
    float bulgeWidth = 0.0f;
    float bulgeHeight = 0.0f;
    float bulgeSpeed = 0.0f;
    float move[3] = {0, 0, 0};
};

// The game's spread for `deformVertexes wave <div>`: 1 / div, and 100 for a div of 0.
float DeformSpread(float div);

// The view the sprites turn to: the world directions of the screen's left and up and of the view
// axis, and whether the picture is a mirror image (the sprites' left then flips, as in the game's
// mirrors). Time is the shader clock in seconds.
struct DeformView {
    D3DXVECTOR3 forward{1, 0, 0};
    D3DXVECTOR3 left{0, 1, 0};
    D3DXVECTOR3 up{0, 0, 1};
    bool mirrored = false;
    double time = 0.0;
};

// A face's vertices and triangle indices (counted from its first vertex), deformed in place.
struct DeformMesh {
    std::vector<BspVertex> vertices;
    std::vector<uint32_t> indices;
};

// Offsets along a normal or a move vector are held within this many units, the game's world bounds
// (128 x 1024): a huge amplitude would only throw the vertex past the far plane.
const float kMaxDeformOffset = 131072.0f;

// Each of `count` deforms (at most kMaxDeforms are taken) in order. Returns false when an
// autosprite met vertices it could not make quads of (see AutospriteDeform).
bool ApplyDeforms(const Deform* deforms, int count, const DeformView& view, DeformMesh& mesh);

// Every vertex moved along its normal by the wave; with a frequency of 0 one value for all, as the
// game does, else the phase advanced by (x + y + z) x spread.
void DeformWave(const Deform& deform, double time, DeformMesh& mesh);

// Normals wiggled by noise of the position and the clock, then renormalised (for environment maps).
void DeformNormals(const Deform& deform, double time, DeformMesh& mesh);

// Every vertex moved along its normal by sin(s x width + time x speed) x height, s its texture's.
void DeformBulge(const Deform& deform, double time, DeformMesh& mesh);

// Every vertex moved by the move vector times the wave.
void DeformMove(const Deform& deform, double time, DeformMesh& mesh);

// Each run of four vertices becomes a square facing the screen about the run's centre, with the
// view's left and up axes scaled by |v0 - centre| x 0.707, texture and lightmap coordinates the unit
// square, every colour vertex 0's, normals against the view, two triangles (0 1 3, 3 1 2). The game
// ignores the face's indices and takes the vertices four by four; a face of fewer than four vertices
// is left as it is (the game would read past it), and vertices after the last whole run of four are
// dropped. Returns false in either case, or when the face's indices are not six a quad.
bool AutospriteDeform(const DeformView& view, DeformMesh& mesh);

// Each run of four vertices (a long rectangle) turned about its long axis to face the view: the two
// shortest edges stay at their midpoints, spread across the view along long axis x view axis. Indices
// are kept; they choose which end of each short edge goes which way, as in the game.
void Autosprite2Deform(const DeformView& view, DeformMesh& mesh);
