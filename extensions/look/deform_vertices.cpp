/*
 * Changes a mesh in place, one deform after another, so each sees the positions and normals the
 * previous one left. Wave, bulge and move shift positions, the normal deform turns normals only,
 * and the two autosprites rebuild runs of four vertices to face the view. ApplyDeforms runs them
 * in the shader's order and reports whether each autosprite it ran found a mesh made of whole
 * quads.
 */
#include "extensions/look/deform_vertices.h"

#include <algorithm>
#include <cmath>

#include "extensions/look/deform_noise.h"

namespace {

// The wave's value; one that is not a number moves nothing.
float WaveValue(const Waveform& wave, double time) {
    const float value = EvaluateWave(wave, time);
    return std::isnan(value) ? 0.0f : value;
}

// NaN is tested first because std::clamp would pass it through; an infinity ends at the limit.
float ClampOffset(float value) {
    if (std::isnan(value)) return 0.0f;
    return std::clamp(value, -kMaxDeformOffset, kMaxDeformOffset);
}

D3DXVECTOR3 Position(const BspVertex& v) { return D3DXVECTOR3(v.position[0], v.position[1], v.position[2]); }

void SetPosition(BspVertex& v, const D3DXVECTOR3& p) {
    v.position[0] = p.x;
    v.position[1] = p.y;
    v.position[2] = p.z;
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// As the game's: a zero vector stays zero.
D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    const float length = std::sqrt(Dot(v, v));
    // The negated test catches NaN as well as zero, and isfinite catches squares that overflowed.
    // Callers can then recognise "no direction" by the zero vector.
    if (!(length > 0.0f) || !std::isfinite(length)) return D3DXVECTOR3(0, 0, 0);
    return v * (1.0f / length);
}

// The limit holds for each axis separately, so a diagonal move can be about 1.73 times
// kMaxDeformOffset long.
void MoveAlongNormal(BspVertex& v, float scale) {
    for (int k = 0; k < 3; ++k)
        v.position[k] += ClampOffset(v.normal[k] * scale);
}

// The game's edges of a quad's four vertices, in the order it tries them.
const int kEdges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

}  // namespace

float DeformSpread(float div) { return div != 0.0f ? 1.0f / div : 100.0f; }

void DeformWave(const Deform& deform, double time, DeformMesh& mesh) {
    // With no frequency the wave is evaluated once and the spread is ignored: every vertex gets
    // the same scale along its own normal.
    if (deform.wave.frequency == 0.0f) {
        const float scale = WaveValue(deform.wave, time);
        for (BspVertex& v : mesh.vertices)
            MoveAlongNormal(v, scale);
        return;
    }
    // The game adds the offset to the phase in float.
    Waveform wave = deform.wave;
    for (BspVertex& v : mesh.vertices) {
        // Starts from the deform's own phase each time, so offsets don't add up from vertex to
        // vertex. With a spread of 0.01, a vertex at (10, 20, 20) is 0.5 further in phase than one
        // at the origin.
        wave.phase = deform.wave.phase + (v.position[0] + v.position[1] + v.position[2]) * deform.spread;
        MoveAlongNormal(v, WaveValue(wave, time));
    }
}

void DeformNormals(const Deform& deform, double time, DeformMesh& mesh) {
    const double t = time * deform.wave.frequency;
    const float amplitude = deform.wave.amplitude;
    for (BspVertex& v : mesh.vertices) {
        // Unscaled, whole-number positions would fall exactly on lattice points; 10 becomes 9.8,
        // between two of them.
        const float x = v.position[0] * 0.98f, y = v.position[1] * 0.98f, z = v.position[2] * 0.98f;
        // The shifts of 100 and 200 make the three axes read different parts of the lattice;
        // without them all three would get the same offset.
        D3DXVECTOR3 n(v.normal[0] + amplitude * DeformNoise(x, y, z, t),
                      v.normal[1] + amplitude * DeformNoise(100 + x, y, z, t),
                      v.normal[2] + amplitude * DeformNoise(200 + x, y, z, t));
        n = Normalized(n);
        // A normal that became no direction keeps the file's.
        if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) continue;
        v.normal[0] = n.x;
        v.normal[1] = n.y;
        v.normal[2] = n.z;
    }
}

void DeformBulge(const Deform& deform, double time, DeformMesh& mesh) {
    const double now = time * deform.bulgeSpeed;
    // The game's factor is a float: 1024 / (2 pi).
    const double perRadian = static_cast<float>(kWaveTableSize / (2.0 * 3.14159265358979323846));
    for (BspVertex& v : mesh.vertices) {
        const double radians = double{v.textureCoord[0]} * deform.bulgeWidth + now;
        // Dividing by the table size again leaves the angle in turns: pi radians gives about 0.5.
        const int index = WaveTableIndex(perRadian * radians / kWaveTableSize);
        MoveAlongNormal(v, WaveTableValue(WaveShape::kSin, index) * deform.bulgeHeight);
    }
}

void DeformMove(const Deform& deform, double time, DeformMesh& mesh) {
    // One offset, clamped once, serves the whole mesh, so it moves without changing shape.
    const float scale = WaveValue(deform.wave, time);
    float offset[3];
    for (int k = 0; k < 3; ++k)
        offset[k] = ClampOffset(deform.move[k] * scale);
    for (BspVertex& v : mesh.vertices) {
        for (int k = 0; k < 3; ++k)
            v.position[k] += offset[k];
    }
}

bool AutospriteDeform(const DeformView& view, DeformMesh& mesh) {
    const size_t count = mesh.vertices.size();
    // Worked out before the resizing below changes the counts. Eight vertices with 12 indices are
    // whole; ten vertices are not, yet their first two quads are still rebuilt.
    const bool whole = count % 4 == 0 && mesh.indices.size() == count / 4 * 6;
    if (count < 4) return false;
    D3DXVECTOR3 leftAxis = view.left;
    // Negating one axis swaps the left and right corners, which reverses the quad's winding.
    if (view.mirrored) leftAxis = -leftAxis;
    const D3DXVECTOR3 normal = -view.forward;
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Each run of four is rebuilt in its own place, so a frame allocates nothing once the buffers
    // have grown.
    const size_t quads = count / 4;
    for (size_t q = 0; q < quads; ++q) {
        BspVertex* quad = &mesh.vertices[q * 4];
        const D3DXVECTOR3 mid = (Position(quad[0]) + Position(quad[1]) + Position(quad[2]) + Position(quad[3])) * 0.25f;
        const D3DXVECTOR3 delta = Position(quad[0]) - mid;
        // Turns the distance from centre to corner into half a square's side: a corner at (32, 32)
        // from the centre is about 45.25 away, giving a radius of about 32.
        float radius = std::sqrt(Dot(delta, delta)) * 0.707f;
        if (!std::isfinite(radius)) radius = 0.0f;
        const D3DXVECTOR3 left = leftAxis * radius;
        const D3DXVECTOR3 up = view.up * radius;
        const D3DXVECTOR3 corners[4] = {mid + left + up, mid - left + up, mid - left - up, mid + left - up};
        // Copied because the first pass of the loop overwrites quad[0]. The fields not set below
        // come from this vertex for all four corners.
        const BspVertex first = quad[0];
        for (int c = 0; c < 4; ++c) {
            BspVertex& v = quad[c];
            v = first;
            SetPosition(v, corners[c]);
            v.normal[0] = normal.x;
            v.normal[1] = normal.y;
            v.normal[2] = normal.z;
            v.textureCoord[0] = v.lightmapCoord[0] = st[c][0];
            v.textureCoord[1] = v.lightmapCoord[1] = st[c][1];
        }
    }
    // Drops vertices past the last full quad. The corners now have a fixed order, so the indices
    // are written anew: the second quad gets 4, 5, 7, 7, 5, 6.
    mesh.vertices.resize(quads * 4);
    mesh.indices.resize(quads * 6);
    for (size_t q = 0; q < quads; ++q) {
        const uint32_t base = static_cast<uint32_t>(q * 4);
        const uint32_t pattern[6] = {0, 1, 3, 3, 1, 2};
        for (int k = 0; k < 6; ++k)
            mesh.indices[q * 6 + k] = base + pattern[k];
    }
    return whole;
}

// Turns each strip about its long axis only. It takes every four vertices to own the next six
// indices, and leaves vertices past the last full four alone.
void Autosprite2Deform(const DeformView& view, DeformMesh& mesh) {
    const size_t count = mesh.vertices.size();
    for (size_t i = 0, firstIndex = 0; i + 4 <= count; i += 4, firstIndex += 6) {
        BspVertex* quad = &mesh.vertices[i];
        // The two shortest edges, by squared length.
        int nums[2] = {0, 0};
        float lengths[2] = {999999.0f, 999999.0f};
        for (int j = 0; j < 6; ++j) {
            const D3DXVECTOR3 d = Position(quad[kEdges[j][0]]) - Position(quad[kEdges[j][1]]);
            const float l = Dot(d, d);
            // A new shortest edge pushes the old one into second place. In a 10 by 100 quad the
            // squared lengths are 100 for the two ends, 10000 for the sides and 10100 for the
            // diagonals, so the ends are picked.
            if (l < lengths[0]) {
                nums[1] = nums[0];
                lengths[1] = lengths[0];
                nums[0] = j;
                lengths[0] = l;
            } else if (l < lengths[1]) {
                nums[1] = j;
                lengths[1] = l;
            }
        }
        D3DXVECTOR3 mid[2];
        for (int j = 0; j < 2; ++j)
            mid[j] = (Position(quad[kEdges[nums[j]][0]]) + Position(quad[kEdges[nums[j]][1]])) * 0.5f;
        // Perpendicular to both the long axis and the view direction. When the two are parallel
        // the result is zero, and each short edge collapses onto its midpoint.
        const D3DXVECTOR3 minor = Normalized(Cross(mid[1] - mid[0], view.forward));
        for (int j = 0; j < 2; ++j) {
            const uint32_t a = static_cast<uint32_t>(i) + kEdges[nums[j]][0];
            const uint32_t b = static_cast<uint32_t>(i) + kEdges[nums[j]][1];
            const float half = 0.5f * std::sqrt(std::max(lengths[j], 0.0f));
            // The edge's direction in the quad's own triangles says which end goes which way.
            bool found = false;
            // Looks at the five neighbouring pairs of the six indices. With 0, 1, 3, 3, 1, 2 the
            // edge 0-1 is found and 2-3 is not, so the signs differ: vertices 0 and 3 go to one
            // side, 1 and 2 to the other, and the strip doesn't cross itself.
            for (size_t k = 0; k < 5 && firstIndex + k + 1 < mesh.indices.size(); ++k) {
                if (mesh.indices[firstIndex + k] == a && mesh.indices[firstIndex + k + 1] == b) {
                    found = true;
                    break;
                }
            }
            const float sign = found ? -1.0f : 1.0f;
            SetPosition(quad[kEdges[nums[j]][0]], mid[j] + minor * (sign * half));
            SetPosition(quad[kEdges[nums[j]][1]], mid[j] - minor * (sign * half));
        }
    }
}

bool ApplyDeforms(const Deform* deforms, int count, const DeformView& view, DeformMesh& mesh) {
    bool whole = true;
    for (int i = 0; i < std::min(count, kMaxDeforms); ++i) {
        const Deform& deform = deforms[i];
        switch (deform.type) {
            case DeformType::kWave: DeformWave(deform, view.time, mesh); break;
            case DeformType::kNormal: DeformNormals(deform, view.time, mesh); break;
            case DeformType::kBulge: DeformBulge(deform, view.time, mesh); break;
            case DeformType::kMove: DeformMove(deform, view.time, mesh); break;
            // The call stands left of && so that it runs even when an earlier autosprite has
            // already made whole false.
            case DeformType::kAutosprite: whole = AutospriteDeform(view, mesh) && whole; break;
            case DeformType::kAutosprite2: Autosprite2Deform(view, mesh); break;
        }
    }
    return whole;
}
