// The level's fog volumes, read under --shaders from the fog lump (12) with the brushes (8), brush
// sides (9) and planes (2) it points into. Everything is checked here: a fog whose brush, sides or
// planes leave their lumps is kept as unusable with one line, and the faces that name it are unfogged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bsp/bsp_records.h"

struct BspFog {
    char shader[64];
    int32_t brush;
    int32_t visibleSide;  // of the brush's sides; -1 for none
};

struct BspBrush {
    int32_t firstSide;
    int32_t sideCount;
    int32_t texture;
};

struct BspBrushSide {
    int32_t plane;
    int32_t texture;
};

static_assert(sizeof(BspFog) == 72, "file layout");
static_assert(sizeof(BspBrush) == 12, "file layout");
static_assert(sizeof(BspBrushSide) == 8, "file layout");

struct FogVolume {
    std::string shader;  // the fog's shader name, up to its first NUL
    bool usable = false;
    // The box from the brush's first six sides, which the compiler writes axial: -x, +x, -y, +y, -z, +z.
    float mins[3] = {0, 0, 0};
    float maxs[3] = {0, 0, 0};
    // The visible side's plane turned inwards: surface . p - surface[3] > 0 inside the fog
    // (the game's -normal and -distance).
    bool hasSurface = false;
    float surface[4] = {0, 0, 0, 0};
};

struct FogLumps {
    std::vector<FogVolume> fogs;     // one per record of the fog lump, usable or not
    std::vector<std::string> lines;  // one per fault found, for the caller to print
};

// Reads `bytes` at `offset` of the level file; false when it cannot.
using LevelBytesReader = std::function<bool(int64_t offset, void* data, size_t bytes)>;

// The game takes at most this many fogs; records past it are left out with one line.
const int kMaxFogs = 256;

// From the lump directory of a file of `fileSize` bytes. A lump outside the file, or a length that
// is not whole records, gives one line; a bad fog lump gives no fogs.
FogLumps ReadFogLumps(const BspHeader& header, int64_t fileSize, const LevelBytesReader& read);

// The same from a level held in memory (header included).
FogLumps ReadFogLumps(const uint8_t* file, size_t size);

enum class FaceFog { kNone, kFogged, kPastLump, kUnusable };

// The fog a face's fog number (BspFace::effect) gives it: -1 none; a number past the lump or naming
// an unusable fog leaves the face unfogged. `fog` receives the index when kFogged.
FaceFog FogOfFace(int32_t effect, const FogLumps& lumps, int* fog);

// The line for a face whose fog number cannot be used.
std::string FaceFogLine(int32_t face, int32_t effect, FaceFog result, const FogLumps& lumps);
