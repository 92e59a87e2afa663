// bsprender with --shaders (and --archives) on a one-quad level whose texture names a shader.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

// Colours here are 0xRRGGBB without alpha, the form SolidTga takes and Render returns after
// masking.
const uint32_t kRed = 0xFF0000;
const uint32_t kGreen = 0x00FF00;

bool WriteText(const std::string& path, const std::string& text) {
    return WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A .pk3 of the given members, deflated.
bool WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
    // ZIP_TRUNCATE drops whatever an existing archive at this path held, so the result contains
    // just the given members.
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) return false;
    for (const auto& [name, bytes] : members) {
        // The last argument 0 leaves the buffer owned by the caller. libzip reads it only when the
        // archive is closed, so `members` must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        if (source == nullptr || zip_file_add(zip, name.c_str(), source, 0) < 0) {
            // Discarding closes the archive without writing the members added so far.
            zip_discard(zip);
            return false;
        }
    }
    // The compression and the writing happen here, so a full disk or a bad path may show up only
    // as a failed close.
    return zip_close(zip) == 0;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

class ShaderLevel : public ::testing::Test {
protected:
    // Each test starts from a fresh data folder holding the level and empty script and texture
    // folders. The level says "Glow" while the scripts say "glow", so the tests also depend on
    // names matching without regard to case.
    void SetUp() override {
        char pattern[] = "/tmp/bsprender-shader-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ + "/maps");
        fs::create_directories(dir_ + "/scripts");
        fs::create_directories(dir_ + "/textures/test");
        ASSERT_TRUE(WriteBytes(dir_ + "/maps/quad.bsp", QuadLevelBytes("textures/test/Glow", 0x202020)));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The run's statistics line and the colour in the middle of its picture.
    ToolRun Render(const std::vector<std::string>& options, uint32_t* middle) {
        // The folder serves as both working folder and data folder, which lets the level be named
        // relative to it. A failed run or an unreadable picture sets the middle to 0, which none
        // of the colour checks in these tests accept.
        std::vector<std::string> args = options;
        args.insert(args.end(), {"maps/quad.bsp", "-o", dir_ + "/out.png"});
        ToolRun run = RunBspRender(args, dir_);
        Image image;
        *middle = run.exitCode == 0 && ReadPng(dir_ + "/out.png", image) ? image.At(400, 300) & 0xFFFFFF : 0;
        return run;
    }

    // The total is 1 because the quad level has a single texture record: a count of 1 looks for
    // "textures_failed=1/1", a count of 0 for "textures_failed=0/1".
    static bool Failed(const ToolRun& run, int count) {
        return run.out.find("textures_failed=" + std::to_string(count) + "/1") != std::string::npos;
    }

    std::string dir_;
};

TEST_F(ShaderLevel, ATextureWithoutAnImageFindsItsShadersImageAndIsDrawnFromItsStages) {
    ASSERT_TRUE(WriteText(dir_ + "/scripts/test.shader",
                          "// the glow\ntextures/test/glow\n{\n\tqer_editorimage textures/test/glow_editor\n"
                          "\t{\n\t\tmap $lightmap\n\t}\n}\n"));
    ASSERT_TRUE(WriteBytes(dir_ + "/textures/test/glow_editor.tga", SolidTga(8, 8, kGreen)));
    uint32_t middle = 0;
    ToolRun plain = Render({}, &middle);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // Without --shaders the script is not consulted, and no image file is called glow, so the one
    // texture fails while the run still succeeds.
    EXPECT_TRUE(Failed(plain, 1)) << plain.out;

    // The record's image is the shader's one image; the face is drawn as the game draws the shader:
    // its one stage is the lightmap, grey here.
    ToolRun shaded = Render({"--shaders"}, &middle);
    ASSERT_EQ(shaded.exitCode, 0) << shaded.err;
    EXPECT_TRUE(Failed(shaded, 0)) << shaded.out;
    EXPECT_EQ(shaded.err, "");
    // The lightmap's 0x20 times seven is 0xE0. The editor image is green, so grey shows that the
    // stage was drawn and not the image.
    EXPECT_EQ(middle, 0xE0E0E0u) << std::hex << middle;

    // An image of its own comes before the shader's for the record, and the script still draws it.
    ASSERT_TRUE(WriteBytes(dir_ + "/textures/test/glow.tga", SolidTga(8, 8, kRed)));
    Render({"--shaders"}, &middle);
    // The new image is pure red; an unchanged grey shows that it did not replace the script's
    // stage.
    EXPECT_EQ(middle, 0xE0E0E0u) << std::hex << middle;
}

TEST_F(ShaderLevel, TheFirstScriptInTheSearchWinsAndAFaultCostsOneLine) {
    // Both scripts define the same shader with different images, so the colour of the middle tells
    // which definition was used.
    ASSERT_TRUE(WriteText(dir_ + "/scripts/a.shader", "textures/test/glow { { map textures/test/red.tga } }\n"));
    ASSERT_TRUE(WriteText(dir_ + "/scripts/b.shader", "textures/test/glow { { map textures/test/green.tga } }\n"));
    ASSERT_TRUE(WriteText(dir_ + "/scripts/c.shader", "other\n{\n\t{\n\t\tmap x.tga\n"));
    ASSERT_TRUE(WriteBytes(dir_ + "/textures/test/red.tga", SolidTga(8, 8, kRed)));
    ASSERT_TRUE(WriteBytes(dir_ + "/textures/test/green.tga", SolidTga(8, 8, kGreen)));
    uint32_t middle = 0;
    ToolRun run = Render({"--shaders"}, &middle);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Red above half brightness means a.shader won; green from b.shader would leave this channel
    // low.
    EXPECT_GT((middle >> 16) & 0xFF, 0x80u) << std::hex << middle;
    // The exact comparison also requires that the second definition in b.shader is not reported.
    EXPECT_EQ(run.err,
              "bsprender: scripts/c.shader: line 5: shader other is not closed; the rest of the file is ignored\n");
}

TEST_F(ShaderLevel, ScriptsImagesAndTheLevelComeFromTheArchives) {
    // The loose scripts and the loose level have to go, or the runs below could succeed without
    // opening an archive.
    fs::remove_all(dir_ + "/scripts");
    fs::rename(dir_ + "/maps/quad.bsp", dir_ + "/quad.bsp");
    const std::string quad = dir_ + "/quad.bsp";
    // The level is read into memory before its file is deleted, and the archive is then built from
    // that copy.
    std::vector<uint8_t> level(fs::file_size(quad));
    FILE* file = std::fopen(quad.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fread(level.data(), 1, level.size(), file), level.size());
    std::fclose(file);
    fs::remove(quad);
    ASSERT_TRUE(WriteArchive(dir_ + "/pak0.pk3",
                             {{"maps/quad.bsp", level},
                              {"scripts/test.shader", Bytes("textures/test/glow { { map textures/test/red } }")},
                              {"textures/test/red.tga", SolidTga(8, 8, kRed)}}));
    // A later archive overrides the image; a loose file overrides both.
    ASSERT_TRUE(WriteArchive(dir_ + "/pak1.pk3", {{"Textures\\Test\\RED.TGA", SolidTga(8, 8, kGreen)}}));

    uint32_t middle = 0;
    ToolRun none = Render({"--shaders"}, &middle);
    // The level now exists only inside pak0.pk3, so a run without --archives has nothing to load.
    EXPECT_NE(none.exitCode, 0) << none.out;

    ToolRun archived = Render({"--archives"}, &middle);
    ASSERT_EQ(archived.exitCode, 0) << archived.err;
    // The archive supplies the level, but no image is named glow and the script is not used
    // without --shaders.
    EXPECT_TRUE(Failed(archived, 1)) << archived.out;

    ToolRun shaded = Render({"--archives", "--shaders"}, &middle);
    ASSERT_EQ(shaded.exitCode, 0) << shaded.err;
    EXPECT_TRUE(Failed(shaded, 0)) << shaded.out;
    // Green comes from pak1.pk3, whose member is spelled with backslashes and capitals. The lookup
    // therefore has to treat it as the same name as textures/test/red.tga, and the script's path
    // has no extension at all.
    EXPECT_GT((middle >> 8) & 0xFF, 0x80u) << std::hex << middle;

    ASSERT_TRUE(WriteBytes(dir_ + "/textures/test/red.tga", SolidTga(8, 8, kRed)));
    Render({"--archives", "--shaders"}, &middle);
    // The loose file is red again, so the middle turns from green to red without any change to the
    // archives.
    EXPECT_GT((middle >> 16) & 0xFF, 0x80u) << std::hex << middle;

    // Started elsewhere, with the data folder given: the level is a name inside that folder.
    ToolRun elsewhere = RunBspRender({"--archives", "--shaders", "--textures", dir_, "maps/quad.bsp"}, "/");
    ASSERT_EQ(elsewhere.exitCode, 0) << elsewhere.err;
    EXPECT_TRUE(Failed(elsewhere, 0)) << elsewhere.out;
}

}  // namespace
