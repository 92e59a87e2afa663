// Malformed files are refused whole, the first fault found kept as the reason; the loader prints nothing.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "bsp/bsp_level.h"
#include "tests/support/bsp_fixture.h"

namespace bsptest {
namespace {

// Reads a whole lump as records of type T, changes one and stores them all back. T must be the
// record type of that lump, and callers name it because it cannot be deduced from a lambda. An
// index past the records throws from at(), so a mistaken case cannot pass by changing nothing.
template <typename T>
void Edit(BspFixture& fixture, int lump, size_t index, const std::function<void(T&)>& change) {
    std::vector<T> records = fixture.Get<T>(lump);
    change(records.at(index));
    fixture.Set(lump, records);
}

// Shifts the directory entry away from what the fixture laid out and leaves the lump's bytes
// alone. The values are captured by copy because the callback runs later, when the file is built
// and these parameters are gone. A fixture holds one header edit, so a second call replaces the
// first.
void EditLump(BspFixture& fixture, int lump, int32_t offsetDelta, int32_t lengthDelta) {
    fixture.editHeader = [=](BspHeader& header) {
        header.lumps[lump].offset += offsetDelta;
        header.lumps[lump].length += lengthDelta;
    };
}

// Gives the entry absolute values where EditLump shifts them. The overflow case needs this: offset
// 2147483639 and length 44 add up to 2147483683, more than 32 signed bits hold, so the end has to
// be worked out in a wider type.
void SetLump(BspFixture& fixture, int lump, int32_t offset, int32_t length) {
    fixture.editHeader = [=](BspHeader& header) { header.lumps[lump] = BspLump{offset, length}; };
}

struct RefusalCase {
    const char* name;
    // Makes the one change that turns a sound fixture into a faulty one.
    std::function<void(BspFixture&)> breakIt;
    const char* reason;  // "%s" stands for the file size
};

// Builds the file's bytes once more just to measure them, header edit included, because some
// reasons quote the file size.
long long SizeOf(const BspFixture& fixture) { return static_cast<long long>(fixture.Build().size()); }

// Each case breaks the two-leaf level, whose sizes reappear in the reasons: 1 plane, 1 node, 2
// leaves, 2 leaf faces, 1 texture, 2 faces, 4 vertices and 6 mesh indices. A negative child is
// leaf -1 - child, so -10 is leaf 9 and INT_MIN is leaf 2147483647, with no overflow on the way.
// Child nodes must come after their parent, which rules out cycles in the tree.
const RefusalCase kCases[] = {
    {"lump with a negative offset", [](BspFixture& f) { EditLump(f, kLumpFaces, -1000, 0); },
     "lump 13 (faces) has a negative offset (%)"},
    {"lump with a negative length", [](BspFixture& f) { SetLump(f, kLumpPlanes, 144, -16); },
     "lump 2 (planes) has a negative length (-16)"},
    {"lump running past the end", [](BspFixture& f) { EditLump(f, kLumpVisibility, 0, 1); },
     "lump 16 (visibility) ends past the end of the file (offset %, length %, file of %s bytes)"},
    {"lump whose end overflows 32 bits", [](BspFixture& f) { SetLump(f, kLumpVertices, INT_MAX - 8, 44); },
     "lump 10 (vertices) ends past the end of the file (offset 2147483639, length 44, file of %s bytes)"},
    {"visibility lump too short for its header",
     [](BspFixture& f) {
         // Four bytes hold the cluster count but not the row length, so the lump must be refused
         // before its header is read.
         f.lumps[kLumpVisibility] = {2, 0, 0, 0};
     },
     "the visibility lump of 4 bytes has no room for its 8-byte header"},
    {"negative cluster count",
     [](BspFixture& f) {
         f.SetVisibility(-2, 1, {1, 3});
     },
     "the visibility header gives -2 clusters of 1 bytes"},
    {"negative row length",
     [](BspFixture& f) {
         f.SetVisibility(2, -1, {1, 3});
     },
     "the visibility header gives 2 clusters of -1 bytes"},
    {"rows longer than the lump",
     [](BspFixture& f) {
         // 2 rows of 3 bytes after the 8-byte header need 14 bytes, one more than the 13 there
         // are.
         f.SetVisibility(2, 3, {1, 3, 0, 0, 0});
     },
     "the visibility rows (2 clusters of 3 bytes) overrun the lump of 13 bytes"},
    {"rows whose size overflows 32 bits",
     [](BspFixture& f) {
         // The product needs 62 bits. Cut to 32 bits it would come out as 1 and seem to fit the 2
         // bytes of rows.
         f.SetVisibility(INT_MAX, INT_MAX, {1, 3});
     },
     "the visibility rows (2147483647 clusters of 2147483647 bytes) overrun the lump of 10 bytes"},
    {"node plane past the planes",
     [](BspFixture& f) { Edit<BspNode>(f, kLumpNodes, 0, [](BspNode& n) { n.plane = 9999; }); },
     "node 0 names plane 9999 of 1"},
    {"negative node plane", [](BspFixture& f) { Edit<BspNode>(f, kLumpNodes, 0, [](BspNode& n) { n.plane = -1; }); },
     "node 0 names plane -1 of 1"},
    {"child node past the nodes",
     [](BspFixture& f) { Edit<BspNode>(f, kLumpNodes, 0, [](BspNode& n) { n.children[1] = 3; }); },
     "node 0 names child node 3 of 1"},
    {"node that is its own child",
     [](BspFixture& f) { Edit<BspNode>(f, kLumpNodes, 0, [](BspNode& n) { n.children[0] = 0; }); },
     "node 0 names child node 0, which does not come after it"},
    {"child leaf past the leaves",
     [](BspFixture& f) { Edit<BspNode>(f, kLumpNodes, 0, [](BspNode& n) { n.children[0] = -10; }); },
     "node 0 names leaf 9 of 2"},
    {"child leaf at the most negative index",
     [](BspFixture& f) { Edit<BspNode>(f, kLumpNodes, 0, [](BspNode& n) { n.children[0] = INT_MIN; }); },
     "node 0 names leaf 2147483647 of 2"},
    {"leaf-face run past the leaf faces",
     [](BspFixture& f) { Edit<BspLeaf>(f, kLumpLeaves, 1, [](BspLeaf& l) { l.leafFaceCount = 5; }); },
     "leaf 1 lists 5 leaf faces from 1 of 2"},
    {"leaf-face run with a negative start",
     [](BspFixture& f) { Edit<BspLeaf>(f, kLumpLeaves, 0, [](BspLeaf& l) { l.firstLeafFace = -1; }); },
     "leaf 0 lists 1 leaf faces from -1 of 2"},
    {"leaf-face run with a negative length",
     [](BspFixture& f) { Edit<BspLeaf>(f, kLumpLeaves, 0, [](BspLeaf& l) { l.leafFaceCount = -1; }); },
     "leaf 0 lists -1 leaf faces from 0 of 2"},
    {"leaf-face run whose end overflows 32 bits",
     [](BspFixture& f) { Edit<BspLeaf>(f, kLumpLeaves, 1, [](BspLeaf& l) { l.leafFaceCount = INT_MAX; }); },
     "leaf 1 lists 2147483647 leaf faces from 1 of 2"},
    {"leaf face past the faces",
     [](BspFixture& f) {
         // Leaf 1 lists its faces from entry 1, so following the 7 would lead past the two faces.
         f.Set(kLumpLeafFaces, std::vector<int32_t>{0, 7});
     },
     "leaf face 1 names face 7 of 2"},
    {"negative leaf face",
     [](BspFixture& f) {
         f.Set(kLumpLeafFaces, std::vector<int32_t>{-1, 1});
     },
     "leaf face 0 names face -1 of 2"},
    {"drawn face with a texture past the textures",
     [](BspFixture& f) { Edit<BspFace>(f, kLumpFaces, 1, [](BspFace& x) { x.texture = 1; }); },
     "face 1 names texture 1 of 1"},
    {"mesh face with a negative texture",
     [](BspFixture& f) {
         Edit<BspFace>(f, kLumpFaces, 0, [](BspFace& x) {
             // Type 3 is drawn as type 1 is, so its texture is checked too.
             x.type = 3;
             x.texture = -1;
         });
     },
     "face 0 names texture -1 of 1"},
    {"vertex run past the vertices",
     [](BspFixture& f) { Edit<BspFace>(f, kLumpFaces, 0, [](BspFace& x) { x.firstVertex = 2; }); },
     "face 0 uses 4 vertices from 2 of 4"},
    {"negative vertex count",
     [](BspFixture& f) { Edit<BspFace>(f, kLumpFaces, 0, [](BspFace& x) { x.vertexCount = -4; }); },
     "face 0 uses -4 vertices from 0 of 4"},
    {"mesh-index run past the mesh indices",
     [](BspFixture& f) { Edit<BspFace>(f, kLumpFaces, 1, [](BspFace& x) { x.firstMeshIndex = 3; }); },
     "face 1 uses 6 mesh indices from 3 of 6"},
    {"mesh-index run whose end overflows 32 bits",
     [](BspFixture& f) {
         Edit<BspFace>(f, kLumpFaces, 0, [](BspFace& x) {
             // Start plus count goes past INT_MAX; wrapped to 32 bits the end would be negative
             // and look as if it lay before the 6 indices.
             x.firstMeshIndex = INT_MAX;
             x.meshIndexCount = 3;
         });
     },
     "face 0 uses 3 mesh indices from 2147483647 of 6"},
    {"mesh index beyond the face's vertices",
     [](BspFixture& f) {
         // Mesh indices count from the face's own first vertex, so with 4 vertices 0 to 3 are
         // allowed and 4 is the first one outside.
         f.Set(kLumpMeshIndices, std::vector<int32_t>{0, 1, 2, 0, 2, 4});
     },
     "face 0 has mesh index 4 outside its 4 vertices"},
    {"negative mesh index",
     [](BspFixture& f) {
         f.Set(kLumpMeshIndices, std::vector<int32_t>{0, -1, 2, 0, 2, 3});
     },
     "face 0 has mesh index -1 outside its 4 vertices"},
};

// '%' in an expected reason matches any run of characters; "%s" is the file's size.
bool Matches(const std::string& text, const std::string& pattern) {
    // Walks the pattern with p and the text with t; ordinary characters must agree one by one.
    size_t t = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        if (pattern[p] == '%') {
            // The literal text between this '%' and the following one, or the end of the pattern.
            // If there is no other '%', the length passed is huge and substr stops at the end.
            std::string next = pattern.substr(p + 1, pattern.find('%', p + 1) - p - 1);
            size_t found = text.find(next, t);
            if (found == std::string::npos) return false;
            // Moves to where the literal text begins, not past it, because the loop still compares
            // it. With "offset %, length" against "offset 1200, length", the '%' takes 1200 and
            // goes on at the comma. The first place found is final.
            t = found;
            continue;
        }
        if (t >= text.size() || text[t] != pattern[p]) return false;
        ++t;
    }
    // Text left over after the pattern is a mismatch, so a reason cannot pass with something extra
    // at its end.
    return t == text.size();
}

TEST(RefusalTest, EachFaultRefusesTheFileWithItsReasonAndFreesEverything) {
    TempDir dir;
    const std::string path = dir.File("level.bsp");
    for (const RefusalCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a new sound level, so the fault it adds is the only one and the
        // reason reported must be its own.
        BspFixture fixture = BspFixture::TwoLeaves();
        c.breakIt(fixture);
        fixture.Write(path);
        std::string reason = c.reason;
        // The size goes in before matching, since Matches would take the '%' of "%s" for a
        // wildcard.
        size_t size = reason.find("%s");
        if (size != std::string::npos) reason.replace(size, 2, std::to_string(SizeOf(fixture)));

        BspLevel level;
        testing::internal::CaptureStderr();
        bool loaded = level.Load(path.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(loaded);
        // The line is put together from program name, path and the recorded refusal, so the
        // wording is tested without the loader printing anything.
        std::string line = RefusalLine("bspview", path.c_str(), level.Refusal());
        EXPECT_TRUE(Matches(line, "bspview: " + path + ": " + reason)) << line;
        // The same emptiness is asked for whichever lump is at fault, so a level refused late
        // keeps no array read before the fault was found.
        EXPECT_EQ(level.faces, nullptr);
        EXPECT_EQ(level.vertices, nullptr);
        EXPECT_EQ(level.visData, nullptr);
        EXPECT_EQ(level.textures, nullptr);
        EXPECT_EQ(level.faceCount, 0);
        EXPECT_EQ(level.nodeCount, 0);
        EXPECT_EQ(level.faceVisibility.words, nullptr);
    }
}

TEST(RefusalTest, ShortHeaderIsRefused) {
    TempDir dir;
    // 4 + 96 = 100 bytes: the magic is there, but the directory is cut off.
    dir.Put("short.bsp", "IBSP" + std::string(96, '\0'));
    BspLevel level;
    EXPECT_FALSE(level.Load(dir.File("short.bsp").c_str()));
    // The name in the line is the one passed here, not the path that was loaded.
    EXPECT_EQ(RefusalLine("bsprender", "s.bsp", level.Refusal()),
              "bsprender: s.bsp: the file of 100 bytes is shorter than its 144-byte header");
}

TEST(RefusalTest, AMissingFileIsAReasonAndASoundLoadClearsIt) {
    TempDir dir;
    // One level serves both loads, so the second has to wipe the reason left by the first.
    BspLevel level;
    EXPECT_FALSE(level.Load(dir.File("missing.bsp").c_str()));
    EXPECT_EQ(level.Refusal().reason, BspRefusal::kCannotOpen);
    BspFixture::TwoLeaves().Write(dir.File("good.bsp"));
    EXPECT_TRUE(level.Load(dir.File("good.bsp").c_str()));
    EXPECT_EQ(level.Refusal().reason, BspRefusal::kNone);
}

// What the viewer never follows may hold anything: the lumps it doesn't read, and the indices of
// faces it doesn't draw.
TEST(RefusalTest, WhatIsNeverFollowedIsNotChecked) {
    TempDir dir;
    BspFixture fixture = BspFixture::TwoLeaves();
    fixture.editHeader = [](BspHeader& header) {
        header.lumps[kLumpEntities] = BspLump{-50, 1 << 30};
        header.lumps[kLumpModels] = BspLump{INT_MAX, INT_MAX};
    };
    std::vector<BspFace> faces = fixture.Get<BspFace>(kLumpFaces);
    // The new faces go at the end, which keeps the leaf faces pointing at 0 and 1. Their types, 2
    // and 4, are not drawn, so their impossible textures and runs must pass.
    faces.push_back(MakeFace(2, 99, -7, 1 << 30, INT_MAX, 5, 88));
    faces.push_back(MakeFace(4, -3, 100, 4, -1, 6, 77));
    fixture.Set(kLumpFaces, faces);
    std::vector<BspLeaf> leaves = fixture.Get<BspLeaf>(kLumpLeaves);
    leaves[0].cluster = 12345;  // beyond the visibility rows: drawn, not refused
    fixture.Set(kLumpLeaves, leaves);
    // Reads the lump back after the longer list was stored, so this edit keeps the two added
    // faces.
    std::vector<BspFace> drawn = fixture.Get<BspFace>(kLumpFaces);
    drawn[1].lightmap = -77;        // any negative lightmap means none
    drawn[0].lightmap = INT32_MAX;  // past the lump: drawn without a lightmap
    fixture.Set(kLumpFaces, drawn);
    fixture.Write(dir.File("level.bsp"));
    BspLevel level;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(level.Load(dir.File("level.bsp").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Two faces from the fixture and two added: those not drawn are still loaded and counted.
    EXPECT_EQ(level.faceCount, 4);
}

}  // namespace
}  // namespace bsptest
