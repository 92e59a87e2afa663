// Helpers of the bsprender tests: running the built tool, a small level written from scratch,
// and reading PNG files back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// stderr without the line that says none of a level's images was found, which every level of the
// tests' own fixtures gives (they ship no images).
std::string WithoutNoImagesLine(const std::string& err);

struct ToolRun {
    int exitCode = -1;  // 128 + the signal when a signal ended it
    std::string out;
    std::string err;
    long peakKb = 0;  // the child's peak resident memory
    double seconds = 0.0;
};

// Limits the child runs under: a SIGALRM after `seconds`, and at most `addressSpaceMb` of address
// space (RLIMIT_AS). Zero for none.
struct ToolBounds {
    unsigned seconds = 0;
    long addressSpaceMb = 0;
};

// Runs bsprender from BSPVIEW_BINARY_DIR with the arguments, in the given working folder.
ToolRun RunBspRender(const std::vector<std::string>& args, const std::string& workingFolder,
                     const ToolBounds& bounds = {});

// A level of one two-sided quad at x = 0, y 40..80, z 50..70: in front of the opening pose, filling
// the middle of the picture. Its one texture is named textureName and its one lightmap is all of
// the colour lightmapRgb (0xRRGGBB, before the level brightens it).
std::vector<uint8_t> QuadLevelBytes(const std::string& textureName, uint32_t lightmapRgb);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// An uncompressed 24-bit TGA of one colour.
std::vector<uint8_t> SolidTga(int width, int height, uint32_t rgb);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;  // row-major, top row first

    uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

bool ReadPng(const std::string& path, Image& image);

// The middle pixel (0xRRGGBB) of bsprender's default-size picture of `level` with the options, run in
// `folder` (out.png there); 0xDEAD when the run failed, which it also reports. Its stderr in `err`.
uint32_t RenderedMiddle(const std::vector<std::string>& options, const std::string& level, const std::string& folder,
                        std::string* err = nullptr);

// Names of every entry in a folder.
std::vector<std::string> FolderEntries(const std::string& folder);
