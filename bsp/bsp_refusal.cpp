#include "bsp/bsp_refusal.h"

#include <cstdio>

namespace {

struct RefusalText {
    BspRefusal reason;
    const char* format;  // takes the problem's values as long long, in order
};

const RefusalText kRefusalTexts[] = {
    {BspRefusal::kCannotOpen, "it can't be opened"},
    {BspRefusal::kNotRegular, "not a regular file"},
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
    {BspRefusal::kFaceVertices, "face %lld uses %lld vertices from %lld of %lld"},
    {BspRefusal::kFaceMeshRun, "face %lld uses %lld mesh indices from %lld of %lld"},
    {BspRefusal::kFaceMeshIndex, "face %lld has mesh index %lld outside its %lld vertices"},
};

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

std::string RefusalLine(const char* program, const char* path, const BspProblem& problem) {
    char reason[256];
    DescribeRefusal(problem, reason, sizeof reason);
    return std::string(program) + ": " + path + ": " + reason;
}
