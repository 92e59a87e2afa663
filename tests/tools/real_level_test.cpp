// bsprender on a real OpenArena level, when the game data is installed.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <unordered_set>

#include "tests/support/real_levels.h"
#include "tests/tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

// The data folder the test_data fixture prepared.
class RealLevel : public ::testing::Test {
protected:
    // gtest runs this once before the first test of the suite. With no data folder data_ stays
    // null, and that null is what later makes SetUp skip.
    static void SetUpTestSuite() {
        const std::string folder = bsptest::RealDataDir();
        if (!folder.empty()) data_ = new std::string(folder);
    }

    static void TearDownTestSuite() {
        delete data_;
        data_ = nullptr;
    }

    void SetUp() override {
        // A skip here keeps the test body from running, so the bodies may dereference data_
        // unchecked. out_ is still empty at this point.
        if (data_ == nullptr) {
            GTEST_SKIP() << bsptest::kNoRealDataMessage;
        }
        char pattern[] = "/tmp/bsprender-real-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        out_ = pattern;
    }
    void TearDown() override {
        // TearDown also runs after a skip or a failed mkdtemp; out_ is then empty and there is no
        // folder to remove.
        if (!out_.empty()) {
            fs::remove_all(out_);
        }
    }

    static size_t DistinctColors(const Image& image) {
        std::unordered_set<uint32_t> colors(image.argb.begin(), image.argb.end());
        return colors.size();
    }

    // Reads an integer out of the statistics text: " faces=120" with the name "faces" gives 120.
    // The leading space keeps a name from matching the tail of a longer one, and an absent figure
    // gives -1.
    static long Figure(const std::string& line, const std::string& name) {
        std::smatch match;
        if (!std::regex_search(line, match, std::regex(" " + name + "=(-?[0-9]+)"))) {
            return -1;
        }
        return std::stol(match[1]);
    }

    static std::string* data_;
    std::string out_;
};

std::string* RealLevel::data_ = nullptr;

TEST_F(RealLevel, FramesFromInsideTheLevelShowItsTexturesAndLight) {
    struct Pose {
        const char* what;
        std::vector<std::string> args;
    };
    const Pose poses[] = {
        {"opening pose", {}},
        {"turned inside", {"--pos", "-300,-120,120", "--yaw", "135", "--pitch", "10"}},
    };
    for (const Pose& pose : poses) {
        std::vector<std::string> args = {"maps/oasago2.bsp", "-o", out_ + "/frame.png"};
        args.insert(args.end(), pose.args.begin(), pose.args.end());
        ToolRun run = RunBspRender(args, *data_);
        ASSERT_EQ(run.exitCode, 0) << pose.what << ": " << run.err;
        EXPECT_GT(Figure(run.out, "faces"), 100) << run.out;
        // One draw per face. The check before it has ruled out both figures being absent, which
        // would compare equal as -1.
        EXPECT_EQ(Figure(run.out, "faces"), Figure(run.out, "draws")) << run.out;
        // Fails both for a missing figure and for a reported cluster of -1.
        EXPECT_GE(Figure(run.out, "cluster"), 0) << run.out;
        EXPECT_GT(Figure(run.out, "visible_clusters"), 1) << run.out;
        std::smatch failed;
        ASSERT_TRUE(std::regex_search(run.out, failed, std::regex("textures_failed=([0-9]+)/([0-9]+)")));
        // Strictly less: at least one texture must have loaded, and 0/0 does not pass.
        EXPECT_LT(std::stol(failed[1]), std::stol(failed[2])) << run.out;

        Image image;
        ASSERT_TRUE(ReadPng(out_ + "/frame.png", image)) << pose.what;
        EXPECT_GT(DistinctColors(image), 2000u) << pose.what;
    }
}

TEST_F(RealLevel, WireframeOfARealLevelIsSparser) {
    ToolRun solidRun = RunBspRender({"maps/oasago2.bsp", "-o", out_ + "/solid.png"}, *data_);
    ToolRun wireRun = RunBspRender({"maps/oasago2.bsp", "-o", out_ + "/wire.png", "--wireframe"}, *data_);
    ASSERT_EQ(solidRun.exitCode, 0) << solidRun.err;
    ASSERT_EQ(wireRun.exitCode, 0) << wireRun.err;
    Image solid;
    Image wire;
    ASSERT_TRUE(ReadPng(out_ + "/solid.png", solid));
    ASSERT_TRUE(ReadPng(out_ + "/wire.png", wire));
    long clear = 0;
    for (uint32_t pixel : wire.argb) {
        // Compares the whole word, so only opaque pure blue counts; the bool adds 0 or 1.
        clear += pixel == 0xFF0000FFu;
    }
    // A tenth of the 800 x 600 frame, 48000 pixels, must still show the clear colour between the
    // lines.
    EXPECT_GT(clear, 800 * 600 / 10);
    EXPECT_NE(solid.argb, wire.argb);
}

}  // namespace
