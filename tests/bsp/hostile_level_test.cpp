// Levels made to cost: lumps far larger than any level needs, faces that all reread one index range,
// texture names that leave the data folder, and files of another kind. Each is refused with its
// reason or loads, and no file outside the data is opened.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <functional>
#include <random>

#include "bsp/bsp_level.h"
#include "platform/linux/recording_device.h"
#include "tests/support/bsp_fixture.h"

namespace bsptest {
namespace {

// The fixture's header and ordinary lumps must fit below this offset, which the helper asserts
// before it writes.
const int64_t kSparseOffset = 65536;

// The fixture with one lump moved to a sparse region of `length` bytes after the rest of the file.
void WriteWithSparseLumps(const BspFixture& fixture, const std::string& path,
                          const std::vector<std::pair<int, int64_t>>& lumps) {
    // Works on a copy, so the caller's fixture keeps its own header edit.
    BspFixture sparse = fixture;
    int64_t offset = kSparseOffset;
    std::vector<std::pair<int, BspLump>> placed;
    // Lays the lumps end to end. The casts to 32 bits hold for the cases used here: the longest
    // lump starts at 65536 and ends exactly at INT32_MAX.
    for (const auto& [lump, length] : lumps) {
        placed.push_back({lump, BspLump{static_cast<int32_t>(offset), static_cast<int32_t>(length)}});
        offset += length;
    }
    // Captures the extents by value, because the function is stored in the fixture and called
    // later, when the file is built.
    sparse.editHeader = [placed](BspHeader& header) {
        for (const auto& [lump, extent] : placed)
            header.lumps[lump] = extent;
    };
    ASSERT_LE(sparse.Build().size(), static_cast<size_t>(kSparseOffset));
    sparse.Write(path);
    // Extends the file without writing data; the added range reads as zeros, so even a lump of
    // almost 2 GB is quick to make.
    ASSERT_EQ(::truncate(path.c_str(), offset), 0);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The expected counts are lump length divided by record size, rounded down: 2147418111 bytes of
// 44-byte vertices are 48804957 records with 3 bytes over. In the last case vertices take 176 MB
// and faces 104 MB, each allowed alone, but together they pass the total of 256 MB.
TEST(HostileLevelTest, LumpsBeyondTheirLimitsAreRefusedBeforeTheyAreRead) {
    const int64_t kMaxVertices = 0x80000 * 8;
    const int64_t kMaxFaces = 0x20000 * 8;
    struct Case {
        const char* name;
        std::vector<std::pair<int, int64_t>> lumps;
        const char* reason;  // empty: the level loads
    } cases[] = {
        {"vertices at their limit", {{kLumpVertices, kMaxVertices * 44}}, ""},
        {"one vertex more",
         {{kLumpVertices, (kMaxVertices + 1) * 44}},
         "lump 10 (vertices) holds 4194305 records, more than the 4194304 a level may have"},
        {"a vertex lump filling almost 2 GB",
         {{kLumpVertices, INT32_MAX - kSparseOffset}},
         "lump 10 (vertices) holds 48804957 records, more than the 4194304 a level may have"},
        {"faces past their limit",
         {{kLumpFaces, (kMaxFaces + 1) * 104}},
         "lump 13 (faces) holds 1048577 records, more than the 1048576 a level may have"},
        {"visibility past its limit",
         {{kLumpVisibility, 0x200000 * 8 + 1}},
         "lump 16 (visibility) holds 16777217 records, more than the 16777216 a level may have"},
        {"lightmaps past their limit",
         {{kLumpLightmaps, 1366 * 49152}},
         "lump 14 (lightmaps) holds 1366 records, more than the 1365 a level may have"},
        {"each lump within its limit, all of them together not",
         {{kLumpVertices, kMaxVertices * 44}, {kLumpFaces, kMaxFaces * 104}},
         "the lumps read total 293650694 bytes, more than the 268435456 a level may have"},
    };
    TempDir dir;
    const std::string path = dir.File("big.bsp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWithSparseLumps(BspFixture::TwoLeaves(), path, c.lumps);
        BspLevel level;
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = level.Load(path.c_str());
        // Generous: a refusal reads nothing, and the largest load reads 176 MB of zeros.
        EXPECT_LT(SecondsSince(start), 20.0);
        if (c.reason[0] == '\0') {
            EXPECT_TRUE(loaded) << RefusalLine("bspview", "big.bsp", level.Refusal());
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(RefusalLine("bspview", "big.bsp", level.Refusal()), std::string("bspview: big.bsp: ") + c.reason);
        // The level is new in each round, so a null pointer here shows that the refused load left
        // no vertex array behind.
        EXPECT_EQ(level.vertices, nullptr);
    }
}

// One level object takes all three loads, so a refusal must leave it able to load again and must
// not leak into the next message.
TEST(HostileLevelTest, AForeignMagicIsNotedBesideTheReasonAndRefusesNothingAlone) {
    TempDir dir;
    // A JPEG's first bytes (SOI, APP0 "JFIF"); lump 1 reads as offset 0x4800, length 0xC8000101.
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01\x00\x48\x00\x48\x00\x00\x01\x01\x00\xC8", 24);
    // 300 bytes exceed the 144-byte header, so the file gets past the length check and its lump
    // table is read. The length in lump 1, 0xC8000101, is -939523839 as a signed number.
    jpeg.resize(300, '\x93');
    dir.Put("photo.bsp", jpeg);
    BspLevel level;
    EXPECT_FALSE(level.Load(dir.File("photo.bsp").c_str()));
    EXPECT_EQ(RefusalLine("bspview", "x.bsp", level.Refusal()),
              "bspview: x.bsp: not an IBSP level (magic 0xFFD8FFE0): lump 1 (shaders) has a negative length "
              "(-939523839)");

    // Too short for a magic: no note. A sound level under another magic and version loads.
    dir.Put("tiny.bsp", "IB");
    EXPECT_FALSE(level.Load(dir.File("tiny.bsp").c_str()));
    EXPECT_EQ(RefusalLine("bspview", "x.bsp", level.Refusal()),
              "bspview: x.bsp: the file of 2 bytes is shorter than its 144-byte header");
    BspFixture fixture = BspFixture::TwoLeaves();
    fixture.editHeader = [](BspHeader& header) {
        std::memcpy(header.magic, "RBSP", 4);
        header.version = 1;
    };
    fixture.Write(dir.File("other.bsp"));
    EXPECT_TRUE(level.Load(dir.File("other.bsp").c_str()));
}

// The range check answers each face from tables built once; it must agree with reading every index
// of every run, on the face it stops at and the index it names.
TEST(HostileLevelTest, MeshIndexRangesAreCheckedAsAScanOfEachRunWould) {
    TempDir dir;
    const std::string path = dir.File("level.bsp");
    // The fixed seed repeats the same trials on each run of a build, so a failing trial number can
    // be run again.
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const int indexCount = 1 + static_cast<int>(random() % 700);
        std::vector<int32_t> indices(indexCount);
        // Indices run from 0 to 59; about one in fifty has 61 taken off, which makes it negative
        // (-61 to -2) whatever it was.
        for (int32_t& index : indices)
            index = static_cast<int32_t>(random() % 60) - (random() % 50 == 0 ? 61 : 0);
        // Faces use at most 69 vertices, so 80 keep each vertex run valid and leave the mesh
        // indices as the only cause for refusal.
        std::vector<BspVertex> vertices(80);
        std::vector<BspFace> faces;
        int expectedFace = -1;
        long long expectedIndex = 0;
        for (int f = 0; f < 6; ++f) {
            const int first = static_cast<int>(random() % indexCount);
            // The run may be empty and may end exactly at the last index, but never goes past it.
            const int count = static_cast<int>(random() % (indexCount - first + 1));
            const int vertexCount = 40 + static_cast<int>(random() % 30);
            faces.push_back(MakeFace(f % 2 == 0 ? 1 : 3, 0, 0, vertexCount, first, count, -1));
            // Later faces are still added after the first bad one, so the loader must stop at the
            // lowest face at fault and not just at any.
            if (expectedFace >= 0) continue;
            int32_t low = INT32_MAX, high = INT32_MIN;
            for (int k = first; k < first + count; ++k) {
                low = std::min(low, indices[k]);
                high = std::max(high, indices[k]);
            }
            // An empty run is never at fault. When a run breaks both ends, the negative index is
            // the one expected: with 40 vertices, a low of -5 and a high of 59, the loader must
            // name -5.
            if (count > 0 && (low < 0 || high >= vertexCount)) {
                expectedFace = f;
                expectedIndex = low < 0 ? low : high;
            }
        }
        BspFixture fixture = BspFixture::TwoLeaves();
        fixture.Set(kLumpMeshIndices, indices);
        fixture.Set(kLumpVertices, vertices);
        fixture.Set(kLumpFaces, faces);
        fixture.Write(path);
        BspLevel level;
        const bool loaded = level.Load(path.c_str());
        EXPECT_EQ(loaded, expectedFace < 0);
        if (!loaded) {
            EXPECT_EQ(level.Refusal().reason, BspRefusal::kFaceMeshIndex);
            EXPECT_EQ(level.Refusal().values[0], expectedFace);
            EXPECT_EQ(level.Refusal().values[1], expectedIndex);
        }
    }
}

// A file of 12 MB whose faces would ask a scan of each face's run for 4 x 10^10 index reads.
TEST(HostileLevelTest, FacesRereadingOneIndexRangeCostTheSizeOfTheFile) {
    // The file holds about 10.4 MB of faces, 1.6 MB of mesh indices and 0.4 MB of leaf entries,
    // while 100000 runs of 400000 indices would multiply to the 4 x 10^10 reads.
    const int kFaces = 100000;
    const int kIndices = 400000;
    BspFixture fixture = BspFixture::TwoLeaves();
    std::vector<int32_t> indices(kIndices);
    for (int k = 0; k < kIndices; ++k)
        indices[k] = k % 4;
    fixture.Set(kLumpMeshIndices, indices);
    std::vector<BspFace> faces(kFaces, MakeFace(1, 0, 0, 4, 0, kIndices, -1));
    fixture.Set(kLumpFaces, faces);
    std::vector<int32_t> listed(kFaces);
    for (int f = 0; f < kFaces; ++f)
        listed[f] = f;
    fixture.Set(kLumpLeafFaces, listed);
    // Both leaves list the full set of faces, so the leaf runs overlap completely as well.
    fixture.Set(kLumpLeaves, std::vector<BspLeaf>{MakeLeaf(0, 0, kFaces), MakeLeaf(1, 0, kFaces)});
    TempDir dir;
    fixture.Write(dir.File("shared.bsp"));
    BspLevel level;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(level.Load(dir.File("shared.bsp").c_str()));
    EXPECT_LT(SecondsSince(start), 10.0);  // generous; the scan of every run takes hours

    // The last face breaks the range for itself alone, and is still found.
    faces.back().vertexCount = 3;
    // The indices go up to 3, which fits four vertices but not three. The other faces share the
    // same run and stay valid, so the check has to weigh the run against each face's own vertex
    // count.
    fixture.Set(kLumpFaces, faces);
    fixture.Write(dir.File("shared.bsp"));
    EXPECT_FALSE(level.Load(dir.File("shared.bsp").c_str()));
    EXPECT_EQ(RefusalLine("bspview", "s.bsp", level.Refusal()),
              "bspview: s.bsp: face 99999 has mesh index 3 outside its 3 vertices");
}

// Every IN_OPEN or IN_ACCESS event under `folder` while `body` runs.
int OpensUnder(const std::string& folder, const std::function<void()>& body) {
    // Non-blocking, so the read loop below ends when the queue is empty instead of waiting for
    // another event.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Returns -1 when no watch can be set, which fails a caller that expects 0 rather than passing
    // for no opens. The watch covers the folder and its direct entries, not deeper folders.
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_OPEN | IN_ACCESS) < 0) return -1;
    body();
    int events = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            // Events vary in size: `len` bytes of name follow the fixed part, so the step to the
            // next event must add both.
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            ++events;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    return events;
}

TEST(HostileLevelTest, TextureNamesOutsideTheDataOpenNoFile) {
    TempDir root;
    root.Put("data/textures/keep.tga");
    // The target exists with and without the extension, so a name that escaped the data folder
    // would find a file in either form.
    root.Put("outside/secret.tga");
    root.Put("outside/secret");
    const std::string outside = root.File("outside");
    BspFixture fixture = BspFixture::TwoLeaves();
    fixture.Set(kLumpTextures,
                std::vector<BspTexture>{MakeTexture("../outside/secret"), MakeTexture((outside + "/secret").c_str()),
                                        MakeTexture("textures/../../outside/secret"),
                                        MakeTexture("textures\\..\\..\\outside\\secret")});
    fixture.Write(root.File("data/level.bsp"));
    ScopedCurrentDirectory inData(root.File("data"));
    platform::RecordingDevice device;
    BspLevel level;
    level.SetDevice(&device);
    // The ASSERT inside the lambda leaves only the lambda; a failed load is recorded and the
    // events are still counted.
    const int opens = OpensUnder(outside, [&] { ASSERT_TRUE(level.Load("level.bsp")); });
    EXPECT_EQ(opens, 0);
    ASSERT_EQ(level.textureCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(level.textures[i], nullptr) << i;
        // A found image has its extension added to the record's name, as the linked case below
        // shows, so a name without ".tga" means the search matched nothing.
        EXPECT_EQ(std::strstr(level.textureRecords[i].name, ".tga"), nullptr) << level.textureRecords[i].name;
    }

    // A symbolic link inside the data is the user's own layout, and is followed.
    ASSERT_EQ(::symlink(outside.c_str(), root.File("data/linked").c_str()), 0);
    fixture.Set(kLumpTextures, std::vector<BspTexture>{MakeTexture("linked/secret")});
    fixture.Write(root.File("data/level.bsp"));
    BspLevel linked;
    linked.SetDevice(&device);
    ASSERT_TRUE(linked.Load("level.bsp"));
    EXPECT_STREQ(linked.textureRecords[0].name, "linked/secret.tga");
}

// Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a loader
// that opened one would hang the test.
TEST(HostileLevelTest, AFifoInPlaceOfAnImageIsPassedOverWithoutBlocking) {
    TempDir data;
    data.Put("textures/test/wall.tga");
    ASSERT_EQ(::mkfifo(data.File("textures/test/wall.jpg").c_str(), 0600), 0);
    // Its capital P differs from the name the level asks for, so an exact lookup misses it and
    // only one that ignores case can come upon this FIFO.
    ASSERT_EQ(::mkfifo(data.File("textures/test/Pipe.jpg").c_str(), 0600), 0);
    BspFixture fixture = BspFixture::TwoLeaves();
    fixture.Set(kLumpTextures,
                std::vector<BspTexture>{MakeTexture("textures/test/wall"), MakeTexture("textures/test/pipe")});
    fixture.Write(data.File("level.bsp"));
    ScopedCurrentDirectory inData(data.path());
    platform::RecordingDevice device;
    BspLevel level;
    level.SetDevice(&device);
    ASSERT_TRUE(level.Load("level.bsp"));
    // The search goes on past the FIFO named wall.jpg to the regular file; pipe has no other
    // candidate, so its name stays as written and its texture stays null.
    EXPECT_STREQ(level.textureRecords[0].name, "textures/test/wall.tga");
    EXPECT_STREQ(level.textureRecords[1].name, "textures/test/pipe");
    EXPECT_EQ(level.textures[1], nullptr);
}

}  // namespace
}  // namespace bsptest
