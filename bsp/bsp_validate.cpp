#include "bsp/bsp_validate.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bsp/bsp_level.h"

namespace {

struct RefusalText {
    BspRefusal reason;
    const char* format;  // takes the problem's values as long long, in order
};

const RefusalText kRefusalTexts[] = {
    {BspRefusal::kHeaderShort, "the file of %lld bytes is shorter than its 144-byte header"},
    {BspRefusal::kFileSize, "its size can't be measured"},
    {BspRefusal::kLumpOutside, "lump %lld (offset %lld, length %lld) lies outside the file of %lld bytes"},
    {BspRefusal::kLumpUnreadable, "lump %lld can't be read whole"},
    {BspRefusal::kVisibilityHeaderShort, "the visibility lump of %lld bytes has no room for its 8-byte header"},
    {BspRefusal::kVisibilityNegative, "the visibility header gives %lld clusters of %lld bytes"},
    {BspRefusal::kVisibilityOverrun,
     "the visibility rows (%lld clusters of %lld bytes) overrun the lump of %lld bytes"},
    {BspRefusal::kOutOfMemory, "no memory for %lld bytes"},
    {BspRefusal::kNodePlane, "node %lld names plane %lld of %lld"},
    {BspRefusal::kNodeChild, "node %lld names child node %lld of %lld"},
    {BspRefusal::kNodeOrder, "node %lld names child node %lld, which does not come after it"},
    {BspRefusal::kNodeLeaf, "node %lld names leaf %lld of %lld"},
    {BspRefusal::kLeafRun, "leaf %lld lists %lld leaf faces from %lld of %lld"},
    {BspRefusal::kLeafFace, "leaf face %lld names face %lld of %lld"},
    {BspRefusal::kFaceTexture, "face %lld names texture %lld of %lld"},
    {BspRefusal::kFaceLightmap, "face %lld names lightmap %lld of %lld"},
    {BspRefusal::kFaceVertices, "face %lld uses %lld vertices from %lld of %lld"},
    {BspRefusal::kFaceMeshRun, "face %lld uses %lld mesh indices from %lld of %lld"},
    {BspRefusal::kFaceMeshIndex, "face %lld has mesh index %lld outside its %lld vertices"},
};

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

// Only faces that are drawn are followed, so only they must be sound.
bool ValidateFaces(const BspLevel& level, BspProblem* problem) {
    const int64_t meshIndexTotal = level.meshIndexUnitCount / 2;
    for (int32_t f = 0; f < level.faceCount; ++f) {
        const BspFace& face = level.faces[f];
        if (face.type != 1 && face.type != 3) continue;
        if (face.texture < 0 || face.texture >= level.textureCount) {
            return Fail(problem, BspRefusal::kFaceTexture, f, face.texture, level.textureCount);
        }
        if (face.lightmap >= level.lightmapCount) {
            return Fail(problem, BspRefusal::kFaceLightmap, f, face.lightmap, level.lightmapCount);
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

void DescribeRefusal(const BspProblem& problem, char* text, size_t capacity) {
    for (const RefusalText& entry : kRefusalTexts) {
        if (entry.reason == problem.reason) {
            std::snprintf(text, capacity, entry.format, problem.values[0], problem.values[1], problem.values[2],
                          problem.values[3]);
            return;
        }
    }
    std::snprintf(text, capacity, "it is malformed");
}

void ReportRefusal(const char* path, const BspProblem& problem) {
    char reason[256];
    DescribeRefusal(problem, reason, sizeof reason);
    std::fprintf(stderr, "bspview: refused %s: %s\n", path, reason);
}

bool ValidateLevelRecords(const BspLevel& level, BspProblem* problem) {
    return ValidateNodes(level, problem) && ValidateLeaves(level, problem) && ValidateFaces(level, problem);
}
