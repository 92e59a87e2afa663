// Every OpenArena level loads, and what it loads agrees with the file read byte by byte here.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "bsp/bsp_level.h"
#include "platform/linux/recording_device.h"
#include "tests/support/bsp_fixture.h"
#include "tests/support/real_levels.h"

namespace bsptest {
namespace {

// A file that cannot be opened gives an empty vector rather than an error, which is why the caller
// checks the size before it reads the header.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies the bytes, so the offset need not be aligned. The four bytes from it must lie within the
// vector, and they are taken in the machine's own byte order, which has to be little-endian like
// the file's.
int32_t Int32At(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

struct RawLump {
    int32_t offset;
    int32_t length;
};

// The directory starts at byte 8, after the magic and the version, with 8 bytes per lump: lump 13
// has its offset at byte 112 and its length at 116. Lump 16 ends at 144, the size of the header.
RawLump LumpOf(const std::vector<uint8_t>& bytes, int lump) {
    return RawLump{Int32At(bytes, 8 + 8 * lump), Int32At(bytes, 12 + 8 * lump)};
}

TEST(RealLevelsTest, EveryOpenArenaLevelLoads) {
    const std::string data = RealDataDir();
    if (data.empty()) GTEST_SKIP() << kNoRealDataMessage;
    const std::vector<std::string> levels = RealLevels(data);
    EXPECT_GE(levels.size(), 38u);
    for (const std::string& path : levels) {
        BspLevel level;
        // Captured afresh for each level, so output is noticed at the level that caused it. The
        // checks are EXPECT, so one failing level does not hide those after it.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(level.Load(path.c_str())) << path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_GT(level.faceCount, 0) << path;
    }
}

TEST(RealLevelsTest, CountsAgreeWithTheLumpDirectory) {
    const std::string data = RealDataDir();
    if (data.empty()) GTEST_SKIP() << kNoRealDataMessage;
    for (const char* name : {"oasago2", "oa_thor", "aggressor", "am_underworks2"}) {
        SCOPED_TRACE(name);
        const std::string path = data + "/maps/" + name + ".bsp";
        const std::vector<uint8_t> bytes = ReadAll(path);
        // LumpOf reads within the first 144 bytes without checking, so a missing or stunted file
        // has to stop here.
        ASSERT_GT(bytes.size(), 144u);
        BspLevel level;
        ASSERT_TRUE(level.Load(path.c_str()));
        // Lump numbers and record sizes are written out as plain numbers, so the expected counts
        // do not depend on the loader's own structs and constants. The divisions drop a remainder
        // just as the loader does.
        EXPECT_EQ(level.textureCount, LumpOf(bytes, 1).length / 72);
        EXPECT_EQ(level.planeCount, LumpOf(bytes, 2).length / 16);
        EXPECT_EQ(level.nodeCount, LumpOf(bytes, 3).length / 36);
        EXPECT_EQ(level.leafCount, LumpOf(bytes, 4).length / 48);
        EXPECT_EQ(level.leafFaceCount, LumpOf(bytes, 5).length / 4);
        EXPECT_EQ(level.vertexCount, LumpOf(bytes, 10).length / 44);
        EXPECT_EQ(level.meshIndexUnitCount, LumpOf(bytes, 11).length / 2);
        EXPECT_EQ(level.faceCount, LumpOf(bytes, 13).length / 104);
        EXPECT_EQ(level.lightmapCount, LumpOf(bytes, 14).length / 49152);
        const RawLump vis = LumpOf(bytes, 16);
        // The lump opens with two 32-bit numbers, the clusters and the bytes per row; the rows
        // follow from byte 8.
        EXPECT_EQ(level.visClusterCount, Int32At(bytes, vis.offset));
        EXPECT_EQ(level.visBytesPerCluster, Int32At(bytes, vis.offset + 4));
        EXPECT_EQ(std::memcmp(level.visData, bytes.data() + vis.offset + 8,
                              size_t(level.visClusterCount) * level.visBytesPerCluster),
                  0);

        // The face types as they lie in the file, field at byte 8 of each 104-byte record.
        const RawLump faces = LumpOf(bytes, 13);
        // Types 1 and 3 are counted on both sides, from the raw bytes and from the loaded records,
        // and the totals compared. The check for more than zero keeps two empty counts from
        // passing as agreement.
        int rawDrawn = 0;
        int loadedDrawn = 0;
        for (int32_t i = 0; i < faces.length / 104; ++i) {
            int32_t type = Int32At(bytes, faces.offset + 104 * size_t(i) + 8);
            rawDrawn += type == 1 || type == 3;
            loadedDrawn += level.faces[i].type == 1 || level.faces[i].type == 3;
        }
        EXPECT_EQ(loadedDrawn, rawDrawn);
        EXPECT_GT(rawDrawn, 0);
        // The last texture name as the file spells it (the level has no device: names stay unextended).
        const RawLump textures = LumpOf(bytes, 1);
        // Finds the last record by its index, so the level must have at least one texture. Of its
        // 72 bytes, at most the first 64, the name, are compared.
        const char* lastName =
            reinterpret_cast<const char*>(bytes.data() + textures.offset + 72 * size_t(level.textureCount - 1));
        EXPECT_EQ(std::strncmp(level.textureRecords[level.textureCount - 1].name, lastName, 64), 0);
    }
}

// With the data folder as the current directory most textures are found (the rest name shader
// scripts, not images), names are extended in place, and every file opened is closed again.
TEST(RealLevelsTest, TexturesAreFoundUnderTheCurrentDirectoryAndNoFileStaysOpen) {
    const std::string data = RealDataDir();
    if (data.empty()) GTEST_SKIP() << kNoRealDataMessage;
    // Declared outside the block because it must outlive the level, which gives its objects back
    // to the device when it is destroyed.
    platform::RecordingDevice device;
    const int before = OpenFileDescriptorCount();
    {
        // The level's path is relative, so this must come before the load. Being declared first,
        // it is also undone last, after the level is gone.
        ScopedCurrentDirectory inside(data);
        BspLevel level;
        level.SetDevice(&device);
        ASSERT_TRUE(level.Load("maps/oasago2.bsp"));
        int found = 0;
        for (int32_t i = 0; i < level.textureCount; ++i) {
            const std::string name = level.textureRecords[i].name;
            // The length test keeps a name that is nothing but an extension from counting as
            // extended.
            const bool extended = name.size() > 4 && (name.compare(name.size() - 4, 4, ".jpg") == 0 ||
                                                      name.compare(name.size() - 4, 4, ".tga") == 0);
            found += level.textures[i] != nullptr;
            // Checks both directions for each record: a found texture has its extension added to
            // the name, and a texture not found keeps its name bare.
            EXPECT_EQ(extended, level.textures[i] != nullptr) << name;
        }
        // Whole-number arithmetic rounds the bound down: of 10 textures, 6 must be found.
        EXPECT_GE(found, level.textureCount * 2 / 3) << found << " of " << level.textureCount;
        EXPECT_EQ(OpenFileDescriptorCount(), before);
    }
    // Counted after the block has destroyed the level, so an object still alive here was not
    // released.
    EXPECT_EQ(device.LiveObjects(), 0);
}

}  // namespace
}  // namespace bsptest
