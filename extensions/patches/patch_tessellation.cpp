#include "extensions/patches/patch_tessellation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Chords of a quadratic cut into n equal spans stray from the curve by at most |P0 - 2 P1 + P2| / (4 n^2):
// the second derivative is constant, 2 (P0 - 2 P1 + P2), and a span of length 1/n bows by an eighth of
// it times (1/n)^2. Half a unit along each direction keeps the surface within about a unit.
const double kChordTolerance = 0.5;

// |P0 - 2 P1 + P2| of three control positions, in double so that huge coordinates cannot overflow.
double Bend(const BspVertex& a, const BspVertex& b, const BspVertex& c) {
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = double{a.position[k]} - 2.0 * double{b.position[k]} + double{c.position[k]};
        sum += d * d;
    }
    return std::sqrt(sum);
}

int SegmentsFor(double bend) {
    const double need = bend / (4.0 * kChordTolerance);
    const int most = kMaxPatchGridSide - 1;
    // Not a number, or more than a side may hold: as many as a side may hold (the cap below trims it).
    if (!(need <= double{most} * most)) return most;
    return std::max(1, static_cast<int>(std::ceil(std::sqrt(need))));
}

// Takes segments from the most finely cut pieces until the side has at most kMaxPatchGridSide points.
void CapSide(std::vector<int>& segments) {
    int total = std::accumulate(segments.begin(), segments.end(), 0);
    while (total > kMaxPatchGridSide - 1) {
        auto largest = std::max_element(segments.begin(), segments.end());
        if (*largest <= 1) break;  // cannot happen: at most 15 pieces a side
        --*largest;
        --total;
    }
}

// The piece and the parameter within it of each tessellated point along one side.
struct Sample {
    int piece;
    float t;
};

std::vector<Sample> SamplesOf(const std::vector<int>& segments) {
    std::vector<Sample> samples;
    for (size_t piece = 0; piece < segments.size(); ++piece) {
        for (int k = 0; k < segments[piece]; ++k)
            samples.push_back({static_cast<int>(piece), static_cast<float>(k) / static_cast<float>(segments[piece])});
    }
    if (!segments.empty()) samples.push_back({static_cast<int>(segments.size()) - 1, 1.0f});
    return samples;
}

// The quadratic Bernstein weights; exactly (1, 0, 0) at 0, (1/4, 1/2, 1/4) at 1/2, (0, 0, 1) at 1.
void Weights(float t, float w[3]) {
    const float s = 1.0f - t;
    w[0] = s * s;
    w[1] = 2.0f * s * t;
    w[2] = t * t;
}

uint8_t ColourByte(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint8_t>(value + 0.5f);
}

// Everything a vertex interpolates, as one row of floats: position, normal, both coordinate pairs,
// the colour's four bytes.
const int kAttributes = 14;
struct Attributes {
    float value[kAttributes];
};

Attributes AttributesOf(const BspVertex& p) {
    Attributes a;
    std::copy(p.position, p.position + 3, a.value);
    std::copy(p.normal, p.normal + 3, a.value + 3);
    std::copy(p.textureCoord, p.textureCoord + 2, a.value + 6);
    std::copy(p.lightmapCoord, p.lightmapCoord + 2, a.value + 8);
    for (int k = 0; k < 4; ++k)
        a.value[10 + k] = static_cast<float>(p.color[k]);
    return a;
}

BspVertex VertexOf(const Attributes& a) {
    BspVertex out;
    std::copy(a.value, a.value + 3, out.position);
    std::copy(a.value + 6, a.value + 8, out.textureCoord);
    std::copy(a.value + 8, a.value + 10, out.lightmapCoord);
    const float* normal = a.value + 3;
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    for (int k = 0; k < 3; ++k)
        out.normal[k] = length > 0.0f && std::isfinite(length) ? normal[k] / length : normal[k];
    for (int k = 0; k < 4; ++k)
        out.color[k] = ColourByte(a.value[10 + k]);
    return out;
}

// w[0] a + w[1] b + w[2] c; with weights (1, 0, 0) exactly a.
Attributes Blend(const float w[3], const Attributes& a, const Attributes& b, const Attributes& c) {
    Attributes out;
    for (int k = 0; k < kAttributes; ++k)
        out.value[k] = w[0] * a.value[k] + w[1] * b.value[k] + w[2] * c.value[k];
    return out;
}

}  // namespace

bool IsPatchSizeValid(int32_t width, int32_t height) {
    for (int32_t side : {width, height}) {
        if (side < 3 || side > kMaxPatchControlSide || side % 2 == 0) return false;
    }
    return true;
}

PatchSubdivision ChoosePatchSubdivision(const BspVertex* controls, int width, int height) {
    PatchSubdivision subdivision;
    // Along the width, piece column i bends in every control row through columns 2i .. 2i + 2.
    for (int i = 0; 2 * i + 2 < width; ++i) {
        double bend = 0.0;
        for (int r = 0; r < height; ++r) {
            const BspVertex* line = controls + static_cast<size_t>(r) * width + 2 * i;
            bend = std::max(bend, Bend(line[0], line[1], line[2]));
        }
        subdivision.columns.push_back(SegmentsFor(bend));
    }
    for (int j = 0; 2 * j + 2 < height; ++j) {
        double bend = 0.0;
        for (int c = 0; c < width; ++c) {
            const BspVertex* column = controls + static_cast<size_t>(2 * j) * width + c;
            bend = std::max(bend, Bend(column[0], column[width], column[2 * width]));
        }
        subdivision.rows.push_back(SegmentsFor(bend));
    }
    CapSide(subdivision.columns);
    CapSide(subdivision.rows);
    return subdivision;
}

PatchSubdivision UniformPatchSubdivision(int width, int height, int segments) {
    PatchSubdivision subdivision;
    subdivision.columns.assign(static_cast<size_t>((width - 1) / 2), segments);
    subdivision.rows.assign(static_cast<size_t>((height - 1) / 2), segments);
    return subdivision;
}

int PatchGridColumns(const PatchSubdivision& subdivision) {
    return std::accumulate(subdivision.columns.begin(), subdivision.columns.end(), 1);
}

int PatchGridRows(const PatchSubdivision& subdivision) {
    return std::accumulate(subdivision.rows.begin(), subdivision.rows.end(), 1);
}

void TessellatePatch(const BspVertex* controls, int width, int height, const PatchSubdivision& subdivision,
                     std::vector<BspVertex>& vertices, std::vector<uint32_t>& indices) {
    const std::vector<Sample> columns = SamplesOf(subdivision.columns);
    const std::vector<Sample> rows = SamplesOf(subdivision.rows);
    const uint32_t columnCount = static_cast<uint32_t>(columns.size());
    const uint32_t rowCount = static_cast<uint32_t>(rows.size());
    std::vector<Attributes> grid(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = AttributesOf(controls[i]);
    // The surface is a product of quadratics: first down the rows to the tessellated row's curve
    // across the whole width, then along that curve.
    std::vector<Attributes> curve(static_cast<size_t>(width));
    for (const Sample& row : rows) {
        float w[3];
        Weights(row.t, w);
        const Attributes* top = grid.data() + static_cast<size_t>(2 * row.piece) * width;
        for (int c = 0; c < width; ++c)
            curve[c] = Blend(w, top[c], top[c + width], top[c + 2 * width]);
        for (const Sample& column : columns) {
            Weights(column.t, w);
            const Attributes* left = curve.data() + 2 * column.piece;
            vertices.push_back(VertexOf(Blend(w, left[0], left[1], left[2])));
        }
    }
    // The level's flat faces run clockwise about their normal, and a patch's normal lies along
    // (along the width) x (down the rows): measured on every patch of the OpenArena levels. So each
    // cell goes top left, bottom left, top right, then top right, bottom left, bottom right.
    for (uint32_t r = 0; r + 1 < rowCount; ++r) {
        for (uint32_t c = 0; c + 1 < columnCount; ++c) {
            const uint32_t topLeft = r * columnCount + c;
            const uint32_t bottomLeft = topLeft + columnCount;
            indices.insert(indices.end(), {topLeft, bottomLeft, topLeft + 1, topLeft + 1, bottomLeft, bottomLeft + 1});
        }
    }
}
