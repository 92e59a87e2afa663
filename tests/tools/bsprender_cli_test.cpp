// bsprender as a user runs it: the built executable, its exit code, its two output streams and
// the file it leaves (or doesn't).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bsp/bsp_records.h"
#include "tests/tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

// Pixels are 0xAARRGGBB, so this is opaque blue. A pixel that still has it was not drawn on.
const uint32_t kClearBlue = 0xFF0000FF;
// A dim lightmap, which the level brightens seven times: the quad shows 0x1C380E.
const uint32_t kLightmap = 0x040802;
// Channel by channel: 0x04 * 7 = 0x1C, 0x08 * 7 = 0x38 and 0x02 * 7 = 0x0E.
const uint32_t kLitQuad = 0x1C380E;
// A lightmap that brightens to almost white, to show a texture as it is.
const uint32_t kBrightLightmap = 0x242424;
// The name as the level stores it, without an extension; the tests add ".tga" when they write the
// image.
const char kTextureName[] = "textures/bsprender/plate";

// Gives each test a new folder with a level of one quad in it and runs the tool there, so relative
// names on the command line mean files in that folder. The quad's texture is not written, so a
// test that wants it found has to add the image itself.
class BspRenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bsprender-cli-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        level_ = folder_ + "/quad.bsp";
        ASSERT_TRUE(WriteBytes(level_, QuadLevelBytes(kTextureName, kLightmap)));
    }
    void TearDown() override { fs::remove_all(folder_); }

    ToolRun Run(std::vector<std::string> args) { return RunBspRender(args, folder_); }

    // Adds up comparisons, each of which counts as 0 or 1. With the clear colour it gives the
    // number of pixels that something was drawn on.
    static long PixelsNot(const Image& image, uint32_t color) {
        long count = 0;
        for (uint32_t pixel : image.argb) {
            count += pixel != color;
        }
        return count;
    }

    // A failed run says why on stderr, prints no statistics and leaves the folder as it was.
    void ExpectCleanFailure(const ToolRun& run, const std::vector<std::string>& entriesBefore,
                            const std::string& what) {
        EXPECT_NE(run.exitCode, 0) << what;
        EXPECT_NE(run.err.find("bsprender: "), std::string::npos) << what << ": " << run.err;
        EXPECT_EQ(run.out, "") << what;
        // Compared as sets because a folder lists its entries in no fixed order. Names are
        // compared, not contents.
        std::vector<std::string> after = FolderEntries(folder_);
        EXPECT_EQ(std::set<std::string>(after.begin(), after.end()),
                  std::set<std::string>(entriesBefore.begin(), entriesBefore.end()))
            << what;
    }

    std::string folder_;
    std::string level_;
};

TEST_F(BspRenderTool, DrawsTheLevelAndReportsItsFigures) {
    ToolRun run = Run({level_, "-o", "frame.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::smatch match;
    std::regex line(
        "load_ms=[0-9]+\\.[0-9] frame_ms=[0-9]+\\.[0-9]{2} faces=1 draws=1 bindings=4 leaf=0 cluster=0 "
        "visible_clusters=1 textures_failed=1/1 lightmaps=1\n");
    // regex_match has to cover the whole output, so this also shows that the figures are the one
    // line printed. The times are matched by their form alone, as they change from run to run.
    EXPECT_TRUE(std::regex_match(run.out, match, line)) << run.out;

    Image image;
    ASSERT_TRUE(ReadPng(folder_ + "/frame.png", image));
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 600);
    // No texture could be found, so the quad shows its white vertex colour times its lightmap.
    uint32_t middle = image.At(400, 300);
    // Takes blue, green and red in turn from the low bits up. Each may be off by one, which leaves
    // room for rounding in the lighting.
    for (int shift : {0, 8, 16}) {
        EXPECT_NEAR(static_cast<int>(middle >> shift & 0xFF), static_cast<int>(kLitQuad >> shift & 0xFF), 1)
            << std::hex << middle;
    }
    // Two opposite corners are still clear, so the quad lies within the picture and does not fill
    // it.
    EXPECT_EQ(image.At(2, 2), kClearBlue);
    EXPECT_EQ(image.At(797, 597), kClearBlue);
    EXPECT_EQ(FolderEntries(folder_).size(), 2u);  // the level and the image, no temporary
}

TEST_F(BspRenderTool, WireframeDrawsOnlyTheEdges) {
    ASSERT_EQ(Run({level_, "-o", "solid.png", "--size", "320x240"}).exitCode, 0);
    ToolRun run = Run({level_, "-o", "wire.png", "--size", "320x240", "--wireframe"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Image solid;
    Image wire;
    ASSERT_TRUE(ReadPng(folder_ + "/solid.png", solid));
    ASSERT_TRUE(ReadPng(folder_ + "/wire.png", wire));
    ASSERT_EQ(wire.width, 320);
    ASSERT_EQ(wire.height, 240);
    long solidCovered = PixelsNot(solid, kClearBlue);
    long wireCovered = PixelsNot(wire, kClearBlue);
    // A fifth of the picture is 320 * 240 / 5 = 15360 pixels. The solid quad has to cover more
    // than that, so that the comparison with the thin lines below means something.
    EXPECT_GT(solidCovered, 320 * 240 / 5);
    EXPECT_GT(wireCovered, 100);
    EXPECT_LT(wireCovered, solidCovered / 5);
    // Inside the quad, off its diagonal, the wireframe leaves the clear colour.
    EXPECT_EQ(wire.At(160 - 40, 120 + 2), kClearBlue);
    // The same pixel is covered in the solid picture, so it is clear in the other because of the
    // wireframe and not because it lies outside the quad.
    EXPECT_NE(solid.At(160 - 40, 120 + 2), kClearBlue);
}

TEST_F(BspRenderTool, PoseOptionsMoveAndTurnTheCamera) {
    // Turned half round about up, the quad is behind the camera; moved far off, it is out of sight.
    // The face is still drawn: visibility knows nothing of the view direction.
    const std::vector<std::vector<std::string>> away = {
        {"--yaw", "180"},
        {"--pitch=90"},
        {"--pos", "50,60,400"},
    };
    // The poses also cover both ways to give a value: as the next argument and joined with an
    // equals sign.
    for (const auto& pose : away) {
        std::vector<std::string> args = {level_, "-o", "away.png", "--size", "160x120"};
        args.insert(args.end(), pose.begin(), pose.end());
        ToolRun run = Run(args);
        ASSERT_EQ(run.exitCode, 0) << pose[0] << ": " << run.err;
        // One face was still submitted, so the empty picture comes from the camera's pose and not
        // from a face left out by visibility.
        EXPECT_NE(run.out.find(" faces=1 "), std::string::npos) << run.out;
        Image image;
        ASSERT_TRUE(ReadPng(folder_ + "/away.png", image));
        EXPECT_EQ(PixelsNot(image, kClearBlue), 0) << pose[0];
    }
    // A roll of 90 degrees stands the wide quad on its end: taller on screen than wide.
    ToolRun run = Run({level_, "-o", "rolled.png", "--size", "160x160", "--roll", "90"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Image rolled;
    ASSERT_TRUE(ReadPng(folder_ + "/rolled.png", rolled));
    int wide = 0;
    int tall = 0;
    // Measures the quad along the middle row and the middle column. The picture is square, so a
    // pixel stands for the same length both ways.
    for (int i = 0; i < 160; ++i) {
        wide += rolled.At(i, 80) != kClearBlue;
        tall += rolled.At(80, i) != kClearBlue;
    }
    // Asks for half as much again: a quad 40 pixels wide has to be more than 60 tall.
    EXPECT_GT(tall, wide * 3 / 2);
}

TEST_F(BspRenderTool, OverlayAddsTheTextLinesOnly) {
    ASSERT_EQ(Run({level_, "-o", "plain.png"}).exitCode, 0);
    ToolRun run = Run({level_, "-o", "overlay.png", "--overlay"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Image plain;
    Image overlay;
    ASSERT_TRUE(ReadPng(folder_ + "/plain.png", plain));
    ASSERT_TRUE(ReadPng(folder_ + "/overlay.png", overlay));
    long textPixels = 0;
    long changedBelow = 0;
    // A changed pixel in rows 0 to 114 counts as text, and one from row 115 down counts as a
    // change to the scene. The scene has to stay the same to the pixel.
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            bool changed = plain.At(x, y) != overlay.At(x, y);
            (y < 115 ? textPixels : changedBelow) += changed;
        }
    }
    EXPECT_GT(textPixels, 500);
    EXPECT_EQ(changedBelow, 0);
}

TEST_F(BspRenderTool, TexturesFolderIsWhereImagesAreFound) {
    // Writes the level again with the bright lightmap: 0x24 * 7 = 0xFC, so a texture shows at
    // about 99 percent of its own colour.
    ASSERT_TRUE(WriteBytes(level_, QuadLevelBytes(kTextureName, kBrightLightmap)));
    fs::create_directories(folder_ + "/data/textures/bsprender");
    ASSERT_TRUE(WriteBytes(folder_ + "/data/" + kTextureName + ".tga", SolidTga(8, 8, 0x20E020)));
    // The level's path is relative to where the tool started, not to the textures folder.
    ToolRun run = Run({"quad.bsp", "-o", "textured.png", "--textures", "data", "--size", "160x120"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(" textures_failed=0/1"), std::string::npos) << run.out;
    Image image;
    ASSERT_TRUE(ReadPng(folder_ + "/textured.png", image));
    uint32_t middle = image.At(80, 60);
    // The green texture times an almost white lightmap.
    EXPECT_GT(middle >> 8 & 0xFF, 0xC0u) << std::hex << middle;
    // The texture's red is 0x20 and stays near that. Without the texture the white quad would show
    // red at about 0xFC, so this check, more than the green one, tells that the image was used.
    EXPECT_LT(middle >> 16 & 0xFF, 0x60u) << std::hex << middle;
}

TEST_F(BspRenderTool, LevelDataIsTheFolderAboveTheLevelsMaps) {
    fs::create_directories(folder_ + "/game/maps");
    fs::create_directories(folder_ + "/game/textures/bsprender");
    ASSERT_TRUE(WriteBytes(folder_ + "/game/maps/quad.bsp", QuadLevelBytes(kTextureName, kBrightLightmap)));
    ASSERT_TRUE(WriteBytes(folder_ + "/game/" + kTextureName + ".tga", SolidTga(8, 8, 0x20E020)));

    // Runs from the folder above game, and without an option images are looked for there. The
    // image is in game/textures, so it is not found, yet the run succeeds: textures that fail are
    // counted, not treated as an error.
    ToolRun plain = Run({"game/maps/quad.bsp", "--size", "64x48"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find(" textures_failed=1/1"), std::string::npos) << plain.out;
    // Not one image found: one line says where they were looked for and how to name the folder.
    EXPECT_NE(plain.err.find("bsprender: game/maps/quad.bsp: none of its images was found under " + folder_),
              std::string::npos)
        << plain.err;
    EXPECT_NE(plain.err.find("--textures DIR"), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find("--level-data"), std::string::npos) << plain.err;

    // For game/maps/quad.bsp the data folder is game, one above maps, and the texture's name is
    // then looked up from there.
    ToolRun levelData = Run({"game/maps/quad.bsp", "--level-data", "--size", "64x48"});
    ASSERT_EQ(levelData.exitCode, 0) << levelData.err;
    EXPECT_NE(levelData.out.find(" textures_failed=0/1"), std::string::npos) << levelData.out;
    // The hint about where images were looked for is gone once one is found.
    EXPECT_EQ(levelData.err, "");

    // A level outside any maps/ folder: its own folder holds the data.
    fs::rename(folder_ + "/game/maps/quad.bsp", folder_ + "/game/quad.bsp");
    levelData = Run({"game/quad.bsp", "--level-data", "--size", "64x48"});
    ASSERT_EQ(levelData.exitCode, 0) << levelData.err;
    EXPECT_NE(levelData.out.find(" textures_failed=0/1"), std::string::npos) << levelData.out;
}

// The level's bytes with an entity lump appended at the end of the file.
std::vector<uint8_t> WithEntities(std::vector<uint8_t> bytes, const std::string& text) {
    // The text will start where the file now ends, so its offset has to be taken before the insert
    // below makes the file longer.
    int32_t extent[2] = {static_cast<int32_t>(bytes.size()), static_cast<int32_t>(text.size())};
    // The header is 8 bytes, followed by an offset and a length of 4 bytes each for every lump.
    // The entities are lump 0, so their pair starts at byte 8. The pair that was there is
    // overwritten.
    std::memcpy(bytes.data() + 8, extent, sizeof extent);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Builds a worldspawn entity and then one deathmatch spawn. Origin and angle go in as text, the
// way an entity lump holds them.
std::string SpawnAt(const char* origin, const char* angle) {
    return std::string("{\"classname\" \"worldspawn\"}\n{\"classname\" \"info_player_deathmatch\" \"origin\" \"") +
           origin + "\" \"angle\" \"" + angle + "\"}\n";
}

// Angles are degrees about the up axis, with 0 along +X and 90 along +Y. --yaw is added to the
// spawn's angle: 90 + 90 looks along -X towards the quad, and 90 - 90 looks along +X away from it.
// --pos replaces the position and keeps the look.
TEST_F(BspRenderTool, SpawnPosesTheCameraAndPosAndTurnsStartFromIt) {
    struct Case {
        const char* what;
        std::string entities;
        std::vector<std::string> extra;
        bool quadInMiddle;
    };
    // The quad stands at x = 0 around (0, 60, 60); a spawn 26 units below eye height.
    const Case cases[] = {
        {"behind the quad looking along +X", SpawnAt("-50 60 34", "0"), {}, true},
        {"in front looking along -X", SpawnAt("50 60 34", "180"), {}, true},
        {"in front looking along +Y", SpawnAt("50 60 34", "90"), {}, false},
        {"turned from +Y to -X", SpawnAt("50 60 34", "90"), {"--yaw", "90"}, true},
        {"turned from +Y to +X", SpawnAt("50 60 34", "90"), {"--yaw", "-90"}, false},
        {"the spawn's look from another position", SpawnAt("-50 60 34", "0"), {"--pos", "50,60,60"}, false},
        {"the spawn's look, moved behind the quad", SpawnAt("500 60 34", "180"), {"--pos", "50,60,60"}, true},
    };
    // A spawn at height 34 puts the eye at 34 + 26 = 60, level with the quad's middle, so a camera
    // that faces the quad has it in the centre pixel. A position from --pos is the eye itself,
    // which is why those cases give 60 and not 34.
    for (const Case& c : cases) {
        ASSERT_TRUE(
            WriteBytes(folder_ + "/spawn.bsp", WithEntities(QuadLevelBytes(kTextureName, kLightmap), c.entities)));
        std::vector<std::string> args = {"spawn.bsp", "--spawn", "-o", "spawn.png", "--size", "80x60"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ToolRun run = Run(args);
        ASSERT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
        // No complaint about a spawn point, so the pose really came from the entities and not from
        // the fallback.
        EXPECT_EQ(run.err.find("spawn point"), std::string::npos) << c.what << ": " << run.err;
        Image image;
        ASSERT_TRUE(ReadPng(folder_ + "/spawn.png", image));
        // (40, 30) is the centre of the 80 x 60 picture. Comparing the two truth values checks the
        // cases that expect the quad and those that do not in one line.
        EXPECT_EQ(image.At(40, 30) != kClearBlue, c.quadInMiddle) << c.what << std::hex << " " << image.At(40, 30);
    }
}

TEST_F(BspRenderTool, SpawnWithoutASpawnPointKeepsTheOpeningPose) {
    ToolRun opening = Run({level_, "-o", "opening.png", "--size", "80x60"});
    ASSERT_EQ(opening.exitCode, 0) << opening.err;
    // Three ways to have no spawn: an empty lump, a world entity alone, and a text cut short. The
    // first entity takes 27 of the 60 characters kept, so the cut falls inside the second one's
    // class name and leaves its quote and brace open.
    for (const std::string& entities :
         {std::string(), std::string("{\"classname\" \"worldspawn\"}"), SpawnAt("-50 60 34", "0").substr(0, 60)}) {
        ASSERT_TRUE(
            WriteBytes(folder_ + "/spawn.bsp", WithEntities(QuadLevelBytes(kTextureName, kLightmap), entities)));
        ToolRun run = Run({"spawn.bsp", "--spawn", "-o", "spawn.png", "--size", "80x60"});
        // A level without a spawn is no error: the run succeeds and says on stderr which pose it
        // used.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("bsprender: spawn.bsp: no spawn point"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("opening pose"), std::string::npos) << run.err;
        Image a;
        Image b;
        ASSERT_TRUE(ReadPng(folder_ + "/opening.png", a));
        ASSERT_TRUE(ReadPng(folder_ + "/spawn.png", b));
        // The whole picture has to match the one drawn without --spawn, so the camera has not
        // moved at all.
        EXPECT_EQ(a.argb, b.argb) << entities;
    }
}

TEST_F(BspRenderTool, MedianFrameTimeOverManyFrames) {
    ToolRun run = Run({level_, "--frames", "5", "--size", "64x64"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.out, match, std::regex("frame_ms=([0-9.]+) ")));
    // The time depends on the machine, so the test asks only that it was measured.
    EXPECT_GT(std::stod(match[1]), 0.0);
}

TEST_F(BspRenderTool, FailuresLeaveNoFileAndSayWhy) {
    fs::create_directory(folder_ + "/taken");
    WriteBytes(folder_ + "/junk.bsp", {'n', 'o', 't', ' ', 'a', ' ', 'l', 'e', 'v', 'e', 'l'});
    std::vector<uint8_t> truncated = QuadLevelBytes(kTextureName, kLightmap);
    // The header still describes the full level, but half of its bytes are gone.
    truncated.resize(truncated.size() / 2);
    WriteBytes(folder_ + "/truncated.bsp", truncated);
    std::vector<uint8_t> badIndex = QuadLevelBytes(kTextureName, kLightmap);
    // The faces lump's offset pointing far beyond the file.
    const size_t facesOffset = 8 + 8 * kLumpFaces;
    // The four bytes read as little-endian 0x7FFFFFFF, the largest signed 32-bit value. Adding a
    // length to it no longer fits in 32 bits, so this also tries a bounds check that adds the two.
    // The place follows from the 8-byte header and 8 bytes for each lump before the faces.
    badIndex[facesOffset] = 0xFF;
    badIndex[facesOffset + 1] = 0xFF;
    badIndex[facesOffset + 2] = 0xFF;
    badIndex[facesOffset + 3] = 0x7F;
    WriteBytes(folder_ + "/badoffset.bsp", badIndex);
    // Listed after the last input is written, so whatever a run adds to the folder shows as a
    // difference.
    std::vector<std::string> before = FolderEntries(folder_);

    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"missing level", {"nowhere.bsp", "-o", "out.png"}},
        {"not a level", {"junk.bsp", "-o", "out.png"}},
        {"truncated level", {"truncated.bsp", "-o", "out.png"}},
        {"lump beyond the file", {"badoffset.bsp", "-o", "out.png"}},
        {"level is a folder", {"taken", "-o", "out.png"}},
        {"short pose", {level_, "-o", "out.png", "--pos", "1,2"}},
        {"pose not a number", {level_, "-o", "out.png", "--pos", "1,2,z"}},
        {"yaw not a number", {level_, "-o", "out.png", "--yaw", "left"}},
        {"zero size", {level_, "-o", "out.png", "--size", "0x10"}},
        {"size without height", {level_, "-o", "out.png", "--size", "800"}},
        {"unknown option", {level_, "-o", "out.png", "--fast"}},
        {"no level", {"-o", "out.png"}},
        {"missing output folder", {level_, "-o", "missing/out.png"}},
        {"output folder is a file", {level_, "-o", "quad.bsp/out.png"}},
        {"output is a folder", {level_, "-o", "taken"}},
        {"missing textures folder", {level_, "-o", "out.png", "--textures", "nowhere"}},
    };
    for (const Case& c : cases) {
        // Many cases pass a good level with one bad argument, so the failure has to come from that
        // argument. They share one listing, so a file left by an early case would fail the later
        // ones too.
        ExpectCleanFailure(Run(c.args), before, c.what);
    }
    // One case names this folder as its output, so a temporary could have been left inside it.
    EXPECT_TRUE(fs::is_empty(folder_ + "/taken"));
}

TEST_F(BspRenderTool, UsageErrorsAndLoadErrorsHaveDistinctCodes) {
    // A caller can tell the two apart: 2 means the command line was wrong, 1 that the level could
    // not be loaded.
    EXPECT_EQ(Run({level_, "--size", "big"}).exitCode, 2);
    EXPECT_EQ(Run({"nowhere.bsp"}).exitCode, 1);
    ToolRun help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Help that was asked for is a success and goes to stdout, unlike the messages of a failed
    // run.
    EXPECT_NE(help.out.find("usage: bsprender"), std::string::npos);
}

}  // namespace
