// Curved surfaces in a level on the recording device: tessellated at load into the level's buffers,
// drawn like a flat face with their own texture and lightmap, and only with the patches extension.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "bsp/bsp_level.h"
#include "bsp/level_vertex.h"
#include "extensions/patches/patch_tessellation.h"
#include "platform/linux/recording_device.h"
#include "tests/support/bsp_fixture.h"

namespace bsptest {
namespace {

using platform::RecordingDevice;

const D3DXVECTOR3 kFront(1, 0, 0);  // leaf 0, which lists both faces

const int32_t kFileVertices = 13;  // the quad's 4, then the patch's 3 x 3

// A 3 x 3 grid bent along its height, so it is cut into more than one row of triangles.
std::vector<BspVertex> PatchControls() {
    std::vector<BspVertex> controls;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            BspVertex p{};
            p.position[0] = 16.0f * i;
            p.position[1] = 16.0f * j;
            p.position[2] = j == 1 ? 24.0f : 0.0f;
            p.textureCoord[0] = 0.5f * i;
            p.lightmapCoord[1] = 0.5f * j;
            p.normal[2] = 1.0f;
            controls.push_back(p);
        }
    }
    return controls;
}

BspFace PatchFace(int32_t texture, int32_t lightmap, int32_t firstVertex, int32_t vertexCount, int32_t width,
                  int32_t height) {
    BspFace face = MakeFace(2, texture, firstVertex, vertexCount, 0, 0, lightmap);
    face.patchSize[0] = width;
    face.patchSize[1] = height;
    return face;
}

// Face 0 a quad (texture 0, lightmap 0), face 1 a patch (texture 1, lightmap 1); leaf 0 lists both.
// The mesh-index lump ends in half an index, so the patches' indices start after a gap.
BspFixture PatchLevel(const BspFace& patch) {
    BspFixture fixture = BspFixture::TwoLeaves();
    fixture.Set(kLumpTextures, std::vector<BspTexture>{MakeTexture("a"), MakeTexture("b")});
    fixture.lumps[kLumpLightmaps].assign(2 * kLightmapBytes, 0);
    std::vector<BspVertex> vertices = fixture.Get<BspVertex>(kLumpVertices);
    const std::vector<BspVertex> controls = PatchControls();
    vertices.insert(vertices.end(), controls.begin(), controls.end());
    fixture.Set(kLumpVertices, vertices);
    fixture.lumps[kLumpMeshIndices].resize(26);
    fixture.Set(kLumpFaces, std::vector<BspFace>{MakeFace(1, 0, 0, 4, 0, 6, 0), patch});
    fixture.Set(kLumpLeaves, std::vector<BspLeaf>{MakeLeaf(0, 0, 2), MakeLeaf(1, 0, 0)});
    return fixture;
}

class PatchLevelTest : public ::testing::Test {
protected:
    bool Load(const BspFixture& fixture, bool patches) {
        fixture.Write(dir.File("level.bsp"));
        ScopedCurrentDirectory inside(dir.path());
        level = std::make_unique<BspLevel>();
        level->SetDevice(&device);
        level->extensions.patches = patches;
        device.ClearCalls();
        const bool loaded = level->Load(dir.File("level.bsp").c_str());
        loadCalls = device.calls;
        return loaded;
    }
    std::vector<std::string> Frame() {
        device.ClearCalls();
        level->Render(kFront);
        std::vector<std::string> calls;
        for (const std::string& call : device.calls) {
            if (call.rfind("DrawIndexedPrimitive", 0) == 0 || call.rfind("SetTexture(", 0) == 0) calls.push_back(call);
        }
        return calls;
    }
    std::string Label(const void* object) const { return device.LabelOf(object); }
    int LoadCalls(const std::string& call) const {
        return static_cast<int>(std::count(loadCalls.begin(), loadCalls.end(), call));
    }

    TempDir dir;
    RecordingDevice device;
    std::unique_ptr<BspLevel> level;  // destroyed before the device
    std::vector<std::string> loadCalls;
};

TEST_F(PatchLevelTest, APatchIsDrawnOncePerFrameWithItsTextureAndLightmap) {
    ASSERT_TRUE(Load(PatchLevel(PatchFace(1, 1, 4, 9, 3, 3)), true));
    for (int32_t i = 0; i < level->textureCount; ++i)
        device.CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &level->textures[i], nullptr);

    const std::vector<BspVertex> controls = PatchControls();
    const PatchSubdivision cut = ChoosePatchSubdivision(controls.data(), 3, 3);
    ASSERT_EQ(cut.columns, std::vector<int>{1});  // flat across, bent down
    ASSERT_GT(cut.rows[0], 1);
    const int vertices = PatchGridColumns(cut) * PatchGridRows(cut);
    const int triangles = 2 * (PatchGridColumns(cut) - 1) * (PatchGridRows(cut) - 1);
    // 13 half indices in the file: the patch's start at whole index 7.
    const std::string patchDraw =
        "DrawIndexedPrimitive(4,13,0," + std::to_string(vertices) + ",7," + std::to_string(triangles) + ")";
    const std::vector<std::string> expected = {
        "SetTexture(0,null)",
        "SetTexture(1,null)",
        "SetTexture(0," + Label(level->textures[0]) + ")",
        "SetTexture(1," + Label(level->lightmapTextures[0]) + ")",
        "DrawIndexedPrimitive(4,0,0,4,0,2)",
        "SetTexture(0," + Label(level->textures[1]) + ")",
        "SetTexture(1," + Label(level->lightmapTextures[1]) + ")",
        patchDraw,
    };
    EXPECT_EQ(Frame(), expected);
    EXPECT_EQ(Frame(), expected);

    // The tessellation follows the file's data in the same buffers, each part written by one lock.
    auto* vertexBuffer = static_cast<platform::RecordingVertexBuffer*>(level->vertexBuffer);
    auto* indexBuffer = static_cast<platform::RecordingIndexBuffer*>(level->indexBuffer);
    ASSERT_EQ(vertexBuffer->bytes.size(), static_cast<size_t>(kFileVertices + vertices) * 44);
    ASSERT_EQ(indexBuffer->bytes.size(), 26u + 2u + static_cast<size_t>(triangles) * 12);
    LevelVertex first;
    std::memcpy(&first, vertexBuffer->bytes.data() + kFileVertices * 44, 44);
    const LevelVertex corner = MakeLevelVertex(controls[0]);
    EXPECT_EQ(std::memcmp(&first, &corner, 44), 0);
    LevelVertex last;
    std::memcpy(&last, vertexBuffer->bytes.data() + (kFileVertices + vertices - 1) * 44, 44);
    const LevelVertex farCorner = MakeLevelVertex(controls[8]);
    EXPECT_EQ(std::memcmp(&last, &farCorner, 44), 0);
    std::vector<uint32_t> indices(static_cast<size_t>(triangles) * 3);
    std::memcpy(indices.data(), indexBuffer->bytes.data() + 28, indices.size() * 4);
    EXPECT_EQ(indices, level->patchTable.indices);
    EXPECT_LT(*std::max_element(indices.begin(), indices.end()), static_cast<uint32_t>(vertices));
    const std::string vb = Label(level->vertexBuffer);
    const std::string ib = Label(level->indexBuffer);
    EXPECT_EQ(LoadCalls(vb + ".Lock(0," + std::to_string(kFileVertices * 44) + ",0)"), 1);
    EXPECT_EQ(
        LoadCalls(vb + ".Lock(" + std::to_string(kFileVertices * 44) + "," + std::to_string(vertices * 44) + ",0)"), 1);
    EXPECT_EQ(LoadCalls(ib + ".Lock(0,26,0)"), 1);
    EXPECT_EQ(LoadCalls(ib + ".Lock(28," + std::to_string(triangles * 12) + ",0)"), 1);
}

TEST_F(PatchLevelTest, WithoutTheOptionAPatchIsNeitherMadeNorDrawn) {
    ASSERT_TRUE(Load(PatchLevel(PatchFace(1, 1, 4, 9, 3, 3)), false));
    EXPECT_TRUE(level->patchTable.draws.empty());
    EXPECT_TRUE(level->patchTable.vertices.empty());
    const std::vector<std::string> frame = Frame();
    EXPECT_EQ(std::count_if(frame.begin(), frame.end(),
                            [](const std::string& call) { return call.rfind("DrawIndexedPrimitive", 0) == 0; }),
              1);
    EXPECT_EQ(static_cast<platform::RecordingVertexBuffer*>(level->vertexBuffer)->bytes.size(), kFileVertices * 44u);
    EXPECT_EQ(static_cast<platform::RecordingIndexBuffer*>(level->indexBuffer)->bytes.size(), 26u);
}

// A patch whose grid is unsound is drawn as nothing; the level loads and the rest is drawn.
TEST_F(PatchLevelTest, AnUnsoundGridSkipsOnlyThatFace) {
    struct Case {
        const char* name;
        BspFace face;
    };
    const Case cases[] = {
        {"an even side", PatchFace(1, 1, 4, 6, 2, 3)},
        {"a side below 3", PatchFace(1, 1, 4, 1, 1, 1)},
        {"a side of 33, more than the game takes", PatchFace(1, 1, 0, 99, 33, 3)},
        {"width x height not the vertex count", PatchFace(1, 1, 4, 8, 3, 3)},
        {"vertices past the level's", PatchFace(1, 1, 8, 9, 3, 3)},
        {"a negative first vertex", PatchFace(1, 1, -1, 9, 3, 3)},
        {"a size whose product overflows", PatchFace(1, 1, 4, 9, 65537, 65537)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BspFixture fixture = PatchLevel(c.face);
        if (c.face.vertexCount == 99) fixture.Set(kLumpVertices, std::vector<BspVertex>(99));
        ASSERT_TRUE(Load(fixture, true));
        EXPECT_EQ(FindPatchDraw(level->patchTable, 1), nullptr);
        EXPECT_TRUE(level->patchTable.vertices.empty());
        EXPECT_EQ(Frame().back(), "DrawIndexedPrimitive(4,0,0,4,0,2)");
    }
}

// With the option a patch's texture and lightmap are checked as a drawn face's are; without it they
// are never followed, so never checked.
TEST_F(PatchLevelTest, APatchsTextureAndLightmapFollowTheFlatFacesRule) {
    const BspFace badTexture = PatchFace(5, 1, 4, 9, 3, 3);
    EXPECT_FALSE(Load(PatchLevel(badTexture), true));
    EXPECT_EQ(level->Refusal().reason, BspRefusal::kFaceTexture);
    EXPECT_TRUE(Load(PatchLevel(badTexture), false));

    // Whatever the rule for a lightmap past the level's, a patch gets the flat face's outcome.
    BspFace flat = MakeFace(1, 1, 4, 4, 0, 6, 9);
    const bool flatLoads = Load(PatchLevel(flat), false);
    const BspRefusal flatReason = level->Refusal().reason;
    EXPECT_EQ(Load(PatchLevel(PatchFace(1, 9, 4, 9, 3, 3)), true), flatLoads);
    EXPECT_EQ(level->Refusal().reason, flatReason);
    EXPECT_TRUE(Load(PatchLevel(PatchFace(1, 9, 4, 9, 3, 3)), false));
}

// Thousands of the largest, most bent patches over one set of control points: the tessellation
// stays within its bounds, so the load takes neither gigabytes nor long.
TEST_F(PatchLevelTest, ThousandsOfMaximalPatchesStayWithinTheBounds) {
    BspFixture fixture = BspFixture::TwoLeaves();
    std::vector<BspVertex> grid(31 * 31);
    for (int j = 0; j < 31; ++j) {
        for (int i = 0; i < 31; ++i)
            grid[j * 31 + i].position[2] = ((i + j) % 2) * 4096.0f;
    }
    fixture.Set(kLumpVertices, grid);
    std::vector<BspFace> faces(3000, PatchFace(0, -1, 0, 31 * 31, 31, 31));
    fixture.Set(kLumpFaces, faces);
    std::vector<int32_t> listed(faces.size());
    for (size_t i = 0; i < listed.size(); ++i)
        listed[i] = static_cast<int32_t>(i);
    fixture.Set(kLumpLeafFaces, listed);
    fixture.Set(kLumpLeaves, std::vector<BspLeaf>{MakeLeaf(0, 0, 3000), MakeLeaf(1, 0, 0)});
    ASSERT_TRUE(Load(fixture, true));
    const PatchTable& table = level->patchTable;
    EXPECT_LE(table.vertices.size(), static_cast<size_t>(kMaxPatchVertices));
    EXPECT_LE(table.indices.size(), static_cast<size_t>(kMaxPatchIndices));
    // The first are cut as finely as a patch may be, the later ones coarser, the last not at all.
    ASSERT_NE(FindPatchDraw(table, 0), nullptr);
    EXPECT_EQ(FindPatchDraw(table, 0)->vertexCount, kMaxPatchGridSide * kMaxPatchGridSide);
    EXPECT_EQ(FindPatchDraw(table, 2999), nullptr);
    int coarse = 0;
    for (int32_t f = 0; f < 3000; ++f) {
        const PatchDraw* draw = FindPatchDraw(table, f);
        coarse += draw != nullptr && draw->vertexCount == 16 * 16;
    }
    EXPECT_GT(coarse, 0);
}

}  // namespace
}  // namespace bsptest
