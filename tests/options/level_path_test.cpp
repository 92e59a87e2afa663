// Where a level named on the command line is looked for, and what a refusal to open it says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bsp/bsp_level.h"
#include "bsp/bsp_refusal.h"
#include "extensions/options/data_folder.h"
#include "tests/support/bsp_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in a start-up folder of its own, with a --textures folder beside it.
class LevelPath : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        startup_.Put("here.bsp");
        startup_.Put("maps/both.bsp");
        data_.Put("maps/there.bsp");
        data_.Put("maps/both.bsp");
        fs::current_path(startup_.path());
    }
    void TearDown() override { fs::current_path(previous_); }

    // The refusal line the viewer prints for the level, looked up as the viewer looks it up.
    std::string Refusal(const CommandLine& options, const std::string& path) {
        BspLevel level;
        EXPECT_FALSE(level.Load(LevelFilePath(options, path).c_str()));
        return RefusalLine("bspview", path.c_str(), level.Refusal());
    }

    fs::path previous_;
    bsptest::TempDir startup_;
    bsptest::TempDir data_;
};

TEST_F(LevelPath, RelativeLevelsMissingHereAreLookedUpInTheTexturesFolder) {
    CommandLine plain;
    CommandLine textures;
    textures.texturesDir = data_.path();
    const std::string here = startup_.path();
    const std::string data = data_.path();
    const struct {
        const CommandLine& options;
        const char* path;
        std::string expected;
    } cases[] = {
        {plain, "maps/there.bsp", here + "/maps/there.bsp"},  // without --textures, only here
        {textures, "here.bsp", here + "/here.bsp"},
        {textures, "maps/both.bsp", here + "/maps/both.bsp"},  // the start-up folder comes first
        {textures, "maps/there.bsp", data + "/maps/there.bsp"},
        {textures, "./maps/../maps/there.bsp", data + "/maps/there.bsp"},
        {textures, "maps/nowhere.bsp", data + "/maps/nowhere.bsp"},  // the last place tried
        {textures, "/elsewhere/x.bsp", "/elsewhere/x.bsp"},          // absolute: as given
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LevelFilePath(c.options, c.path), c.expected) << c.path;
    }
}

TEST_F(LevelPath, ARefusalNamesThePathTriedAndTheSystemsReason) {
    CommandLine plain;
    CommandLine textures;
    textures.texturesDir = data_.path();
    fs::create_directories(data_.File("maps/folder.bsp"));
    const std::string here = startup_.path();
    const std::string data = data_.path();
    const struct {
        const CommandLine& options;
        std::string path;
        std::string line;
    } cases[] = {
        {plain, "maps/oasago2.bsp",
         "bspview: maps/oasago2.bsp: it can't be opened: " + here + "/maps/oasago2.bsp: No such file or directory"},
        {textures, "maps/oasago2.bsp",
         "bspview: maps/oasago2.bsp: it can't be opened: " + data + "/maps/oasago2.bsp: No such file or directory"},
        {textures, "maps/folder.bsp",
         "bspview: maps/folder.bsp: not a regular file: " + data + "/maps/folder.bsp: Is a directory"},
        {plain, "maps", "bspview: maps: not a regular file: " + here + "/maps: Is a directory"},
        {plain, data + "/maps/folder.bsp",
         "bspview: " + data + "/maps/folder.bsp: not a regular file: Is a directory"},  // the path said once
        {textures, "maps/\x1b[2Jx.bsp",  // the tried path is escaped as the given one is
         "bspview: maps/\\x1b[2Jx.bsp: it can't be opened: " + data + "/maps/\\x1b[2Jx.bsp: No such file or directory"},
        {plain, "here.bsp/x.bsp",
         "bspview: here.bsp/x.bsp: it can't be opened: " + here + "/here.bsp/x.bsp: Not a directory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Refusal(c.options, c.path), c.line) << c.path;
    }
    if (access("/dev/null", F_OK) == 0) {
        EXPECT_EQ(Refusal(plain, "/dev/null"), "bspview: /dev/null: not a regular file");
    }
}

// Root reads any file whatever its mode, so the refusal is taken from a child process that gave up
// root for the unprivileged user (65534, "nobody") before opening the level.
TEST_F(LevelPath, AFileWithoutReadPermissionIsRefusedWithTheSystemsReason) {
    startup_.Put("locked.bsp");
    ASSERT_EQ(chmod(startup_.File("locked.bsp").c_str(), 0), 0);
    ASSERT_EQ(chmod(startup_.path().c_str(), 0755), 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const std::string line = Refusal(CommandLine(), "locked.bsp");
        const ssize_t written = write(pipeEnds[1], line.data(), line.size());
        _exit(written == static_cast<ssize_t>(line.size()) ? 0 : 4);
    }
    close(pipeEnds[1]);
    std::string line;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "this process may not give up root (no setuid)";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(line, "bspview: locked.bsp: it can't be opened: " + startup_.path() + "/locked.bsp: Permission denied");
}

}  // namespace
