#include "bsp/bsp_validate.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "bsp/bsp_level.h"

namespace {

// first + count lies in [0, total] with neither negative; 64-bit so the sum cannot wrap.
bool RunInside(int32_t first, int32_t count, int64_t total) {
    return first >= 0 && count >= 0 && int64_t{first} + count <= total;
}

bool Fail(BspProblem* problem, BspRefusal reason, long long a, long long b = 0, long long c = 0, long long d = 0) {
    *problem = BspProblem{reason, {a, b, c, d}};
    return false;
}

bool ValidateNodes(const BspLevel& level, BspProblem* problem) {
    for (int32_t n = 0; n < level.nodeCount; ++n) {
        const BspNode& node = level.nodes[n];
        if (node.plane < 0 || node.plane >= level.planeCount) {
            return Fail(problem, BspRefusal::kNodePlane, n, node.plane, level.planeCount);
        }
        for (int32_t child : node.children) {
            if (child >= 0) {
                if (child >= level.nodeCount) {
                    return Fail(problem, BspRefusal::kNodeChild, n, child, level.nodeCount);
                }
                // Children after parents is how the compilers write the tree; it also means a walk
                // from the root ends within nodeCount steps.
                if (child <= n) return Fail(problem, BspRefusal::kNodeOrder, n, child);
            } else if (~child >= level.leafCount) {
                return Fail(problem, BspRefusal::kNodeLeaf, n, ~child, level.leafCount);
            }
        }
    }
    return true;
}

bool ValidateLeaves(const BspLevel& level, BspProblem* problem) {
    for (int32_t l = 0; l < level.leafCount; ++l) {
        const BspLeaf& leaf = level.leaves[l];
        if (!RunInside(leaf.firstLeafFace, leaf.leafFaceCount, level.leafFaceCount)) {
            return Fail(problem, BspRefusal::kLeafRun, l, leaf.leafFaceCount, leaf.firstLeafFace, level.leafFaceCount);
        }
    }
    for (int32_t k = 0; k < level.leafFaceCount; ++k) {
        int32_t face = level.leafFaces[k];
        if (face < 0 || face >= level.faceCount) {
            return Fail(problem, BspRefusal::kLeafFace, k, face, level.faceCount);
        }
    }
    return true;
}

// The least and greatest mesh index of any run, each answer in constant time after one pass over the
// indices: the minima and maxima of blocks of 64 with, over the blocks, a table for every power of two
// of runs of blocks; a query reads the partial blocks at its ends and two overlapping table entries.
// So checking the faces costs the indices plus the faces, however many faces share a range.
class MeshIndexBounds {
public:
    // False when there is no memory for the tables (a few bytes per index).
    bool Build(const uint8_t* indices, int64_t count) {
        indices_ = indices;
        const int64_t blocks = (count + kBlock - 1) / kBlock;
        levels_ = 1;
        while ((int64_t{1} << levels_) <= blocks)
            ++levels_;
        blocks_ = blocks;
        low_.reset(new (std::nothrow) int32_t[static_cast<size_t>(blocks * levels_ + 1)]);
        high_.reset(new (std::nothrow) int32_t[static_cast<size_t>(blocks * levels_ + 1)]);
        if (low_ == nullptr || high_ == nullptr) return false;
        for (int64_t b = 0; b < blocks; ++b) {
            const int64_t first = b * kBlock;
            ScanRun(first, (first + kBlock < count ? first + kBlock : count) - first, &low_[b], &high_[b]);
        }
        for (int level = 1; level < levels_; ++level) {
            const int64_t half = int64_t{1} << (level - 1);
            int32_t* low = &low_[level * blocks];
            int32_t* high = &high_[level * blocks];
            const int32_t* lowBelow = &low_[(level - 1) * blocks];
            const int32_t* highBelow = &high_[(level - 1) * blocks];
            for (int64_t b = 0; b + 2 * half <= blocks; ++b) {
                low[b] = lowBelow[b] < lowBelow[b + half] ? lowBelow[b] : lowBelow[b + half];
                high[b] = highBelow[b] > highBelow[b + half] ? highBelow[b] : highBelow[b + half];
            }
        }
        return true;
    }

    // count > 0, and the run lies inside the indices.
    void Bounds(int64_t first, int64_t count, int32_t* low, int32_t* high) const {
        const int64_t end = first + count;
        const int64_t firstWhole = (first + kBlock - 1) / kBlock;
        const int64_t endWhole = end / kBlock;
        if (firstWhole >= endWhole) {
            ScanRun(first, count, low, high);
            return;
        }
        ScanRun(first, firstWhole * kBlock - first, low, high);
        int32_t partLow, partHigh;
        ScanRun(endWhole * kBlock, end - endWhole * kBlock, &partLow, &partHigh);
        Merge(partLow, partHigh, low, high);
        int level = 0;
        while ((int64_t{2} << level) <= endWhole - firstWhole)
            ++level;
        const int64_t row = level * blocks_;
        Merge(low_[row + firstWhole], high_[row + firstWhole], low, high);
        const int64_t last = endWhole - (int64_t{1} << level);
        Merge(low_[row + last], high_[row + last], low, high);
    }

private:
    static const int64_t kBlock = 64;

    static void Merge(int32_t low, int32_t high, int32_t* intoLow, int32_t* intoHigh) {
        if (low < *intoLow) *intoLow = low;
        if (high > *intoHigh) *intoHigh = high;
    }

    // An empty run gives the bounds that merge into nothing.
    void ScanRun(int64_t first, int64_t count, int32_t* low, int32_t* high) const {
        *low = INT32_MAX;
        *high = INT32_MIN;
        for (int64_t k = first; k < first + count; ++k) {
            int32_t index;
            std::memcpy(&index, indices_ + k * 4, sizeof index);
            Merge(index, index, low, high);
        }
    }

    const uint8_t* indices_ = nullptr;
    int64_t blocks_ = 0;
    int levels_ = 0;
    std::unique_ptr<int32_t[]> low_;
    std::unique_ptr<int32_t[]> high_;
};

// Only faces that are drawn are followed, so only they must be sound. A lightmap index past the lump
// is no fault: levels compiled with external lightmaps name files beside the level, and such a face
// is drawn as one without a lightmap when those are not loaded.
bool ValidateFaces(const BspLevel& level, BspProblem* problem) {
    const int64_t meshIndexTotal = level.meshIndexUnitCount / 2;
    MeshIndexBounds bounds;
    if (!bounds.Build(level.meshIndices, meshIndexTotal)) {
        return Fail(problem, BspRefusal::kOutOfMemory, meshIndexTotal * 8);
    }
    for (int32_t f = 0; f < level.faceCount; ++f) {
        const BspFace& face = level.faces[f];
        if (!IsDrawnBeforeTessellation(face, level.extensions)) continue;
        const bool patch = face.type == kFacePatch;
        if (face.texture < 0 || face.texture >= level.textureCount) {
            return Fail(problem, BspRefusal::kFaceTexture, f, face.texture, level.textureCount);
        }
        // A patch's grid is checked where it is tessellated: a bad one is skipped, not refused.
        if (patch) continue;
        if (!RunInside(face.firstVertex, face.vertexCount, level.vertexCount)) {
            return Fail(problem, BspRefusal::kFaceVertices, f, face.vertexCount, face.firstVertex, level.vertexCount);
        }
        if (!RunInside(face.firstMeshIndex, face.meshIndexCount, meshIndexTotal)) {
            return Fail(problem, BspRefusal::kFaceMeshRun, f, face.meshIndexCount, face.firstMeshIndex, meshIndexTotal);
        }
        if (face.meshIndexCount == 0) continue;
        int32_t low, high;
        bounds.Bounds(face.firstMeshIndex, face.meshIndexCount, &low, &high);
        if (low < 0) return Fail(problem, BspRefusal::kFaceMeshIndex, f, low, face.vertexCount);
        if (high >= face.vertexCount) return Fail(problem, BspRefusal::kFaceMeshIndex, f, high, face.vertexCount);
    }
    return true;
}

}  // namespace

bool ValidateLevelRecords(const BspLevel& level, BspProblem* problem) {
    return ValidateNodes(level, problem) && ValidateLeaves(level, problem) && ValidateFaces(level, problem);
}
