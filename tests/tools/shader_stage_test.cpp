// bsprender --shaders on a one-quad level: the face drawn from its shader's stages, and the shaders
// the game gives up on drawn as its default shader with one line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

bool WriteText(const std::string& path, const std::string& text) {
    return WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// An uncompressed 32-bit TGA of one colour and alpha.
std::vector<uint8_t> SolidTga32(int width, int height, uint32_t argb) {
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = static_cast<uint8_t>(width);
    bytes[13] = static_cast<uint8_t>(width >> 8);
    bytes[14] = static_cast<uint8_t>(height);
    bytes[15] = static_cast<uint8_t>(height >> 8);
    bytes[16] = 32;
    bytes[17] = 8;
    for (int i = 0; i < width * height; ++i)
        for (int shift : {0, 8, 16, 24})
            bytes.push_back(static_cast<uint8_t>(argb >> shift));
    return bytes;
}

class ShaderStages : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bsprender-stages-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ + "/maps");
        fs::create_directories(dir_ + "/scripts");
        fs::create_directories(dir_ + "/textures/t");
        ASSERT_TRUE(WriteBytes(dir_ + "/maps/quad.bsp", QuadLevelBytes("textures/t/face", 0x202020)));
        ASSERT_TRUE(WriteBytes(dir_ + "/textures/t/red.tga", SolidTga(8, 8, 0xFF0000)));
        ASSERT_TRUE(WriteBytes(dir_ + "/textures/t/green.tga", SolidTga(8, 8, 0x00FF00)));
        ASSERT_TRUE(WriteBytes(dir_ + "/textures/t/white.tga", SolidTga(8, 8, 0xFFFFFF)));
        ASSERT_TRUE(WriteBytes(dir_ + "/textures/t/clear.tga", SolidTga32(8, 8, 0x00FFFFFF)));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The middle of the picture of the quad whose texture is the shader `body` (with the options).
    uint32_t Middle(const std::string& body, const std::vector<std::string>& options = {"--shaders"},
                    std::string* err = nullptr) {
        EXPECT_TRUE(WriteText(dir_ + "/scripts/t.shader", "textures/t/face\n" + body + "\n"));
        return RenderedMiddle(options, "maps/quad.bsp", dir_, err);
    }

    std::string dir_;
};

TEST_F(ShaderStages, StagesBlendAsTheirScriptsSay) {
    struct Case {
        const char* body;
        uint32_t middle;
    };
    const Case cases[] = {
        {"{ { map textures/t/green.tga } }", 0x00FF00},
        {"{ { map textures/t/green.tga }\n { map textures/t/red.tga\n blendFunc add } }", 0xFFFF00},
        // The lightmap's 0x20 brightened sevenfold, multiplied in by the second stage.
        {"{ { map textures/t/white.tga }\n { map $lightmap\n blendFunc filter } }", 0xE0E0E0},
        {"{ { map textures/t/red.tga }\n { map textures/t/green.tga\n blendFunc GL_ZERO GL_SRC_COLOR } }", 0x000000},
        {"{ { map textures/t/white.tga\n rgbGen const ( 0 0 1 ) } }", 0x0000FF},
        {"{ { map $whiteimage\n rgbGen const ( 1 0 0 ) }\n { map textures/t/green.tga\n blendFunc blend\n"
         " alphaGen const 0.5 } }",
         0x808000},
        // Alpha 0 is cut by GE128: the second stage's red never lands.
        {"{ { map textures/t/green.tga }\n { map textures/t/clear.tga\n alphaFunc GE128\n rgbGen const ( 1 0 0 ) } }",
         0x00FF00},
    };
    for (const Case& c : cases) {
        const uint32_t middle = Middle(c.body);
        for (int shift : {0, 8, 16}) {
            const int got = (middle >> shift) & 0xFF;
            const int want = (c.middle >> shift) & 0xFF;
            EXPECT_NEAR(got, want, 2) << c.body << std::hex << " got " << middle;
        }
    }
}

TEST_F(ShaderStages, TheShaderClockDrivesWavesAndAnimations) {
    // A square wave: bright the first half of each second, dark the second half.
    const std::string wave = "{ { map textures/t/white.tga\n rgbGen wave square 0.5 0.5 0 1 } }";
    EXPECT_EQ(Middle(wave, {"--shaders", "--time", "0.25"}), 0xFFFFFFu);
    EXPECT_EQ(Middle(wave, {"--shaders", "--time", "0.75"}), 0x000000u);
    const std::string frames = "{ { animMap 2 textures/t/red.tga textures/t/green.tga } }";
    EXPECT_EQ(Middle(frames, {"--shaders"}), 0xFF0000u);
    EXPECT_EQ(Middle(frames, {"--shaders", "--time=0.5"}), 0x00FF00u);
    EXPECT_EQ(Middle(frames, {"--shaders", "--time=1.25"}), 0xFF0000u);
}

TEST_F(ShaderStages, TheGamesLightShiftsLightmapsByTwo) {
    const std::string lightmap = "{ { map $lightmap } }";
    EXPECT_EQ(Middle(lightmap), 0xE0E0E0u);
    EXPECT_EQ(Middle(lightmap, {"--shaders", "--game-light"}), 0x808080u);
    // Without a script the face is its image times its lightmap, in either light.
    fs::remove(dir_ + "/scripts/t.shader");
    ASSERT_TRUE(WriteBytes(dir_ + "/textures/t/face.tga", SolidTga(8, 8, 0xFFFFFF)));
    std::vector<std::string> args = {"--game-light", "maps/quad.bsp", "-o", dir_ + "/out.png"};
    ToolRun run = RunBspRender(args, dir_);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Image image;
    ASSERT_TRUE(ReadPng(dir_ + "/out.png", image));
    EXPECT_EQ(image.At(400, 300) & 0xFFFFFF, 0x808080u);
}

// Where the game gives up on a shader: its default image (dark grey, white edges), and one line.
TEST_F(ShaderStages, AShaderTheGameGivesUpOnIsItsDefaultShaderWithOneLine) {
    std::string many = "{";
    for (int i = 0; i < 9; ++i)
        many += "\n { map textures/t/red.tga }";
    struct Case {
        std::string body;
        const char* reason;
    };
    const Case cases[] = {
        {"{ frob\n { map textures/t/red.tga } }", "unknown keyword 'frob'"},
        {many + "\n}", "more than 8 stages"},
        {"{ { map textures/t/none.tga } }", "image 'textures/t/none.tga' not found"},
        {"{ { map textures/t/red.tga\n tcMod scale 1 1\n tcMod scale 1 1\n tcMod scale 1 1\n tcMod scale 1 1\n"
         " tcMod scale 1 1 } }",
         "more than 4 tcMods in a stage"},
        // Naming itself as its image: no such file, as the game finds none.
        {"{ { map textures/t/face } }", "image 'textures/t/face' not found"},
    };
    for (const Case& c : cases) {
        std::string err;
        const uint32_t middle = Middle(c.body, {"--shaders"}, &err);
        EXPECT_EQ(middle, 0x202020u) << c.body;
        EXPECT_EQ(WithoutNoImagesLine(err), "bsprender: scripts/t.shader: shader textures/t/face: " +
                                                std::string(c.reason) + "; drawn as the game's default shader\n")
            << c.body;
    }
}

}  // namespace
