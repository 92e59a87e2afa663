// Why a level file is refused: one reason and the numbers its message names. The loader keeps the
// reason as a value; each program prints it once, in its own name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class BspRefusal {
    kNone,
    kCannotOpen,
    kNotRegular,
    kHeaderShort,
    kFileSize,
    kLumpNegativeOffset,
    kLumpNegativeLength,
    kLumpOutside,
    kLumpTooLarge,
    kLevelTooLarge,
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
    // Set when the file's first four bytes are there and are not "IBSP": the line says so before the
    // reason, since a file of another kind is the likeliest cause. Never a reason on its own.
    bool foreignMagic = false;
    uint32_t magic = 0;  // those four bytes, the first one highest
    // A file that can't be opened or is no regular file: the path tried, absolute, and the system's
    // reason (an errno value, 0 for none); the line names both after the reason.
    std::string triedPath{};
    int systemError = 0;
};

// The lump's name as the refusal texts give it, e.g. "faces" for 13.
const char* LumpName(long long lump);

// The reason as text, e.g. "node 12 names plane 9999 of 200".
void DescribeRefusal(const BspProblem& problem, char* text, size_t capacity);

// The refusal of a file that can't be opened (or, notRegular, is no regular file), naming the path
// tried, made absolute, and systemError (for a folder, the error of reading one).
BspProblem OpenRefusal(bool notRegular, const char* path, int systemError);

// The one refusal line: "<program>: <path>: <reason>", without a newline.
std::string RefusalLine(const char* program, const char* path, const BspProblem& problem);
