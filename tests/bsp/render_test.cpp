// The level on the recording device: what it makes at load, what it draws each frame, what it
// releases at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "bsp/bsp_level.h"
#include "bsp/level_vertex.h"
#include "platform/linux/recording_device.h"
#include "tests/support/bsp_fixture.h"
#include "tests/support/call_text.h"

namespace bsptest {
namespace {

using platform::RecordingDevice;
using platform::RecordingFaults;

const D3DXVECTOR3 kFront(1, 0, 0);  // leaf 0, cluster 0
const D3DXVECTOR3 kBack(-1, 0, 0);  // leaf 1, cluster 1

// Members are destroyed in reverse order, so the level goes first and can still release its
// buffers and textures on a living device. Each test gets a new set of all three.
class RenderTest : public ::testing::Test {
protected:
    // Loads the fixture on the device, from a directory with no texture files.
    void Load(const BspFixture& fixture) {
        fixture.Write(dir.File("level->bsp"));
        // The load runs with the empty directory as the current one, so a texture named by a
        // relative path finds no image there.
        ScopedCurrentDirectory inside(dir.path());
        // The device has to be set before Load, because the load itself creates the textures and
        // buffers on it.
        level->SetDevice(&device);
        ASSERT_TRUE(level->Load(dir.File("level->bsp").c_str()));
    }
    // No image files here, so the surface textures are null; give each one a texture object so
    // the bindings show which index is bound.
    void GiveSurfaceTextures() {
        // Call this after Load, which sets textureCount and the array. The null check keeps the
        // new pointer from overwriting a texture the level already holds. From here on the level
        // owns the 1x1 textures and releases them when it is destroyed.
        for (int32_t i = 0; i < level->textureCount; ++i) {
            ASSERT_EQ(level->textures[i], nullptr);
            device.CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &level->textures[i], nullptr);
        }
    }
    // The record is emptied first, so the list returned holds this one frame without the calls of
    // the load. It is a copy, and a later frame doesn't change it. A test that counts calls made
    // during loading must do so before calling this.
    std::vector<std::string> Frame(D3DXVECTOR3 position) {
        device.ClearCalls();
        level->Render(position);
        return device.calls;
    }
    std::string Label(const void* object) const { return device.LabelOf(object); }

    TempDir dir;
    RecordingDevice device;
    std::unique_ptr<BspLevel> level = std::make_unique<BspLevel>();  // destroyed before the device
};

// rfind with position 0 can match only at the start of the text, which makes it a prefix test. The
// draws keep the order in which they were issued.
std::vector<std::string> Draws(const std::vector<std::string>& calls) {
    std::vector<std::string> draws;
    for (const std::string& call : calls) {
        if (call.rfind("DrawIndexedPrimitive", 0) == 0) draws.push_back(call);
    }
    return draws;
}

// Callers end a prefix with the punctuation after the name. "surf#1.Release()" can't match
// surf#10, which a bare "surf#1" would.
int CountStarting(const std::vector<std::string>& calls, const std::string& prefix) {
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// Whole call lists are compared, so an extra call, a missing one or a changed order fails the
// test, not just a wrong argument.
TEST_F(RenderTest, SetsTheStagesAndBuffersThenDrawsTheVisibleFaces) {
    Load(BspFixture::TwoLeaves());
    GiveSurfaceTextures();
    const std::string texture = Label(level->textures[0]);
    const std::string lightmap = Label(level->lightmapTextures[0]);
    // The part common to every frame here. Stage 0 passes the surface texture through, and stage 1
    // multiplies the lightmap by that result (D3DTA_CURRENT). The stride of 44 is position 12,
    // normal 12, colour 4 and two texture coordinates of 8 bytes. Both stages are then unbound,
    // which gives the first face a known state to compare its indices with.
    const std::vector<std::string> setup = {
        calltext::StageState(0, D3DTSS_TEXCOORDINDEX, 0),
        calltext::StageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
        calltext::StageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1),
        calltext::StageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        calltext::StageState(1, D3DTSS_TEXCOORDINDEX, 1),
        calltext::StageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
        calltext::StageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        calltext::StageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT),
        calltext::StageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE),
        calltext::Fvf(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2),
        "SetStreamSource(0," + Label(level->vertexBuffer) + ",0,44)",
        "SetIndices(" + Label(level->indexBuffer) + ")",
        "SetTexture(0,null)",
        "SetTexture(1,null)",
    };
    std::vector<std::string> front = setup;
    // Face 0 has four vertices and six indices from index 0, hence two triangles. Both stages were
    // null, so its texture and its lightmap are both bound before the draw.
    front.insert(front.end(), {"SetTexture(0," + texture + ")", "SetTexture(1," + lightmap + ")",
                               calltext::DrawTriangles(0, 0, 4, 0, 2)});
    EXPECT_EQ(Frame(kFront), front);

    // Cluster 1 sees both; face 1 shares face 0's texture and has no lightmap.
    std::vector<std::string> back = setup;
    back.insert(back.end(),
                {"SetTexture(0," + texture + ")", "SetTexture(1," + lightmap + ")",
                 calltext::DrawTriangles(0, 0, 4, 0, 2), "SetTexture(1,null)", calltext::DrawTriangles(0, 0, 4, 0, 2)});
    EXPECT_EQ(Frame(kBack), back);
    // Rebuilt every frame: going back to the front leaf draws one face again.
    EXPECT_EQ(Frame(kFront), front);
}

// MakeFace takes type, texture, first vertex, vertex count, first index, index count and lightmap.
// Face 0 thus becomes base vertex 5, three vertices, start index 6, and 7 / 3 = 2 triangles, the
// odd seventh index being left out. The ranges end exactly with the data: 5 + 3 = 8 vertices and 6
// + 7 = 13 indices.
TEST_F(RenderTest, DrawArgumentsComeFromTheFace) {
    BspFixture fixture = BspFixture::TwoLeaves();
    std::vector<BspVertex> vertices(8);
    fixture.Set(kLumpVertices, vertices);
    fixture.Set(kLumpMeshIndices, std::vector<int32_t>{0, 1, 2, 0, 2, 3, 0, 1, 2, 2, 1, 0, 1});
    fixture.Set(kLumpFaces, std::vector<BspFace>{MakeFace(3, 0, 5, 3, 6, 7, -1), MakeFace(2, 0, 0, 0, 0, 0, -1)});
    Load(fixture);
    EXPECT_EQ(Draws(Frame(kFront)), std::vector<std::string>{calltext::DrawTriangles(5, 0, 3, 6, 2)});
}

// Each face i has first vertex i, so the draw's base vertex names the face.
struct VisibilityCase {
    const char* name;
    std::vector<int32_t> faceTypes;
    // MakeLeaf takes the cluster, the first entry in leafFaces and the number of entries.
    // MakeLeaf(1, 1, 2) with leafFaces {0, 1, 3} therefore lists faces 1 and 3.
    std::vector<BspLeaf> leaves;
    std::vector<int32_t> leafFaces;
    bool visibility;  // rows: cluster 0 sees itself, cluster 1 sees 0 and 1
    D3DXVECTOR3 camera;
    // Face numbers in the order their draws are expected, not just as a set.
    std::vector<int> drawn;
};

// Builds on TwoLeaves and replaces faces, vertices, indices and leaves. The nodes stay as they
// were, so kFront still leads to leaf 0 and kBack to leaf 1, however many leaves a case lists.
BspFixture VisibilityLevel(const VisibilityCase& c) {
    BspFixture fixture = BspFixture::TwoLeaves();
    std::vector<BspFace> faces;
    for (size_t i = 0; i < c.faceTypes.size(); ++i) {
        // One vertex and three indices make each drawable face a single triangle. All of them
        // share the indices 0, 0, 0, so face i reads just vertex i and its draw differs from the
        // others in the base vertex alone.
        faces.push_back(MakeFace(c.faceTypes[i], 0, static_cast<int32_t>(i), 1, 0, 3, -1));
    }
    fixture.Set(kLumpFaces, faces);
    fixture.Set(kLumpVertices, std::vector<BspVertex>(c.faceTypes.size()));
    fixture.Set(kLumpMeshIndices, std::vector<int32_t>{0, 0, 0});
    fixture.Set(kLumpLeaves, c.leaves);
    fixture.Set(kLumpLeafFaces, c.leafFaces);
    // Without this the rows of TwoLeaves stay in place, two clusters whatever clusters the case
    // gives its leaves.
    if (!c.visibility) fixture.lumps[kLumpVisibility].clear();
    return fixture;
}

TEST_F(RenderTest, VisibilityDecidesWhichListedFacesAreDrawn) {
    // How the less obvious cases work out: in the unlisted-face case the camera's leaf has cluster
    // -1, so everything is visible, and face 1 is still left out because no leaf names it. In the
    // case with cluster 8 the row has no bit for that leaf, so face 1 is drawn, while the last
    // leaf's cluster 1 has a clear bit in row 0 and face 2 is not. In the last case the camera is
    // in cluster 2, for which there is no row, as the rows cover 0 and 1.
    const VisibilityCase cases[] = {
        {"cluster rows select the leaves",
         {1, 1, 1},
         {MakeLeaf(0, 0, 1), MakeLeaf(1, 1, 1), MakeLeaf(1, 2, 1)},
         {0, 1, 2},
         true,
         kFront,
         {0}},
        {"no visibility data draws every listed face",
         {1, 1, 1, 3},
         {MakeLeaf(0, 0, 1), MakeLeaf(1, 1, 2)},
         {0, 1, 3},
         false,
         kFront,
         {0, 1, 3}},
        {"a camera leaf without a cluster sees everything",
         {1, 3, 1},
         {MakeLeaf(0, 0, 1), MakeLeaf(-1, 1, 0), MakeLeaf(1, 1, 2)},
         {0, 1, 2},
         true,
         kBack,
         {0, 1, 2}},
        {"a face no leaf lists is never drawn",
         {1, 1, 1},
         {MakeLeaf(-1, 0, 1), MakeLeaf(-1, 1, 1)},
         {0, 2},
         true,
         kFront,
         {0, 2}},
        {"patches and billboards are never drawn",
         {2, 4, 1, 3},
         {MakeLeaf(1, 0, 4), MakeLeaf(1, 0, 0)},
         {0, 1, 2, 3},
         true,
         kBack,
         {2, 3}},
        {"a face listed by several leaves is drawn once",
         {1, 1},
         {MakeLeaf(0, 0, 2), MakeLeaf(1, 1, 2)},
         {0, 1, 1},
         true,
         kBack,
         {0, 1}},
        // Clusters the rows can't answer for are drawn.
        {"a leaf cluster past the row's bits is drawn",
         {1, 1, 1},
         {MakeLeaf(0, 0, 1), MakeLeaf(1, 0, 0), MakeLeaf(8, 1, 1), MakeLeaf(1, 2, 1)},
         {0, 1, 2},
         true,
         kFront,
         {0, 1}},
        {"a leaf without a cluster is drawn",
         {1, 1},
         {MakeLeaf(0, 0, 1), MakeLeaf(-1, 1, 1)},
         {0, 1},
         true,
         kFront,
         {0, 1}},
        {"a camera cluster past the rows sees everything",
         {1, 1, 1},
         {MakeLeaf(0, 0, 1), MakeLeaf(2, 1, 1), MakeLeaf(1, 2, 1)},
         {0, 1, 2},
         true,
         kBack,
         {0, 1, 2}},
    };
    for (const VisibilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new level for each case. The assignment destroys the one before, which gives its
        // objects back to the shared device.
        level = std::make_unique<BspLevel>();
        Load(VisibilityLevel(c));
        std::vector<std::string> expected;
        for (int face : c.drawn)
            expected.push_back(calltext::DrawTriangles(static_cast<UINT>(face), 0, 1, 0, 1));
        EXPECT_EQ(Draws(Frame(c.camera)), expected);
    }
}

// Going through the faces, the texture indices run 0, 1, 0, 0, 0 and the lightmap indices -1, -1,
// 1, 1, -1. Face 3 repeats both indices of face 2 and binds nothing. Face 4 keeps the texture and
// clears stage 1.
TEST_F(RenderTest, BindsATextureOrLightmapOnlyWhenItsIndexChanges) {
    BspFixture fixture = BspFixture::TwoLeaves();
    fixture.Set(kLumpTextures, std::vector<BspTexture>{MakeTexture("a"), MakeTexture("b")});
    // Two lightmaps, so that index 1 used by faces 2 and 3 exists.
    fixture.lumps[kLumpLightmaps].assign(2 * kLightmapBytes, 0);
    fixture.Set(kLumpFaces, std::vector<BspFace>{MakeFace(1, 0, 0, 4, 0, 6, -1), MakeFace(1, 1, 0, 4, 0, 6, -1),
                                                 MakeFace(1, 0, 0, 4, 0, 6, 1), MakeFace(1, 0, 0, 4, 0, 6, 1),
                                                 MakeFace(3, 0, 0, 4, 0, 6, -1)});
    // Both leaves list all five faces, so visibility plays no part in what is drawn.
    fixture.Set(kLumpLeaves, std::vector<BspLeaf>{MakeLeaf(0, 0, 5), MakeLeaf(1, 0, 5)});
    fixture.Set(kLumpLeafFaces, std::vector<int32_t>{0, 1, 2, 3, 4});
    Load(fixture);
    GiveSurfaceTextures();
    const std::vector<std::string> calls = Frame(kFront);
    const std::string a = Label(level->textures[0]);
    const std::string b = Label(level->textures[1]);
    const std::string lightmap1 = Label(level->lightmapTextures[1]);
    std::vector<std::string> bindings;
    for (const std::string& call : calls) {
        if (call.rfind("SetTexture(", 0) == 0) bindings.push_back(call);
    }
    // The first face binds its texture; lightmap -1 leaves stage 1 as the frame began.
    EXPECT_EQ(bindings, (std::vector<std::string>{"SetTexture(0,null)", "SetTexture(1,null)", "SetTexture(0," + a + ")",
                                                  "SetTexture(0," + b + ")", "SetTexture(0," + a + ")",
                                                  "SetTexture(1," + lightmap1 + ")", "SetTexture(1,null)"}));
    // A face that binds nothing is still drawn: five draws against the five bindings that follow
    // the two nulls of the setup.
    EXPECT_EQ(Draws(calls).size(), 5u);
}

TEST_F(RenderTest, TexturesThatFailedToLoadAreBoundAsNone) {
    Load(BspFixture::TwoLeaves());
    ASSERT_EQ(level->textures[0], nullptr);
    const std::vector<std::string> calls = Frame(kFront);
    // One null comes from the setup of the frame and the other from face 0 binding its missing
    // texture. The face is not skipped, and its texture index counts as a change even though the
    // pointer is null.
    EXPECT_EQ(CountStarting(calls, "SetTexture(0,null)"), 2);
}

// Each colour is multiplied by 7, so (1, 2, 3) becomes (7, 14, 21). Where a channel passes 255,
// all three are scaled down together: (100, 50, 25) gives (700, 350, 175), and times 255 / 700,
// cut to whole numbers, that is (255, 127, 63). Clamping each channel by itself would give (255,
// 255, 175) and change the hue.
TEST_F(RenderTest, LightmapsAreBrightenedAndStoredAsBlueGreenRedOpaque) {
    BspFixture fixture = BspFixture::TwoLeaves();
    std::vector<uint8_t>& rgb = fixture.lumps[kLumpLightmaps];
    rgb[0] = 1, rgb[1] = 2, rgb[2] = 3;  // pixel (0, 0)
    // The last pixel, (127, 127), at three bytes a pixel. Together with the inner one it shows
    // that rows and columns aren't swapped and that the loop reaches the end.
    const size_t last = (127 * 128 + 127) * 3;
    rgb[last] = 100, rgb[last + 1] = 50, rgb[last + 2] = 25;
    const size_t inner = (2 * 128 + 5) * 3;  // pixel (5, 2)
    rgb[inner] = 10, rgb[inner + 1] = 20, rgb[inner + 2] = 30;
    Load(fixture);
    ASSERT_NE(level->lightmapTextures[0], nullptr);
    // The cast holds because the level's textures were created by the recording device.
    auto* texture = static_cast<platform::RecordingTexture*>(level->lightmapTextures[0]);
    EXPECT_EQ(texture->Width(), 128u);
    EXPECT_EQ(texture->Height(), 128u);
    // 128, 64, 32, 16, 8, 4, 2 and 1: a full chain.
    EXPECT_EQ(texture->LevelCount(), 8u);
    EXPECT_EQ(texture->Format(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(texture->Pool(), D3DPOOL_MANAGED);
    const std::vector<uint8_t>& texels = texture->Level(0);
    // Reads the four bytes as one little-endian number, so blue is the lowest byte and the fourth
    // byte the highest. Here a texel is four bytes, against three in the lump.
    auto texel = [&](int x, int y) {
        uint32_t value;
        std::memcpy(&value, texels.data() + (y * 128 + x) * 4, 4);
        return value;
    };
    EXPECT_EQ(texel(0, 0), 0xFF070E15u);  // bytes 21, 14, 7, 255
    EXPECT_EQ(texel(5, 2), 0xFF468CD2u);
    EXPECT_EQ(texel(127, 127), 0xFFFF7F3Fu);
    // A black pixel stays black under the scaling and still gets 255 in the fourth byte.
    EXPECT_EQ(texel(1, 0), 0xFF000000u);
    // The level keeps the brightened bytes.
    EXPECT_EQ(level->lightmapData[0], 7);
    // The level's own copy keeps red first and blue last. The swap to blue first happens just in
    // the texture.
    EXPECT_EQ(level->lightmapData[2], 21);
    // The mip chain was filtered from the top level: the 1x1 level is not empty.
    EXPECT_NE(texture->Level(7)[3], 0);
    // The top surface was locked once and given back.
    const std::string surface = "surf#1";
    // These counts cover the load, since no frame has been drawn and the record has not been
    // cleared.
    EXPECT_EQ(CountStarting(device.calls, surface + ".LockRect("), 1);
    EXPECT_EQ(CountStarting(device.calls, surface + ".UnlockRect()"), 1);
    EXPECT_EQ(CountStarting(device.calls, surface + ".Release()"), 1);
}

TEST_F(RenderTest, BuffersHoldTheVerticesAndTheMeshIndices) {
    BspFixture fixture = BspFixture::TwoLeaves();
    fixture.Set(kLumpMeshIndices, std::vector<int32_t>{0, 1, 2});  // 12 bytes
    // Both faces are cut to the three indices left in the lump, so their ranges stay inside it.
    fixture.Set(kLumpFaces, std::vector<BspFace>{MakeFace(1, 0, 0, 4, 0, 3, 0), MakeFace(1, 0, 1, 3, 0, 3, -1)});
    Load(fixture);
    auto* vertexBuffer = static_cast<platform::RecordingVertexBuffer*>(level->vertexBuffer);
    auto* indexBuffer = static_cast<platform::RecordingIndexBuffer*>(level->indexBuffer);
    ASSERT_NE(vertexBuffer, nullptr);
    ASSERT_NE(indexBuffer, nullptr);
    EXPECT_EQ(vertexBuffer->bytes.size(), 4u * 44);
    // D3DFVF_XYZ 0x002, NORMAL 0x010, DIFFUSE 0x040 and TEX2 0x200 add up to 0x252, the same
    // format that Render sets.
    EXPECT_EQ(vertexBuffer->format, 0x252u);
    EXPECT_EQ(vertexBuffer->pool, D3DPOOL_DEFAULT);
    for (int j = 0; j < 4; ++j) {
        LevelVertex vertex;
        std::memcpy(&vertex, vertexBuffer->bytes.data() + j * 44, 44);
        // The fields are compared one by one because the vertex in the file and the one in the
        // buffer are different types.
        const BspVertex& source = level->vertices[j];
        EXPECT_EQ(std::memcmp(vertex.position, source.position, 12), 0);
        EXPECT_EQ(std::memcmp(vertex.normal, source.normal, 12), 0);
        EXPECT_EQ(vertex.diffuse, 0xFFFFFFFFu);  // whatever the file's colour (10, 20, 30, 40)
        EXPECT_EQ(std::memcmp(vertex.textureCoord, source.textureCoord, 8), 0);
        EXPECT_EQ(std::memcmp(vertex.lightmapCoord, source.lightmapCoord, 8), 0);
    }
    EXPECT_EQ(indexBuffer->bytes.size(), 12u);
    EXPECT_EQ(indexBuffer->format, static_cast<DWORD>(D3DFMT_INDEX32));
    // The indices go in unchanged, as 32-bit numbers relative to each face's first vertex. The
    // draw adds that vertex as its base.
    EXPECT_EQ(std::memcmp(indexBuffer->bytes.data(), fixture.lumps[kLumpMeshIndices].data(), 12), 0);
    const std::string vb = Label(level->vertexBuffer);
    const std::string ib = Label(level->indexBuffer);
    // This counts locks with any arguments and the next line those over the whole buffer, 4 * 44 =
    // 176 bytes. With both at one, the whole buffer is filled under a single lock.
    EXPECT_EQ(CountStarting(device.calls, vb + ".Lock("), 1);
    EXPECT_EQ(CountStarting(device.calls, vb + ".Lock(0,176,0)"), 1);
    EXPECT_EQ(CountStarting(device.calls, ib + ".Lock(0,12,0)"), 1);
    EXPECT_EQ(CountStarting(device.calls, vb + ".Unlock()"), 1);
    EXPECT_EQ(CountStarting(device.calls, ib + ".Unlock()"), 1);
}

TEST_F(RenderTest, DestructionReleasesEveryObjectOnceAndNeverTheDevice) {
    BspFixture fixture = BspFixture::TwoLeaves();
    // Three lightmaps, so that the release has to go through the whole array and not just its
    // first entry.
    fixture.lumps[kLumpLightmaps].assign(3 * kLightmapBytes, 9);
    Load(fixture);
    GiveSurfaceTextures();
    // A frame is drawn first, so the counts below also hold for a level whose objects have been
    // bound to the device.
    level->Render(kBack);
    // The labels are taken now because the pointers are gone once the level is.
    std::vector<std::string> labels = {Label(level->vertexBuffer), Label(level->indexBuffer),
                                       Label(level->textures[0])};
    for (int i = 0; i < level->lightmapCount; ++i)
        labels.push_back(Label(level->lightmapTextures[i]));
    const ULONG deviceRefs = device.RefCount();
    EXPECT_GT(device.LiveObjects(), 0);
    // From here the record holds just what the destruction does.
    device.ClearCalls();
    level.reset();
    for (const std::string& label : labels)
        EXPECT_EQ(CountStarting(device.calls, label + ".Release()"), 1) << label;
    // The labels cover the objects named above; this covers whatever else the level made. The next
    // check catches a release too many, which a count of living objects alone could hide.
    EXPECT_EQ(device.LiveObjects(), 0);
    EXPECT_EQ(device.OverReleases(), 0);
    EXPECT_EQ(device.RefCount(), deviceRefs);
}

// Whatever the device refuses, the level loads, draws and frees without touching what it wasn't given.
TEST_F(RenderTest, DeviceFailuresLeaveResourcesNullAndNothingLeaks) {
    struct Failure {
        const char* name;
        // A pointer to a member names the fault to switch on, so one loop serves them all and the
        // checks below can tell by comparing it which failure is running.
        bool RecordingFaults::*flag;
    };
    const Failure failures[] = {
        {"textures", &RecordingFaults::createTexture},
        {"vertex buffer", &RecordingFaults::createVertexBuffer},
        {"index buffer", &RecordingFaults::createIndexBuffer},
        {"locks", &RecordingFaults::lock},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        {
            // A new device for each failure, so one fault is on at a time and labels such as vb#1
            // start again. It is declared before the level and so outlives it, even when an ASSERT
            // leaves the test early.
            RecordingDevice failing;
            failing.faults.*failure.flag = true;
            BspFixture::TwoLeaves().Write(dir.File("level->bsp"));
            auto broken = std::make_unique<BspLevel>();
            broken->SetDevice(&failing);
            // Load still reports success: a refused resource costs the level its picture, not its
            // data.
            ASSERT_TRUE(broken->Load(dir.File("level->bsp").c_str()));
            if (failure.flag == &RecordingFaults::createTexture) {
                // The array of lightmap pointers exists even though its texture was refused, so
                // entry 0 can be read.
                EXPECT_EQ(broken->lightmapTextures[0], nullptr);
            }
            if (failure.flag == &RecordingFaults::createVertexBuffer) {
                EXPECT_EQ(broken->vertexBuffer, nullptr);
            }
            if (failure.flag == &RecordingFaults::createIndexBuffer) {
                EXPECT_EQ(broken->indexBuffer, nullptr);
            }
            // A lock that failed gave no memory and must not be followed by an unlock.
            if (failure.flag == &RecordingFaults::lock) {
                EXPECT_EQ(CountStarting(failing.calls, "vb#1.Unlock()"), 0);
                EXPECT_EQ(CountStarting(failing.calls, "surf#1.UnlockRect()"), 0);
            }
            broken->Render(kBack);
            // Both faces are still submitted with whichever resource is null. The record also
            // holds the load, which draws nothing, so the count is that of the one frame.
            EXPECT_EQ(Draws(failing.calls).size(), 2u);
            broken.reset();
            EXPECT_EQ(failing.LiveObjects(), 0);
            EXPECT_EQ(failing.OverReleases(), 0);
        }
    }
}

TEST_F(RenderTest, ALevelWithoutNodesOrLeavesDrawsNothing) {
    BspFixture fixture = BspFixture::TwoLeaves();
    fixture.lumps[kLumpNodes].clear();
    fixture.lumps[kLumpLeaves].clear();
    fixture.lumps[kLumpLeafFaces].clear();
    Load(fixture);
    // With no nodes to walk, the answer is 0, although there is no leaf 0 either. A caller has to
    // check the leaf count before using it as an index.
    EXPECT_EQ(level->FindLeaf(kFront), 0);
    EXPECT_TRUE(Draws(Frame(kFront)).empty());
}

// Polygons and meshes are always drawn, billboards and unknown types never; a patch is drawn before
// tessellation when patches are on, and after it only where its tessellation exists.
TEST(DrawnFace, TheRuleBeforeAndAfterTessellation) {
    // No device and no file: the rule needs just the faces, the options and the patch table. The
    // level borrows the array on the stack, so the pointer has to be cleared again before its
    // destructor runs.
    BspLevel level;
    BspFace faces[] = {MakeFace(kFacePolygon, 0, 0, 0, 0, 0, -1), MakeFace(kFaceMesh, 0, 0, 0, 0, 0, -1),
                       MakeFace(kFacePatch, 0, 0, 0, 0, 0, -1), MakeFace(kFaceBillboard, 0, 0, 0, 0, 0, -1),
                       MakeFace(0, 0, 0, 0, 0, 0, -1)};
    level.faces = faces;
    level.faceCount = 5;
    // The row is the patches option and the column the face, in the order of the array above. The
    // rows differ in column 2, the patch.
    const bool before[2][5] = {{true, true, false, false, false}, {true, true, true, false, false}};
    for (bool patches : {false, true}) {
        level.extensions.patches = patches;
        for (int f = 0; f < 5; ++f)
            EXPECT_EQ(IsDrawnBeforeTessellation(faces[f], level.extensions), before[patches][f]) << f << patches;
    }
    // The loop ended with patches on, yet the patch is not drawn here, because the patch table is
    // still empty. After tessellation the table decides, not the option.
    const bool after[5] = {true, true, false, false, false};
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(IsDrawnFace(level, f), after[f]) << f;
    level.patchTable.draws.assign(5, PatchDraw{0, 9, 0, 0});  // skipped: no triangles
    EXPECT_FALSE(IsDrawnFace(level, 2));
    // The table is indexed by face number, and the last value is the triangle count. Going from 0
    // to 8 is what turns the patch on.
    level.patchTable.draws[2] = PatchDraw{0, 9, 0, 8};
    EXPECT_TRUE(IsDrawnFace(level, 2));
    level.faces = nullptr;  // not the level's to free
    level.faceCount = 0;
}

}  // namespace
}  // namespace bsptest
