// bsprender on a level whose lightmap lies beside it (the lump emptied, the face still naming
// lightmap 0): drawn unlit without --external-lightmaps, lit from maps/quad/lm_0000.tga with it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bsp/bsp_records.h"
#include "tests/tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

// (10, 20, 30) brightens to (70, 140, 210); the quad has no surface image, so it shows the lightmap.
const uint32_t kLightmap = 0x0A141E;
const uint32_t kLit = 0xFF468CD2;
const uint32_t kUnlit = 0xFFFFFFFF;

class ExternalLightmapsTool : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bsprender-lightmaps-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::vector<uint8_t> bytes = QuadLevelBytes("textures/none/here", kLightmap);
        BspHeader header;
        std::memcpy(&header, bytes.data(), sizeof header);
        header.lumps[kLumpLightmaps].length = 0;
        std::memcpy(bytes.data(), &header, sizeof header);
        fs::create_directories(folder_ + "/maps/quad");
        ASSERT_TRUE(WriteBytes(folder_ + "/maps/quad.bsp", bytes));
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The middle of the picture, or 0 when the run failed.
    uint32_t Middle(const std::vector<std::string>& options, ToolRun* run) {
        std::vector<std::string> args = {"maps/quad.bsp", "-o", "frame.png", "--size", "160x120"};
        args.insert(args.end(), options.begin(), options.end());
        *run = RunBspRender(args, folder_);
        Image image;
        if (run->exitCode != 0 || !ReadPng(folder_ + "/frame.png", image)) return 0;
        return image.At(80, 60);
    }

    std::string folder_;
};

TEST_F(ExternalLightmapsTool, WithoutTheOptionTheFaceIsDrawnWithoutALightmap) {
    ASSERT_TRUE(WriteBytes(folder_ + "/maps/quad/lm_0000.tga", SolidTga(8, 8, kLightmap)));
    ToolRun run;
    EXPECT_EQ(Middle({}, &run), kUnlit) << run.err;
    EXPECT_NE(run.out.find(" lightmaps=0\n"), std::string::npos) << run.out;
    EXPECT_EQ(WithoutNoImagesLine(run.err), "");
}

TEST_F(ExternalLightmapsTool, WithTheOptionTheFileBesideTheLevelLightsIt) {
    ASSERT_TRUE(WriteBytes(folder_ + "/maps/quad/lm_0000.tga", SolidTga(8, 8, kLightmap)));
    ToolRun run;
    // Found beside the level whatever the data folder is.
    fs::create_directories(folder_ + "/data");
    EXPECT_EQ(Middle({"--external-lightmaps", "--textures", "data"}, &run), kLit) << run.err;
    EXPECT_NE(run.out.find(" lightmaps=1\n"), std::string::npos) << run.out;
    EXPECT_EQ(WithoutNoImagesLine(run.err), "");
}

TEST_F(ExternalLightmapsTool, AMissingFileIsCountedOnceOnStderrAndTheLevelStillDraws) {
    ToolRun run;
    EXPECT_EQ(Middle({"--external-lightmaps"}, &run), kUnlit) << run.err;
    EXPECT_NE(run.out.find(" lightmaps=0\n"), std::string::npos) << run.out;
    EXPECT_EQ(WithoutNoImagesLine(run.err),
              "bsprender: maps/quad.bsp: 1 of 1 external lightmaps are missing or unreadable\n");
}

}  // namespace
