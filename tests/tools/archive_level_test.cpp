// bsprender on the game's data as it is installed: a folder that holds only the .pk3 files.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "tests/support/real_levels.h"
#include "tests/tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

const char kPaks[] = "/usr/share/games/openarena/baseoa";
const char* const kArchives[] = {"pak4-textures.pk3", "pak6-patch088.pk3"};

// A file that can't be opened reads as an empty string.
std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Takes the digits between the equals sign and the slash, so "textures_failed=3/40" gives 3. A
// line without that field gives -1.
long TexturesFailed(const std::string& line) {
    std::smatch match;
    if (!std::regex_search(line, match, std::regex("textures_failed=([0-9]+)/"))) return -1;
    return std::stol(match[1]);
}

// Gives each test two views of the same game data: the unpacked folder and a fresh directory
// holding just links to the archives. Tests skip when either source is absent.
class ArchivedLevel : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* archive : kArchives) {
            // The skip returns from SetUp and the test body doesn't run, but TearDown still does,
            // with packed_ empty.
            if (!fs::exists(std::string(kPaks) + "/" + archive)) GTEST_SKIP() << "OpenArena data is not installed";
        }
        unpacked_ = bsptest::RealDataDir();
        if (unpacked_.empty()) GTEST_SKIP() << bsptest::kNoRealDataMessage;

        char pattern[] = "/tmp/bsprender-pk3-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        packed_ = pattern;
        for (const char* archive : kArchives) {
            // Links avoid copying the archives, and remove_all later deletes the links, not their
            // targets.
            fs::create_symlink(std::string(kPaks) + "/" + archive, packed_ + "/" + archive);
        }
    }
    void TearDown() override {
        if (!packed_.empty()) fs::remove_all(packed_);
    }

    std::string unpacked_;
    std::string packed_;  // only the archives; also where the pictures go
};

TEST_F(ArchivedLevel, TheLevelFromTheArchivesIsThePictureOfTheUnpackedLevel) {
    for (const char* level : {"maps/oasago2.bsp", "maps/aggressor.bsp"}) {
        ToolRun loose = RunBspRender({level, "-o", packed_ + "/loose.png"}, unpacked_);
        ToolRun packed = RunBspRender({"--archives", level, "-o", packed_ + "/packed.png"}, packed_);
        // Both runs must succeed before their pictures are compared, or the later checks would say
        // little about the cause.
        ASSERT_EQ(loose.exitCode, 0) << loose.err;
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
        EXPECT_EQ(packed.err, "") << level;
        EXPECT_EQ(TexturesFailed(packed.out), TexturesFailed(loose.out)) << packed.out << loose.out;
        const std::string picture = ReadWhole(packed_ + "/packed.png");
        // Two unreadable pictures would both be empty and compare equal; the size floor rules that
        // out.
        EXPECT_GT(picture.size(), 10000u) << level;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the binary contents of both
        // files.
        EXPECT_TRUE(picture == ReadWhole(packed_ + "/loose.png")) << level << ": the pictures differ";

        ToolRun shaded = RunBspRender({"--archives", "--shaders", level}, packed_);
        ASSERT_EQ(shaded.exitCode, 0) << shaded.err;
        // The comparison is strict, so each level listed must have at least one texture that fails
        // without --shaders and loads with it.
        EXPECT_LT(TexturesFailed(shaded.out), TexturesFailed(packed.out)) << shaded.out << packed.out;
    }
}

TEST_F(ArchivedLevel, TheSpawnPointOfALevelInTheArchivesIsItsOwn) {
    ToolRun loose = RunBspRender({"--spawn", "maps/oasago2.bsp", "-o", packed_ + "/loose.png"}, unpacked_);
    ToolRun packed =
        RunBspRender({"--archives", "--spawn", "maps/oasago2.bsp", "-o", packed_ + "/packed.png"}, packed_);
    // A third picture without --spawn serves as the control: if the option were ignored in both
    // runs, their pictures would still match, but they would also equal this one.
    ToolRun opening = RunBspRender({"maps/oasago2.bsp", "-o", packed_ + "/opening.png"}, unpacked_);
    ASSERT_EQ(loose.exitCode, 0) << loose.err;
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    const std::string picture = ReadWhole(packed_ + "/packed.png");
    EXPECT_TRUE(picture == ReadWhole(packed_ + "/loose.png")) << "the pictures differ";
    EXPECT_FALSE(picture == ReadWhole(packed_ + "/opening.png")) << "still at the opening pose";
}

TEST_F(ArchivedLevel, WithoutTheOptionTheArchivesAreNotRead) {
    // The directory has no maps folder, only archive links, so the level can't be found as a loose
    // file and the error must name it.
    ToolRun run = RunBspRender({"maps/oasago2.bsp"}, packed_);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("maps/oasago2.bsp"), std::string::npos) << run.err;

    // Here the archives are searched, yet the name is in none of them.
    ToolRun missing = RunBspRender({"--archives", "maps/no-such-level.bsp"}, packed_);
    EXPECT_NE(missing.exitCode, 0);
    // The loose file tried is named, in the data folder the archives were searched in.
    EXPECT_EQ(missing.err,
              "bsprender: maps/no-such-level.bsp: it can't be opened: " + std::filesystem::canonical(packed_).string() +
                  "/maps/no-such-level.bsp: No such file or directory\n");
}

// An unreadable archive must not stop the level from loading, and must be reported exactly once.
TEST_F(ArchivedLevel, ABrokenArchiveBesideTheGoodOnesCostsOneLine) {
    {
        // The inner scope closes the stream, so the bytes are written out before the tool starts.
        std::ofstream broken(packed_ + "/zzz-broken.pk3", std::ios::binary);
        // The text opens with the four-byte signature of a zip entry, but no valid archive
        // follows. The space after \x04 also ends the hex escape.
        broken << "PK\x03\x04 not really";
    }
    ToolRun run = RunBspRender({"--archives", "maps/aggressor.bsp"}, packed_);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // regex_match has to cover the whole error text, and [^\n]+ can't cross a line end, so a
    // second line fails the test. The directory path enters the pattern unescaped, so its name
    // must stay free of regex special characters.
    EXPECT_TRUE(std::regex_match(run.err, std::regex("bsprender: " + packed_ + "/zzz-broken\\.pk3: [^\n]+\n")))
        << run.err;
}

}  // namespace
