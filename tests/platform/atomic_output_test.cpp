/*
 * Runs AtomicOutput against a real folder under /tmp. Prepare checks the target and creates a
 * temporary file beside it, Commit passes that file's path to a writer callback and then renames
 * the file onto the target, and destruction discards whatever was not committed. The fixture gives
 * each test a fresh folder, and the tests count its entries at the end, so a leftover temporary
 * shows up as a wrong number.
 */
#include "platform/linux/atomic_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class AtomicOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the six X's, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/bsprender-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Every entry of the folder, so a stray temporary file shows.
    size_t EntryCount() const {
        size_t count = 0;
        // The iterator leaves out "." and "..", so an empty folder counts 0. It does not descend:
        // a subfolder counts as one entry, whatever it holds.
        for (auto it = fs::directory_iterator(folder_); it != fs::directory_iterator(); ++it) {
            ++count;
        }
        return count;
    }

    static bool WriteText(const std::string& path, const char* text) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
        // A failed open leaves the stream in a failed state, so an unwritable path gives false
        // here.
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
    // The temporary must lie in the target's own folder, because rename cannot move a file from
    // one file system to another.
    EXPECT_EQ(fs::path(temp).parent_path(), fs::path(folder_));
    EXPECT_TRUE(fs::exists(temp));
    // The old target and the temporary: Prepare leaves the existing file in place.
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
    // "plain.png" has no folder part, so both the temporary and the target must land in the
    // current folder, which belongs to the whole process.
    fs::current_path(folder_);
    {
        AtomicOutput output;
        std::string error;
        ASSERT_TRUE(output.Prepare("plain.png", error)) << error;
        EXPECT_TRUE(output.Commit([](const std::string& path) { return WriteText(path, "x"); }, error)) << error;
    }
    // Go back before TearDown deletes the folder, or the process would be left standing in a
    // directory that no longer exists.
    fs::current_path(previous);
    EXPECT_TRUE(fs::exists(folder_ + "/plain.png"));
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(AtomicOutputTest, UnwritableTargetsAreRefusedBeforeAnyWork) {
    std::string aFile = folder_ + "/file";
    ASSERT_TRUE(WriteText(aFile, "x"));
    fs::create_directory(folder_ + "/sub");
    // Each target fails for a different reason, and Prepare has to find it before a writer has
    // run.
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
    // Just "file" and "sub", made above; no refused target left a temporary behind.
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(AtomicOutputTest, FailedWriteLeavesNeitherTargetNorTemporary) {
    std::string target = folder_ + "/frame.png";
    AtomicOutput output;
    std::string error;
    ASSERT_TRUE(output.Prepare(target, error)) << error;
    // The writer puts half its text in the temporary and then reports failure, so Commit must
    // delete a file that already has content and skip the rename.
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
    // A file cannot be renamed over a folder, so the writer succeeds and the step after it fails.
    ASSERT_TRUE(WriteText(target + "/inside", "x"));
    EXPECT_FALSE(output.Commit([](const std::string& path) { return WriteText(path, "new"); }, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(output.TempPath().empty());
    // The one entry is the folder now standing at the target's name; the file inside it is not
    // counted.
    EXPECT_EQ(EntryCount(), 1u);
    EXPECT_TRUE(fs::is_directory(target));
}

TEST_F(AtomicOutputTest, AbandonedOutputRemovesItsTemporary) {
    std::string temp;
    {
        AtomicOutput output;
        std::string error;
        ASSERT_TRUE(output.Prepare(folder_ + "/frame.png", error)) << error;
        // Copied because the path is still needed after the output is destroyed at the end of the
        // scope.
        temp = output.TempPath();
        EXPECT_TRUE(fs::exists(temp));
    }
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(EntryCount(), 0u);
}

// A name the file system takes is taken, although the temporary name adds 12 bytes to it.
TEST_F(AtomicOutputTest, NamesUpToTheFileSystemsLimitAreWritten) {
    // With 12 bytes added, 240 becomes 252 and still fits in 255, while 244 would become 256. From
    // there on the temporary's name cannot simply be the target's name plus the addition.
    for (size_t length : {240u, 244u, 250u, 255u}) {
        const std::string target = folder_ + "/" + std::string(length - 4, 'n') + ".png";
        AtomicOutput output;
        std::string error;
        ASSERT_TRUE(output.Prepare(target, error)) << length << ": " << error;
        EXPECT_LE(fs::path(output.TempPath()).filename().string().size(), 255u);
        ASSERT_TRUE(output.Commit([](const std::string& path) { return WriteText(path, "x"); }, error)) << error;
        EXPECT_TRUE(fs::exists(target)) << length;
        // Removed in each round, so the final count of 0 speaks for the temporaries of all four
        // lengths.
        fs::remove(target);
    }
    EXPECT_EQ(EntryCount(), 0u);
}

// The reason of the writer's failing call is given (a full disk), and a name's control characters
// are written out rather than sent to the terminal.
TEST_F(AtomicOutputTest, FailuresSayWhyAndNameThePathEscaped) {
    // The name holds an escape byte (0x1b) and a bell (0x07), which the message must show as the
    // visible texts \x1b and \x07.
    const std::string target = folder_ + "/\x1b]0;T\a.png";
    AtomicOutput output;
    std::string error;
    ASSERT_TRUE(output.Prepare(target, error)) << error;
    EXPECT_FALSE(output.Commit(
        [](const std::string&) {
            // Commit has to keep this errno through its own cleanup, since the end of the message
            // is made from it.
            errno = ENOSPC;
            return false;
        },
        error));
    EXPECT_EQ(error, "cannot write '" + folder_ + "/\\x1b]0;T\\x07.png': No space left on device");
    EXPECT_EQ(EntryCount(), 0u);
    fs::create_directory(folder_ + "/\t");
    EXPECT_FALSE(output.Prepare(folder_ + "/\t", error));
    EXPECT_EQ(error, "cannot write '" + folder_ + "/\\x09': it is a folder");
}

// Any signal whose default ends the process removes the temporary file first, and still ends it.
// (The faults' signals are left out: a sanitizer handles them itself.)
TEST_F(AtomicOutputTest, EndingSignalsRemoveTheTemporary) {
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGRTMIN}) {
        // Each signal ends a process of its own, so the test runner survives and can look at the
        // folder afterwards.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicOutput output;
            std::string error;
            // _Exit skips destructors and exit handlers, so the child cannot clean up by the
            // normal route. The codes 100 and 101 tell a failed Prepare from a signal that did not
            // end the process.
            if (!output.Prepare(folder_ + "/frame.png", error)) std::_Exit(100);
            ::raise(signal);
            std::_Exit(101);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << signal << " status " << status;
        // The parent must see death by the very signal raised, not an ordinary exit after the
        // cleanup.
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(EntryCount(), 0u) << "signal " << signal;
    }
}

}  // namespace
