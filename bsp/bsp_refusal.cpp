/*
 * Turns a BspProblem into the text a program prints. The reason picks a printf format from a
 * table, and the problem's values fill it in order. RefusalLine then builds the whole line around
 * that text from the program, the path, any foreign magic and the system's error. OpenRefusal
 * makes the problem for a file that never opened, where there are no lump or record numbers to
 * give.
 */
#include "bsp/bsp_refusal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/file_access.h"
#include "platform/printable_name.h"

namespace {

struct RefusalText {
    BspRefusal reason;
    const char* format;  // takes the problem's values as long long, in order
    bool namesLump;      // the first value is a lump: the format takes its name next, as a string
};

// Rows are found by reason, so their order is free. Each format must match the arguments
// DescribeRefusal passes: %lld for every value, and with namesLump a %s straight after the first.
// A mismatch is undefined behaviour in snprintf.
const RefusalText kRefusalTexts[] = {
    {BspRefusal::kCannotOpen, "it can't be opened", false},
    {BspRefusal::kNotRegular, "not a regular file", false},
    {BspRefusal::kHeaderShort, "the file of %lld bytes is shorter than its 144-byte header", false},
    {BspRefusal::kFileSize, "its size can't be measured", false},
    {BspRefusal::kLumpNegativeOffset, "lump %lld (%s) has a negative offset (%lld)", true},
    {BspRefusal::kLumpNegativeLength, "lump %lld (%s) has a negative length (%lld)", true},
    {BspRefusal::kLumpOutside,
     "lump %lld (%s) ends past the end of the file (offset %lld, length %lld, file of %lld bytes)", true},
    {BspRefusal::kLumpTooLarge, "lump %lld (%s) holds %lld records, more than the %lld a level may have", true},
    {BspRefusal::kLevelTooLarge, "the lumps read total %lld bytes, more than the %lld a level may have", false},
    {BspRefusal::kLumpUnreadable, "lump %lld (%s) can't be read whole", true},
    {BspRefusal::kVisibilityHeaderShort, "the visibility lump of %lld bytes has no room for its 8-byte header", false},
    {BspRefusal::kVisibilityNegative, "the visibility header gives %lld clusters of %lld bytes", false},
    {BspRefusal::kVisibilityOverrun, "the visibility rows (%lld clusters of %lld bytes) overrun the lump of %lld bytes",
     false},
    {BspRefusal::kOutOfMemory, "no memory for %lld bytes", false},
    {BspRefusal::kNodePlane, "node %lld names plane %lld of %lld", false},
    {BspRefusal::kNodeChild, "node %lld names child node %lld of %lld", false},
    {BspRefusal::kNodeOrder, "node %lld names child node %lld, which does not come after it", false},
    {BspRefusal::kNodeLeaf, "node %lld names leaf %lld of %lld", false},
    {BspRefusal::kLeafRun, "leaf %lld lists %lld leaf faces from %lld of %lld", false},
    {BspRefusal::kLeafFace, "leaf face %lld names face %lld of %lld", false},
    {BspRefusal::kFaceTexture, "face %lld names texture %lld of %lld", false},
    {BspRefusal::kFaceVertices, "face %lld uses %lld vertices from %lld of %lld", false},
    {BspRefusal::kFaceMeshRun, "face %lld uses %lld mesh indices from %lld of %lld", false},
    {BspRefusal::kFaceMeshIndex, "face %lld has mesh index %lld outside its %lld vertices", false},
};

// Indexed by lump number, so the order must stay that of BspLumpIndex.
const char* const kLumpNames[] = {
    "entities",     "shaders", "planes",    "nodes",         "leaves",     "leaf faces",
    "leaf brushes", "models",  "brushes",   "brush sides",   "vertices",   "mesh indices",
    "effects",      "faces",   "lightmaps", "light volumes", "visibility",
};

}  // namespace

// The range is checked on the full long long before indexing, so -1 or 17 gives "unknown" instead
// of a read outside the table.
const char* LumpName(long long lump) {
    const long long count = static_cast<long long>(sizeof kLumpNames / sizeof kLumpNames[0]);
    return lump >= 0 && lump < count ? kLumpNames[lump] : "unknown";
}

// Writes at most capacity bytes, terminator included, and cuts a longer text. For kLumpOutside
// with values 13, 1000, 500 and 1200, the result is "lump 13 (faces) ends past the end of the file
// (offset 1000, length 500, file of 1200 bytes)".
void DescribeRefusal(const BspProblem& problem, char* text, size_t capacity) {
    for (const RefusalText& entry : kRefusalTexts) {
        if (entry.reason != problem.reason) continue;
        const long long* v = problem.values;
        if (entry.namesLump) {
            std::snprintf(text, capacity, entry.format, v[0], LumpName(v[0]), v[1], v[2], v[3]);
        } else {
            // All four values are passed whatever the format uses; printf functions ignore surplus
            // arguments.
            std::snprintf(text, capacity, entry.format, v[0], v[1], v[2], v[3]);
        }
        return;
    }
    // Reached by a reason without a row in the table, kNone among them.
    std::snprintf(text, capacity, "it is malformed");
}

// systemError is used only when notRegular is false, and the caller must save errno before another
// call can change it.
BspProblem OpenRefusal(bool notRegular, const char* path, int systemError) {
    BspProblem problem{notRegular ? BspRefusal::kNotRegular : BspRefusal::kCannotOpen, {0, 0, 0, 0}};
    problem.triedPath = AbsoluteFilePath(path);
    if (notRegular) {
        // With an error_code, is_directory reports a failed lookup as false instead of throwing. A
        // folder then gets EISDIR, and anything else that is not a regular file gets 0, so no
        // system text.
        std::error_code failure;
        problem.systemError =
            std::filesystem::is_directory(std::filesystem::path(problem.triedPath), failure) ? EISDIR : 0;
    } else {
        problem.systemError = systemError;
    }
    return problem;
}

std::string RefusalLine(const char* program, const char* path, const BspProblem& problem) {
    char reason[256];
    DescribeRefusal(problem, reason, sizeof reason);
    std::string line = std::string(program) + ": " + platform::PrintableName(path) + ": ";
    if (problem.foreignMagic) {
        char note[64];
        // The first byte is the highest, so the digits read in file order: a file starting with
        // bytes 50 4B 03 04 shows 0x504B0304.
        std::snprintf(note, sizeof note, "not an IBSP level (magic 0x%08X): ", static_cast<unsigned>(problem.magic));
        line += note;
    }
    line += reason;
    // Which file was tried and what the system said of it: a relative path can be taken against
    // more than one folder. A path given whole is not said twice.
    if (!problem.triedPath.empty() && problem.triedPath != path)
        line += ": " + platform::PrintableName(problem.triedPath);
    // Zero means there is no system error; strerror(0) would still return a text, and the line
    // would end in a misleading message.
    if (problem.systemError != 0) line += std::string(": ") + std::strerror(problem.systemError);
    return line;
}
