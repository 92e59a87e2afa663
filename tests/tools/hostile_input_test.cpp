// bsprender fed hostile files, each run as a child under a time and an address-space bound: it is
// refused with its one line or drawn, within seconds and in bounded memory. And -o replaces only a
// regular file, leaving nothing behind when the run is stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <cstdlib>
#include <vector>

#include "bsp/bsp_records.h"
#include "tests/tools/tool_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define BSPVIEW_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BSPVIEW_UNDER_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

const char kTextureName[] = "textures/bsprender/plate";
// Generous bounds, not performance targets: each of these runs takes well under a second.
const unsigned kSeconds = 60;
// The address space llvmpipe and its threads need, with room for a level's arrays. AddressSanitizer
// reserves terabytes of shadow, so there only the time is bounded.
#ifdef BSPVIEW_UNDER_ASAN
const long kAddressSpaceMb = 0;
#else
const long kAddressSpaceMb = 3072;
#endif
const long kPeakKb = 512 * 1024;

// Lump `lump` of a level's bytes pointed at `data`, appended to the file.
void AppendLump(std::vector<uint8_t>& bytes, int lump, const void* data, size_t size) {
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    const BspLump extent = {static_cast<int32_t>(bytes.size()), static_cast<int32_t>(size)};
    std::memcpy(bytes.data() + 8 + 8 * lump, &extent, sizeof extent);
    const uint8_t* raw = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), raw, raw + size);
}

template <typename T>
T& Record(std::vector<uint8_t>& bytes, int lump, size_t index) {
    BspLump extent;
    std::memcpy(&extent, bytes.data() + 8 + 8 * lump, sizeof extent);
    return *reinterpret_cast<T*>(bytes.data() + extent.offset + index * sizeof(T));
}

// 1,000 faces that all draw one run of 60,000 indices.
std::vector<uint8_t> SharedRangeLevel() {
    std::vector<uint8_t> bytes = QuadLevelBytes(kTextureName, 0x202020);
    BspFace face = Record<BspFace>(bytes, kLumpFaces, 0);
    std::vector<int32_t> indices(60000);
    for (size_t k = 0; k < indices.size(); ++k)
        indices[k] = static_cast<int32_t>(k % 4);
    face.meshIndexCount = static_cast<int32_t>(indices.size());
    std::vector<BspFace> faces(1000, face);
    std::vector<int32_t> listed(faces.size());
    for (size_t f = 0; f < listed.size(); ++f)
        listed[f] = static_cast<int32_t>(f);
    Record<BspLeaf>(bytes, kLumpLeaves, 0).leafFaceCount = static_cast<int32_t>(listed.size());
    AppendLump(bytes, kLumpMeshIndices, indices.data(), indices.size() * 4);
    AppendLump(bytes, kLumpFaces, faces.data(), faces.size() * sizeof(BspFace));
    AppendLump(bytes, kLumpLeafFaces, listed.data(), listed.size() * 4);
    return bytes;
}

class HostileInput : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bsprender-hostile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        level_ = folder_ + "/quad.bsp";
        ASSERT_TRUE(WriteBytes(level_, QuadLevelBytes(kTextureName, 0x202020)));
    }
    void TearDown() override { fs::remove_all(folder_); }

    ToolRun Run(std::vector<std::string> args) {
        args.push_back("--size");
        args.push_back("64x48");
#ifdef BSPVIEW_UNDER_ASAN
        // LeakSanitizer's exit-time tracer has been seen to crash in these children on a 2-core
        // machine (a fault of its own, not of the run); leaks are checked in process and by the
        // fuzzers. The errors these runs are for are still reported.
        const char* before = std::getenv("ASAN_OPTIONS");
        const std::string kept = before != nullptr ? before : "";
        ::setenv("ASAN_OPTIONS", (kept + ":detect_leaks=0").c_str(), 1);
        ToolRun run = RunBspRender(args, folder_, ToolBounds{kSeconds, kAddressSpaceMb});
        before != nullptr ? ::setenv("ASAN_OPTIONS", kept.c_str(), 1) : ::unsetenv("ASAN_OPTIONS");
        return run;
#else
        return RunBspRender(args, folder_, ToolBounds{kSeconds, kAddressSpaceMb});
#endif
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
    std::string level_;
};

TEST_F(HostileInput, EachFileIsRefusedWithItsLineOrDrawnInBoundedTimeAndMemory) {
    fs::create_directories(Path("data"));
    fs::create_directories(Path("outside"));
    ASSERT_TRUE(WriteBytes(Path("outside/secret.tga"), SolidTga(4, 4, 0xFF0000)));
    ASSERT_TRUE(WriteBytes(Path("data/up.bsp"), QuadLevelBytes("../outside/secret", 0x202020)));
    ASSERT_TRUE(WriteBytes(Path("data/absolute.bsp"), QuadLevelBytes(Path("outside/secret"), 0x202020)));
    ASSERT_EQ(::mkfifo(Path("fifo.bsp").c_str(), 0600), 0);
    fs::create_directories(Path("pipes/textures/bsprender"));
    ASSERT_EQ(::mkfifo(Path("pipes/textures/bsprender/plate.jpg").c_str(), 0600), 0);
    ASSERT_TRUE(WriteBytes(Path("shared.bsp"), SharedRangeLevel()));

    std::vector<uint8_t> sparse = QuadLevelBytes(kTextureName, 0x202020);
    const int64_t sparseSize = INT32_MAX - 4096;
    const BspLump filling = {1 << 20, static_cast<int32_t>(sparseSize - (1 << 20))};
    std::memcpy(sparse.data() + 8 + 8 * kLumpVertices, &filling, sizeof filling);
    ASSERT_TRUE(WriteBytes(Path("sparse.bsp"), sparse));
    ASSERT_EQ(::truncate(Path("sparse.bsp").c_str(), sparseSize), 0);

    std::vector<uint8_t> cluster = QuadLevelBytes(kTextureName, 0x202020);
    Record<BspLeaf>(cluster, kLumpLeaves, 0).cluster = INT_MAX;
    ASSERT_TRUE(WriteBytes(Path("cluster.bsp"), cluster));

    std::vector<uint8_t> photo = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00, 0x01,
                                  0x01, 0x01, 0x00, 0x48, 0x00, 0x48, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0xC3};
    photo.resize(600, 0x93);
    ASSERT_TRUE(WriteBytes(Path("photo.bsp"), photo));

    std::vector<uint8_t> truncated = QuadLevelBytes(kTextureName, 0x202020);
    BspLump faces;
    std::memcpy(&faces, truncated.data() + 8 + 8 * kLumpFaces, sizeof faces);
    truncated.resize(static_cast<size_t>(faces.offset) + 50);
    ASSERT_TRUE(WriteBytes(Path("truncated.bsp"), truncated));

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string line;  // the refusal line, or a part of the statistics line
    };
    const std::vector<Case> cases = {
        {"a name with a .. component", {"data/up.bsp", "--textures", "data"}, 0, "textures_failed=1/1"},
        {"an absolute name", {"data/absolute.bsp", "--textures", "data"}, 0, "textures_failed=1/1"},
        {"a level that is a FIFO", {"fifo.bsp"}, 1, "bsprender: fifo.bsp: not a regular file"},
        {"a level that is a device", {"/dev/zero"}, 1, "bsprender: /dev/zero: not a regular file"},
        {"a level that is missing", {"nowhere.bsp"}, 1, "bsprender: nowhere.bsp: it can't be opened"},
        {"an image that is a FIFO", {"quad.bsp", "--textures", "pipes"}, 0, "textures_failed=1/1"},
        {"faces sharing one index range", {"shared.bsp", "--frames", "3"}, 0, "faces=1000 draws=1000"},
        {"a sparse file whose vertex lump fills it",
         {"sparse.bsp"},
         1,
         "bsprender: sparse.bsp: lump 10 (vertices) holds 48782522 records, more than the 4194304 a level may "
         "have"},
        {"a leaf in cluster INT_MAX", {"cluster.bsp"}, 0, "cluster=2147483647 visible_clusters=1 "},
        {"a JPEG named .bsp",
         {"photo.bsp"},
         1,
         "bsprender: photo.bsp: not an IBSP level (magic 0xFFD8FFE0): lump 1 (shaders) has a negative length "
         "(-1023353857)"},
        {"a faces lump cut short",
         {"truncated.bsp"},
         1,
         "bsprender: truncated.bsp: lump 13 (faces) ends past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_LT(run.seconds, kSeconds);
#ifndef BSPVIEW_UNDER_ASAN
        EXPECT_LT(run.peakKb, kPeakKb);
#endif
        if (c.exitCode == 0) {
            EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
            EXPECT_EQ(WithoutNoImagesLine(run.err), "");
        } else {
            // One line, and it starts with the expected text.
            EXPECT_EQ(run.err.rfind(c.line, 0), 0u) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}

// What a path holds, to compare before and after: its type, and the file or link target's content.
std::string Describe(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return "nothing";
    std::string kind = S_ISREG(info.st_mode)    ? "file"
                       : S_ISDIR(info.st_mode)  ? "folder"
                       : S_ISLNK(info.st_mode)  ? "link to " + fs::read_symlink(path).string()
                       : S_ISFIFO(info.st_mode) ? "fifo"
                       : S_ISCHR(info.st_mode)  ? "device"
                                                : "other";
    return kind + " of " + std::to_string(info.st_size) + " bytes";
}

TEST_F(HostileInput, OutputReplacesOnlyARegularFile) {
    ASSERT_TRUE(WriteBytes(Path("kept.txt"), {'k', 'e', 'p', 't'}));
    ASSERT_EQ(::mkfifo(Path("out.fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("kept.txt", Path("out.link").c_str()), 0);
    fs::create_directory(Path("out.folder"));
    // A device node of our own (the null device), never a system one; root may make it.
    const bool device = ::mknod(Path("out.device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    struct Case {
        const char* name;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"out.fifo", "not a regular file"}, {"out.link", "it is a symbolic link"}, {"out.folder", "it is a folder"}};
    if (device) cases.push_back({"out.device", "not a regular file"});
    const std::vector<std::string> entries = FolderEntries(folder_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = Describe(Path(c.name));
        ToolRun run = Run({"quad.bsp", "-o", c.name});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "bsprender: cannot write '" + Path(c.name) + "': " + c.reason + "\n");
        EXPECT_EQ(Describe(Path(c.name)), before);
        EXPECT_EQ(Describe(Path("kept.txt")), "file of 4 bytes");
        const std::vector<std::string> after = FolderEntries(folder_);
        EXPECT_EQ(std::set<std::string>(after.begin(), after.end()),
                  std::set<std::string>(entries.begin(), entries.end()));
    }
    // A regular file is replaced, as before.
    ToolRun run = Run({"quad.bsp", "-o", "kept.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    Image image;
    EXPECT_TRUE(ReadPng(Path("kept.txt"), image));
}

TEST_F(HostileInput, AStoppedRunLeavesNoTemporaryFile) {
    const std::string program = std::string(BSPVIEW_BINARY_DIR) + "/bsprender";
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(folder_.c_str()) != 0) ::_exit(126);
            ::alarm(kSeconds);
            // Enough frames to be stopped while drawing them.
            ::execl(program.c_str(), program.c_str(), "quad.bsp", "-o", "out.png", "--size", "64x48", "--frames",
                    "100000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
        bool temporary = false;
        for (int wait = 0; wait < 2000 && !temporary; ++wait) {
            for (const std::string& entry : FolderEntries(folder_))
                temporary = temporary || entry.rfind(".out.png.tmp-", 0) == 0;
            if (!temporary) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(temporary);
        // Past the set-up, well into the frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal);
        }
        EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"quad.bsp"});
    }
}

}  // namespace
