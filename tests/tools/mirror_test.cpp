// bsprender --unmirrored on real levels: the frame is the default frame mirrored left to right.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/real_levels.h"
#include "tests/tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

// Rounding of the interpolated coordinates may move a colour by a step or two.
const int kChannelTolerance = 2;

int ChannelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        worst = d > worst ? d : worst;
    }
    return worst;
}

// How far the colours of a pixel's 3 x 3 neighbourhood lie from its own.
int NeighbourhoodRange(const Image& image, int x, int y) {
    int range = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height) continue;
            range = std::max(range, ChannelDistance(image.At(x, y), image.At(nx, ny)));
        }
    }
    return range;
}

struct MirrorComparison {
    int compared = 0;
    int edgePixels = 0;  // beyond the tolerance on an edge, where the rasterizer's rules decide
    int wrong = 0;       // beyond the tolerance and beyond what an edge explains
};

// Compares `flipped` with `image` mirrored, column x against column width - 1 - x - offset. Pixel
// centres decide the offset: at half-integer screen positions (OpenGL, offset 0) the mirror of column
// x is column width - 1 - x; at integer ones (Direct3D 9, offset -1) it is width - x.
MirrorComparison CompareMirrored(const Image& image, const Image& flipped, int offset) {
    MirrorComparison result;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int mx = image.width - 1 - x - offset;
            if (mx < 0 || mx >= image.width) continue;
            ++result.compared;
            const int distance = ChannelDistance(flipped.At(x, y), image.At(mx, y));
            if (distance <= kChannelTolerance) continue;
            // On an edge, a pixel whose centre falls on the other side of it takes a neighbour's
            // colour: it may differ by as much as its neighbourhood does, and no more.
            const bool edge =
                NeighbourhoodRange(image, mx, y) >= distance || NeighbourhoodRange(flipped, x, y) >= distance;
            ++(edge ? result.edgePixels : result.wrong);
        }
    }
    return result;
}

TEST(Unmirrored, TheFrameIsTheDefaultFrameMirroredLeftToRight) {
    const std::string data = bsptest::RealDataDir();
    if (data.empty()) GTEST_SKIP() << bsptest::kNoRealDataMessage;
    char pattern[] = "/tmp/bsprender-mirror-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string out = pattern;

    const std::vector<std::vector<std::string>> cases = {
        {"maps/oasago2.bsp"},
        {"maps/oa_thor.bsp"},
        {"maps/am_underworks2.bsp"},
        {"maps/oasago2.bsp", "--wireframe"},
        {"maps/pul1ctf.bsp", "--patches", "--pos", "0,154,203", "--yaw", "90"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string name;
        for (const std::string& arg : args)
            name += arg + " ";
        SCOPED_TRACE(name);
        Image frames[2];
        for (int unmirrored = 0; unmirrored < 2; ++unmirrored) {
            std::vector<std::string> run = args;
            run.insert(run.end(), {"-o", out + "/frame.png"});
            if (unmirrored == 1) run.push_back("--unmirrored");
            const ToolRun result = RunBspRender(run, data);
            ASSERT_EQ(result.exitCode, 0) << result.err;
            ASSERT_TRUE(ReadPng(out + "/frame.png", frames[unmirrored]));
        }
        const Image& normal = frames[0];
        const Image& flipped = frames[1];
        ASSERT_EQ(flipped.width, normal.width);
        ASSERT_EQ(flipped.height, normal.height);
        // The option changes the picture...
        int changed = 0;
        for (size_t i = 0; i < normal.argb.size(); ++i)
            changed += ChannelDistance(normal.argb[i], flipped.argb[i]) > kChannelTolerance;
        EXPECT_GT(changed, static_cast<int>(normal.argb.size() / 5));
        // ...into its mirror image, at whichever alignment the device's pixel centres give.
        MirrorComparison best = CompareMirrored(normal, flipped, 0);
        const MirrorComparison shifted = CompareMirrored(normal, flipped, -1);
        if (shifted.wrong + shifted.edgePixels < best.wrong + best.edgePixels) best = shifted;
        EXPECT_EQ(best.wrong, 0);
        EXPECT_LT(best.edgePixels, best.compared / 1000) << "of " << best.compared;
    }
    fs::remove_all(out);
}

// The overlay is not mirrored: its cyan text lies on the same pixels both ways.
TEST(Unmirrored, TheOverlayStaysWhereItIsAndReadsNormally) {
    const std::string data = bsptest::RealDataDir();
    if (data.empty()) GTEST_SKIP() << bsptest::kNoRealDataMessage;
    char pattern[] = "/tmp/bsprender-mirror-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string out = pattern;
    Image frames[2];
    for (int unmirrored = 0; unmirrored < 2; ++unmirrored) {
        std::vector<std::string> run = {"maps/oasago2.bsp", "--overlay", "-o", out + "/frame.png"};
        if (unmirrored == 1) run.push_back("--unmirrored");
        const ToolRun result = RunBspRender(run, data);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        ASSERT_TRUE(ReadPng(out + "/frame.png", frames[unmirrored]));
    }
    fs::remove_all(out);
    int text = 0;
    int moved = 0;
    for (int y = 0; y < 112; ++y) {
        for (int x = 0; x < frames[0].width; ++x) {
            const bool cyan[2] = {ChannelDistance(frames[0].At(x, y), 0xFF00FFFFu) <= 8,
                                  ChannelDistance(frames[1].At(x, y), 0xFF00FFFFu) <= 8};
            text += cyan[0];
            moved += cyan[0] != cyan[1];
        }
    }
    EXPECT_GT(text, 1000);
    EXPECT_LT(moved, text / 50);
}

}  // namespace
