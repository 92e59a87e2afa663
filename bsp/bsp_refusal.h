// Why a level file is refused: one reason and the numbers its message names. The loader keeps the
// reason as a value; each program prints it once, in its own name.
#pragma once

#include <cstddef>
#include <string>

enum class BspRefusal {
    kNone,
    kCannotOpen,
    kNotRegular,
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

// The one refusal line: "<program>: <path>: <reason>", without a newline.
std::string RefusalLine(const char* program, const char* path, const BspProblem& problem);
