#include "bsp/bsp_validate.h"

#include <cstdint>
#include <cstring>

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

// Only faces that are drawn are followed, so only they must be sound. A lightmap index past the lump
// is no fault: levels compiled with external lightmaps name files beside the level, and such a face
// is drawn as one without a lightmap when those are not loaded.
bool ValidateFaces(const BspLevel& level, BspProblem* problem) {
    const int64_t meshIndexTotal = level.meshIndexUnitCount / 2;
    for (int32_t f = 0; f < level.faceCount; ++f) {
        const BspFace& face = level.faces[f];
        if (face.type != 1 && face.type != 3) continue;
        if (face.texture < 0 || face.texture >= level.textureCount) {
            return Fail(problem, BspRefusal::kFaceTexture, f, face.texture, level.textureCount);
        }
        if (!RunInside(face.firstVertex, face.vertexCount, level.vertexCount)) {
            return Fail(problem, BspRefusal::kFaceVertices, f, face.vertexCount, face.firstVertex, level.vertexCount);
        }
        if (!RunInside(face.firstMeshIndex, face.meshIndexCount, meshIndexTotal)) {
            return Fail(problem, BspRefusal::kFaceMeshRun, f, face.meshIndexCount, face.firstMeshIndex, meshIndexTotal);
        }
        for (int32_t k = 0; k < face.meshIndexCount; ++k) {
            int32_t index;
            std::memcpy(&index, level.meshIndices + (int64_t{face.firstMeshIndex} + k) * 4, sizeof index);
            if (index < 0 || index >= face.vertexCount) {
                return Fail(problem, BspRefusal::kFaceMeshIndex, f, index, face.vertexCount);
            }
        }
    }
    return true;
}

}  // namespace

bool ValidateLevelRecords(const BspLevel& level, BspProblem* problem) {
    return ValidateNodes(level, problem) && ValidateLeaves(level, problem) && ValidateFaces(level, problem);
}
