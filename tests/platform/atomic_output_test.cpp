#include "platform/linux/atomic_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class AtomicOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bsprender-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Every entry of the folder, so a stray temporary file shows.
    size_t EntryCount() const {
        size_t count = 0;
        for (auto it = fs::directory_iterator(folder_); it != fs::directory_iterator(); ++it) {
            ++count;
        }
        return count;
    }

    static bool WriteText(const std::string& path, const char* text) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
        return static_cast<bool>(file);
    }

    std::string folder_;
};

TEST_F(AtomicOutputTest, CommitReplacesTheTargetAndLeavesNothingElse) {
    std::string target = folder_ + "/frame.png";
    ASSERT_TRUE(WriteText(target, "old"));
    AtomicOutput output;
    std::string error;
    ASSERT_TRUE(output.Prepare(target, error)) << error;
    std::string temp = output.TempPath();
    EXPECT_EQ(fs::path(temp).parent_path(), fs::path(folder_));
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_EQ(EntryCount(), 2u);

    ASSERT_TRUE(output.Commit([](const std::string& path) { return WriteText(path, "new"); }, error)) << error;
    std::ifstream file(target);
    std::string content;
    file >> content;
    EXPECT_EQ(content, "new");
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(EntryCount(), 1u);
    // The file gets ordinary permissions, not mkstemp's private 0600.
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IRGRP, 0u);
}

TEST_F(AtomicOutputTest, RelativeNameGoesToTheCurrentFolder) {
    fs::path previous = fs::current_path();
    fs::current_path(folder_);
    {
        AtomicOutput output;
        std::string error;
        ASSERT_TRUE(output.Prepare("plain.png", error)) << error;
        EXPECT_TRUE(output.Commit([](const std::string& path) { return WriteText(path, "x"); }, error)) << error;
    }
    fs::current_path(previous);
    EXPECT_TRUE(fs::exists(folder_ + "/plain.png"));
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(AtomicOutputTest, UnwritableTargetsAreRefusedBeforeAnyWork) {
    std::string aFile = folder_ + "/file";
    ASSERT_TRUE(WriteText(aFile, "x"));
    fs::create_directory(folder_ + "/sub");
    const std::string targets[] = {
        folder_ + "/missing/frame.png",  // no such folder
        aFile + "/frame.png",            // the "folder" is a file
        folder_ + "/sub",                // the target is a folder
        folder_ + "/sub/",               // no file name
        "/proc/frame.png",               // a folder nobody may create files in
    };
    for (const std::string& target : targets) {
        AtomicOutput output;
        std::string error;
        EXPECT_FALSE(output.Prepare(target, error)) << target;
        EXPECT_FALSE(error.empty()) << target;
        EXPECT_TRUE(output.TempPath().empty()) << target;
    }
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(AtomicOutputTest, FailedWriteLeavesNeitherTargetNorTemporary) {
    std::string target = folder_ + "/frame.png";
    AtomicOutput output;
    std::string error;
    ASSERT_TRUE(output.Prepare(target, error)) << error;
    EXPECT_FALSE(output.Commit(
        [](const std::string& path) {
            WriteText(path, "half");
            return false;
        },
        error));
    EXPECT_NE(error.find("frame.png"), std::string::npos);
    EXPECT_EQ(EntryCount(), 0u);
}

TEST_F(AtomicOutputTest, FailedRenameLeavesNoTemporary) {
    std::string target = folder_ + "/frame.png";
    AtomicOutput output;
    std::string error;
    ASSERT_TRUE(output.Prepare(target, error)) << error;
    // The target turns into a folder that is not empty between the check and the rename.
    fs::create_directory(target);
    ASSERT_TRUE(WriteText(target + "/inside", "x"));
    EXPECT_FALSE(output.Commit([](const std::string& path) { return WriteText(path, "new"); }, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(output.TempPath().empty());
    EXPECT_EQ(EntryCount(), 1u);
    EXPECT_TRUE(fs::is_directory(target));
}

TEST_F(AtomicOutputTest, AbandonedOutputRemovesItsTemporary) {
    std::string temp;
    {
        AtomicOutput output;
        std::string error;
        ASSERT_TRUE(output.Prepare(folder_ + "/frame.png", error)) << error;
        temp = output.TempPath();
        EXPECT_TRUE(fs::exists(temp));
    }
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(EntryCount(), 0u);
}

}  // namespace
