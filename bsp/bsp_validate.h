// Why a level file is refused, and the one pass over its records that decides it.
#pragma once

#include <cstddef>

class BspLevel;

enum class BspRefusal {
    kHeaderShort,
    kFileSize,
    kLumpOutside,
    kLumpUnreadable,
    kVisibilityHeaderShort,
    kVisibilityNegative,
    kVisibilityOverrun,
    kOutOfMemory,
    kNodePlane,
    kNodeChild,
    kNodeOrder,
    kNodeLeaf,
    kLeafRun,
    kLeafFace,
    kFaceTexture,
    kFaceLightmap,
    kFaceVertices,
    kFaceMeshRun,
    kFaceMeshIndex,
};

// A refusal and the numbers its message names, in the order the message names them.
struct BspProblem {
    BspRefusal reason;
    long long values[4];
};

// The reason as text, e.g. "node 12 names plane 9999 of 200".
void DescribeRefusal(const BspProblem& problem, char* text, size_t capacity);

// "bspview: refused <path>: <reason>", one line on standard error.
void ReportRefusal(const char* path, const BspProblem& problem);

// Every index the viewer follows from the records it has read lies inside the array it names, and
// the node tree cannot loop (each child node comes after its parent). False with the first problem
// found otherwise.
bool ValidateLevelRecords(const BspLevel& level, BspProblem* problem);
