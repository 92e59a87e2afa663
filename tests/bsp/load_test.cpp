// Reading a level file into the level's arrays. These levels have no device: only the arrays and the
// visibility set are made.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "bsp/bsp_level.h"
#include "extensions/gamedata/entity_lump.h"
#include "tests/support/bsp_fixture.h"

namespace bsptest {
namespace {

// Holds for a level never loaded and for one whose load failed: the two must look alike, with no
// pointer set and no count above zero. The device is not among the checks, since it is set apart
// from loading.
void ExpectFresh(const BspLevel& level) {
    EXPECT_EQ(level.vertexBuffer, nullptr);
    EXPECT_EQ(level.indexBuffer, nullptr);
    EXPECT_EQ(level.textures, nullptr);
    EXPECT_EQ(level.lightmapTextures, nullptr);
    EXPECT_EQ(level.planes, nullptr);
    EXPECT_EQ(level.nodes, nullptr);
    EXPECT_EQ(level.leaves, nullptr);
    EXPECT_EQ(level.leafFaces, nullptr);
    EXPECT_EQ(level.visData, nullptr);
    EXPECT_EQ(level.lightmapData, nullptr);
    EXPECT_EQ(level.textureRecords, nullptr);
    EXPECT_EQ(level.vertices, nullptr);
    EXPECT_EQ(level.faces, nullptr);
    EXPECT_EQ(level.meshIndices, nullptr);
    EXPECT_EQ(level.faceVisibility.words, nullptr);
    EXPECT_EQ(level.faceVisibility.wordCount, 0);
    int32_t counts[] = {level.planeCount,    level.nodeCount,       level.leafCount,          level.leafFaceCount,
                        level.vertexCount,   level.faceCount,       level.meshIndexUnitCount, level.textureCount,
                        level.lightmapCount, level.visClusterCount, level.visBytesPerCluster};
    for (int32_t count : counts)
        EXPECT_EQ(count, 0);
}

class LoadTest : public ::testing::Test {
protected:
    // Writes the fixture to disk and loads it by path, handing back the loader's own answer so
    // that a test can expect either outcome. The name is the same each time, so a second call
    // within a test replaces the first file.
    bool Load(const BspFixture& fixture, BspLevel& level) {
        std::string path = dir.File("level.bsp");
        fixture.Write(path);
        return level.Load(path.c_str());
    }
    // GoogleTest builds the fixture class anew for each test, so no test sees a file written by
    // another.
    TempDir dir;
};

TEST_F(LoadTest, FreshLevelIsEmptyAndSetDeviceReportsNull) {
    BspLevel level;
    ExpectFresh(level);
    EXPECT_EQ(level.device, nullptr);
    EXPECT_FALSE(level.SetDevice(nullptr));
}

TEST_F(LoadTest, MissingFileFailsAndLeavesTheLevelFresh) {
    BspLevel level;
    // Only one capture of stderr can be active at a time, so each one has to be ended by
    // GetCapturedStderr before the next begins.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(level.Load(dir.File("absent.bsp").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ExpectFresh(level);
}

TEST_F(LoadTest, ReadsEveryArrayAsTheFileHoldsIt) {
    BspFixture fixture = BspFixture::TwoLeaves();
    BspLevel level;
    ASSERT_TRUE(Load(fixture, level));
    EXPECT_EQ(level.textureCount, 1);
    EXPECT_STREQ(level.textureRecords[0].name, "textures/test/wall");
    // The array has a slot for the record, but without a device no texture is made to fill it.
    EXPECT_EQ(level.textures[0], nullptr);
    EXPECT_EQ(level.planeCount, 1);
    EXPECT_EQ(level.nodeCount, 1);
    // A negative child names a leaf, counted from -1: -2 is leaf 1, as -1 - (-2) = 1.
    EXPECT_EQ(level.nodes[0].children[1], -2);
    EXPECT_EQ(level.leafCount, 2);
    EXPECT_EQ(level.leaves[1].cluster, 1);
    EXPECT_EQ(level.leafFaceCount, 2);
    EXPECT_EQ(level.leafFaces[1], 1);
    EXPECT_EQ(level.vertexCount, 4);
    EXPECT_EQ(level.vertices[3].position[1], 1.0f);
    EXPECT_EQ(level.faceCount, 2);
    EXPECT_EQ(level.faces[1].lightmap, -1);
    // Mesh indices are counted in 16-bit units, though the file holds them as 32-bit values: 6
    // indices are 24 bytes, hence 12 units.
    EXPECT_EQ(level.meshIndexUnitCount, 12);
    EXPECT_EQ(std::memcmp(level.meshIndices, fixture.lumps[kLumpMeshIndices].data(), 24), 0);
    EXPECT_EQ(level.lightmapCount, 1);
    EXPECT_EQ(level.visClusterCount, 2);
    EXPECT_EQ(level.visBytesPerCluster, 1);
    ASSERT_NE(level.visData, nullptr);
    // With one byte per cluster, byte 1 is the whole row of cluster 1.
    EXPECT_EQ(level.visData[1], 0x03);
    EXPECT_EQ(level.faceVisibility.wordCount, 1);
    ASSERT_NE(level.faceVisibility.words, nullptr);
}

TEST_F(LoadTest, MagicAndVersionAreNotExamined) {
    BspFixture fixture = BspFixture::TwoLeaves();
    // The lump directory is left as built, so the magic and the version are all that sets this
    // file apart from a sound one.
    fixture.editHeader = [](BspHeader& header) {
        std::memcpy(header.magic, "XXXX", 4);
        header.version = 7;
    };
    BspLevel level;
    EXPECT_TRUE(Load(fixture, level));
    EXPECT_EQ(level.faceCount, 2);
}

// Remainders of a lump are dropped: only whole records are allocated and read.
TEST_F(LoadTest, CountsRoundDownAndTheRemainderIsNotRead) {
    struct Case {
        int lump;
        size_t length;
        // A pointer to member lets one loop read a different count of the level for each row.
        int32_t BspLevel::*count;
        int32_t expected;
    };
    // Worked from the record sizes: 100 bytes of 44-byte vertices are 2 and 12 left over, 7 bytes
    // of 2-byte units are 3 and 1 left over, and 103 bytes fall one short of a single 104-byte
    // face.
    const Case cases[] = {
        {kLumpVertices, 100, &BspLevel::vertexCount, 2},
        {kLumpLightmaps, 2 * kLightmapBytes + 100, &BspLevel::lightmapCount, 2},
        {kLumpMeshIndices, 12, &BspLevel::meshIndexUnitCount, 6},
        {kLumpMeshIndices, 7, &BspLevel::meshIndexUnitCount, 3},
        {kLumpFaces, 103, &BspLevel::faceCount, 0},
        {kLumpTextures, 0, &BspLevel::textureCount, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lump " << c.lump << " of " << c.length << " bytes");
        BspFixture fixture;
        // The filler makes senseless records, yet the load succeeds: the fixture has no whole
        // face, node or leaf that would lead to them.
        fixture.lumps[c.lump].assign(c.length, 0x5A);
        // An empty vector has no last byte, so the zero-length row must skip this.
        if (c.length != 0) fixture.lumps[c.lump].back() = 0xEE;
        BspLevel level;
        ASSERT_TRUE(Load(fixture, level));
        EXPECT_EQ(level.*c.count, c.expected);
    }
    // The arrays read are exactly count x record size bytes: the sanitizer build catches any more.
    BspFixture fixture;
    // Seven bytes make three units of two; the seventh byte belongs to no unit and is left out of
    // the comparison below.
    fixture.lumps[kLumpMeshIndices] = {1, 0, 0, 0, 2, 0, 0};
    BspLevel level;
    ASSERT_TRUE(Load(fixture, level));
    EXPECT_EQ(level.meshIndexUnitCount, 3);
    EXPECT_EQ(std::memcmp(level.meshIndices, "\x01\x00\x00\x00\x02\x00", 6), 0);
}

TEST_F(LoadTest, ZeroLengthLumpsGiveEmptyArraysAndNoVisibility) {
    BspFixture fixture;  // every lump empty
    BspLevel level;
    ASSERT_TRUE(Load(fixture, level));
    // An array of no records is still allocated, so after a load null does not stand for "empty".
    // Visibility is the exception: an empty lump has no header to give it rows, and its pointer
    // stays null.
    EXPECT_NE(level.vertices, nullptr);
    EXPECT_NE(level.faces, nullptr);
    EXPECT_NE(level.meshIndices, nullptr);
    EXPECT_NE(level.textures, nullptr);
    EXPECT_NE(level.lightmapTextures, nullptr);
    EXPECT_NE(level.nodes, nullptr);
    EXPECT_EQ(level.faceCount, 0);
    EXPECT_EQ(level.visData, nullptr);
    EXPECT_EQ(level.visClusterCount, 0);
    EXPECT_EQ(level.visBytesPerCluster, 0);
    // 0 / 32 + 1 = 1: the extra word is there even without faces.
    EXPECT_EQ(level.faceVisibility.wordCount, 1);
}

TEST_F(LoadTest, FaceVisibilityHasOneWordPerThirtyTwoFacesPlusOne) {
    // Pairs of face count and word count, from count / 32 + 1: 31 faces need one word, while 32
    // already give two, though one would hold their bits.
    const int32_t cases[][2] = {{0, 1}, {31, 1}, {32, 2}, {64, 3}};
    for (const auto& c : cases) {
        BspFixture fixture;
        // Faces of type 2 are not drawn, so the texture 99 they name is not checked and the
        // fixture can do without textures and vertices.
        fixture.Set(kLumpFaces, std::vector<BspFace>(c[0], MakeFace(2, 99, 0, 0, 0, 0, 99)));
        BspLevel level;
        ASSERT_TRUE(Load(fixture, level));
        EXPECT_EQ(level.faceVisibility.wordCount, c[1]) << c[0] << " faces";
        for (int w = 0; w < c[1]; ++w)
            EXPECT_EQ(level.faceVisibility.words[w], 0u);
    }
}

TEST_F(LoadTest, VisibilityRowsComeFromTheLumpHeaderNotItsLength) {
    BspFixture fixture = BspFixture::TwoLeaves();
    // The header gives 2 clusters of 1 byte, so the rows take 2 of the 5 bytes that follow it.
    fixture.SetVisibility(2, 1, {0x01, 0x03, 0xFF, 0xFF, 0xFF});  // three spare bytes after the rows
    BspLevel level;
    ASSERT_TRUE(Load(fixture, level));
    EXPECT_EQ(level.visClusterCount, 2);
    EXPECT_EQ(level.visBytesPerCluster, 1);
    EXPECT_EQ(level.visData[0], 0x01);
}

// The entity lump is read only when asked for, and a lump unsound for it leaves it unread: it never
// refuses a level that loads without it.
TEST_F(LoadTest, TheEntityLumpIsReadOnlyUnderItsOptionAndNeverRefuses) {
    const std::string text = "{ \"classname\" \"worldspawn\" }";
    BspFixture sound = BspFixture::TwoLeaves();
    sound.lumps[kLumpEntities].assign(text.begin(), text.end());
    for (bool entities : {false, true}) {
        BspLevel level;
        // The option has to be set before the load, which is when the lump is read or passed over.
        level.extensions.entities = entities;
        ASSERT_TRUE(Load(sound, level));
        if (!entities) {
            EXPECT_EQ(level.entityText, nullptr);
            continue;
        }
        ASSERT_NE(level.entityText, nullptr);
        // The string is built from the byte count, so the comparison does not lean on a terminator
        // after the text.
        EXPECT_EQ(std::string(level.entityText, static_cast<size_t>(level.entityTextBytes)), text);
        // Releasing clears both the pointer and the length, so that neither outlives the text.
        level.ReleaseAll();
        EXPECT_EQ(level.entityText, nullptr);
        EXPECT_EQ(level.entityTextBytes, 0);
    }
    struct Case {
        const char* what;
        std::function<void(BspFixture&)> edit;
    };
    // The first three rows falsify only the directory entry. The last stores a real lump one byte
    // over the limit, which lies within the file, so the size bound alone can turn it down.
    const Case cases[] = {
        {"negative offset",
         [](BspFixture& f) { f.editHeader = [](BspHeader& h) { h.lumps[kLumpEntities].offset = -8; }; }},
        {"negative length",
         [](BspFixture& f) { f.editHeader = [](BspHeader& h) { h.lumps[kLumpEntities].length = -1; }; }},
        {"past the end",
         [](BspFixture& f) { f.editHeader = [](BspHeader& h) { h.lumps[kLumpEntities].length = 1 << 30; }; }},
        {"over the bound", [](BspFixture& f) { f.lumps[kLumpEntities].assign(kMaxEntityLumpBytes + 1, ' '); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy for each row keeps one row's edit from reaching the next.
        BspFixture fixture = sound;
        c.edit(fixture);
        BspLevel level;
        level.extensions.entities = true;
        ASSERT_TRUE(Load(fixture, level));
        EXPECT_EQ(level.entityText, nullptr);
        // The two faces show that the rest of the level was loaded although the entity text was
        // not.
        EXPECT_EQ(level.faceCount, 2);
    }
    // The lumps no row reads may be anything, with the option or without it.
    BspFixture wild = sound;
    // Offset and length are both at the 32-bit maximum, so their sum does not fit 32 bits either.
    // None of these lumps may stop the load, whichever way the option is set.
    wild.editHeader = [](BspHeader& header) {
        for (int lump : {kLumpEntities, kLumpLeafBrushes, kLumpModels, kLumpBrushes, kLumpBrushSides, kLumpEffects,
                         kLumpLightVolumes})
            header.lumps[lump] = BspLump{INT32_MAX, INT32_MAX};
    };
    for (bool entities : {false, true}) {
        BspLevel level;
        level.extensions.entities = entities;
        EXPECT_TRUE(Load(wild, level)) << entities;
        EXPECT_EQ(level.entityText, nullptr);
    }
}

TEST_F(LoadTest, LoadingLeavesNoFileOpen) {
    BspFixture fixture = BspFixture::TwoLeaves();
    // Taken before the first load and compared after both levels are gone, so it covers the
    // successful path and the refused one.
    int before = OpenFileDescriptorCount();
    {
        BspLevel level;
        ASSERT_TRUE(Load(fixture, level));
    }
    {
        BspFixture broken = fixture;
        // The four bytes are one little-endian index, 9, where the level has two faces. The file
        // exists and has to be opened before this can be found, so the refusal must close it
        // again.
        broken.lumps[kLumpLeafFaces] = {9, 0, 0, 0};
        BspLevel level;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Load(broken, level));
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(OpenFileDescriptorCount(), before);
}

}  // namespace
}  // namespace bsptest
