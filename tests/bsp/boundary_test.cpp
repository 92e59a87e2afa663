// Exact edges: every index the validation checks loads at its last valid value and is refused at
// the next; a cluster's bit is found in byte cluster / 8 of its row; lightmap rows follow the pitch
// the device hands out.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "bsp/bsp_level.h"
#include "platform/linux/recording_device.h"
#include "tests/support/bsp_fixture.h"

namespace bsptest {
namespace {

using platform::RecordingDevice;

// One checked index: `set` writes a value into the fixture, which must load when the value is
// `lastValid` and be refused for `refusal` when it is one higher. `name` appears only in the
// failure trace.
struct Boundary {
    const char* name;
    int32_t lastValid;
    std::function<void(BspFixture&, int32_t)> set;
    BspRefusal refusal;
};

// Copies the whole lump out as records of type T, changes one and writes them all back. T has to
// be named at the call, since it can't be deduced from a lambda, and an index past the end throws
// from `at`.
template <typename T>
void EditRecord(BspFixture& fixture, int lump, size_t index, const std::function<void(T&)>& change) {
    std::vector<T> records = fixture.Get<T>(lump);
    change(records.at(index));
    fixture.Set(lump, records);
}

// Two nodes, so that a child node index has a valid value: node 0's front child is node 1.
BspFixture TwoNodes() {
    BspFixture fixture = BspFixture::TwoLeaves();
    BspNode root{};
    root.plane = 0;
    root.children[0] = 1;
    // A negative child names a leaf by complement: -1 is leaf 0 and -2 is leaf 1. Node 1 has only
    // leaf children, so the walk down from node 0 ends.
    root.children[1] = -2;
    BspNode child{};
    child.plane = 0;
    child.children[0] = -1;
    child.children[1] = -2;
    fixture.Set(kLumpNodes, std::vector<BspNode>{root, child});
    return fixture;
}

// Each case runs twice on a fresh fixture and a fresh level, so neither an earlier edit nor an
// earlier refusal can affect the next result.
TEST(BoundaryTest, LastValidIndexLoadsAndTheNextIsRefused) {
    const Boundary cases[] = {
        {"node plane", 0,
         [](BspFixture& f, int32_t v) { EditRecord<BspNode>(f, kLumpNodes, 0, [=](BspNode& n) { n.plane = v; }); },
         BspRefusal::kNodePlane},
        {"node child", 1,
         [](BspFixture& f, int32_t v) {
             // Replaces the whole fixture before the edit, because child 1 is a valid node index
             // only when there are two nodes; child 2 is then the first one refused.
             f = TwoNodes();
             EditRecord<BspNode>(f, kLumpNodes, 0, [=](BspNode& n) { n.children[0] = v; });
         },
         BspRefusal::kNodeChild},
        {"node leaf", 1,
         [](BspFixture& f, int32_t v) {
             // Turns a leaf number into its child value: leaf 1 becomes -2 and loads, leaf 2
             // becomes -3 and names a leaf the fixture lacks.
             EditRecord<BspNode>(f, kLumpNodes, 0, [=](BspNode& n) { n.children[1] = -(v + 1); });
         },
         BspRefusal::kNodeLeaf},
        {"leaf face run", 1,
         [](BspFixture& f, int32_t v) {
             EditRecord<BspLeaf>(f, kLumpLeaves, 1, [=](BspLeaf& l) { l.leafFaceCount = v; });
         },
         BspRefusal::kLeafRun},
        {"leaf face entry", 1,
         [](BspFixture& f, int32_t v) { EditRecord<int32_t>(f, kLumpLeafFaces, 1, [=](int32_t& e) { e = v; }); },
         BspRefusal::kLeafFace},
        {"face texture", 0,
         [](BspFixture& f, int32_t v) {
             EditRecord<BspFace>(f, kLumpFaces, 0, [=](BspFace& face) { face.texture = v; });
         },
         BspRefusal::kFaceTexture},
        {"face vertex run", 4,
         [](BspFixture& f, int32_t v) {
             EditRecord<BspFace>(f, kLumpFaces, 0, [=](BspFace& face) { face.vertexCount = v; });
         },
         BspRefusal::kFaceVertices},
        {"face mesh index run", 6,
         [](BspFixture& f, int32_t v) {
             EditRecord<BspFace>(f, kLumpFaces, 0, [=](BspFace& face) { face.meshIndexCount = v; });
         },
         BspRefusal::kFaceMeshRun},
        {"mesh index", 3,
         [](BspFixture& f, int32_t v) { EditRecord<int32_t>(f, kLumpMeshIndices, 2, [=](int32_t& i) { i = v; }); },
         BspRefusal::kFaceMeshIndex},
    };
    TempDir dir;
    const std::string path = dir.File("level.bsp");
    for (const Boundary& c : cases) {
        for (int32_t value : {c.lastValid, c.lastValid + 1}) {
            SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(value));
            BspFixture fixture = BspFixture::TwoLeaves();
            c.set(fixture, value);
            fixture.Write(path);
            BspLevel level;
            const bool loaded = level.Load(path.c_str());
            if (value == c.lastValid) {
                EXPECT_TRUE(loaded) << RefusalLine("test", path.c_str(), level.Refusal());
            } else {
                EXPECT_FALSE(loaded);
                // The reason is compared as well, so a level refused by some other check doesn't
                // pass for this one.
                EXPECT_EQ(level.Refusal().reason, c.refusal) << RefusalLine("test", path.c_str(), level.Refusal());
            }
        }
    }
}

// Counts the recorded calls whose text begins with the draw's name; `rfind` from position 0 is a
// prefix test, so whatever follows the name doesn't matter.
int DrawCount(const std::vector<std::string>& calls) {
    int draws = 0;
    for (const std::string& call : calls)
        draws += call.rfind("DrawIndexedPrimitive", 0) == 0;
    return draws;
}

// Leaf 1's cluster is 17 or 18, in byte 2 of a 3-byte row; byte 1 holds the opposite bits, so a
// row read at cluster / 16 (or any byte but the second) gives the opposite answer.
TEST(BoundaryTest, AClustersBitIsInByteClusterOverEight) {
    TempDir dir;
    const std::string path = dir.File("level.bsp");
    for (int32_t cluster : {17, 18}) {
        SCOPED_TRACE(cluster);
        BspFixture fixture = BspFixture::TwoLeaves();
        EditRecord<BspLeaf>(fixture, kLumpLeaves, 1, [=](BspLeaf& l) { l.cluster = cluster; });
        // Twenty clusters need 20 bits, hence 3 bytes a row. Cluster 17 is bit 1 of byte 2 (mask
        // 0x02) and cluster 18 is bit 2 of the same byte (mask 0x04), which stays clear.
        std::vector<uint8_t> rows(20 * 3, 0);
        rows[0] = 0x01;  // cluster 0 sees itself
        rows[2] = 0x02;  // and cluster 17, not 18
        rows[1] = 0x04;  // cluster 10's bit: what cluster / 16 * ... would misread for 18
        fixture.SetVisibility(20, 3, rows);
        fixture.Write(path);

        RecordingDevice device;
        auto level = std::make_unique<BspLevel>();
        level->SetDevice(&device);
        {
            ScopedCurrentDirectory inside(dir.path());
            ASSERT_TRUE(level->Load(path.c_str()));
        }
        // Drops the calls recorded during loading, so that the count covers Render alone.
        device.ClearCalls();
        level->Render(D3DXVECTOR3(1, 0, 0));  // in leaf 0, cluster 0
        // Leaf 0's face is drawn in both cases; leaf 1's adds a second draw only when its cluster
        // is 17, the one marked visible.
        EXPECT_EQ(DrawCount(device.calls), cluster == 17 ? 2 : 1);
        level.reset();
    }
}

TEST(BoundaryTest, LightmapRowsAreWrittenAtTheLockedPitch) {
    TempDir dir;
    const std::string path = dir.File("level.bsp");
    BspFixture fixture = BspFixture::TwoLeaves();
    // Gives each texel a colour that tells its column and row. The values stay below 36, so seven
    // times the largest is 245 and still fits a byte: column 127 gives 19, stored as 133.
    for (int i = 0; i < kLightmapBytes; i += 3) {
        const int pixel = i / 3;
        fixture.lumps[kLumpLightmaps][i + 0] = static_cast<uint8_t>(pixel % 128 % 36);  // red, by column
        fixture.lumps[kLumpLightmaps][i + 1] = static_cast<uint8_t>(pixel / 128 % 36);  // green, by row
        fixture.lumps[kLumpLightmaps][i + 2] = 1;
    }
    fixture.Write(path);
    RecordingDevice device;
    // Makes a locked row longer than its 128 texels of 4 bytes, so a writer that assumed 512 bytes
    // a row would shift every row after the first.
    device.faults.texturePitchPadding = 20;
    auto level = std::make_unique<BspLevel>();
    level->SetDevice(&device);
    {
        ScopedCurrentDirectory inside(dir.path());
        ASSERT_TRUE(level->Load(path.c_str()));
    }
    auto* texture = static_cast<platform::RecordingTexture*>(level->lightmapTextures[0]);
    ASSERT_NE(texture, nullptr);
    const std::vector<uint8_t>& texels = texture->Level(0);
    for (int y : {0, 1, 77, 127}) {
        for (int x : {0, 5, 127}) {
            // The recorded texels are read back at 128 to a row, without the padding. Row 0 would
            // match even with a wrong pitch; the later rows are the ones that show it.
            const uint8_t* texel = texels.data() + (y * 128 + x) * 4;
            EXPECT_EQ(texel[2], x % 36 * 7) << x << "," << y;  // brightened by seven, stored b,g,r,255
            EXPECT_EQ(texel[1], y % 36 * 7) << x << "," << y;
            EXPECT_EQ(texel[0], 7);
            EXPECT_EQ(texel[3], 255);
        }
    }
    level.reset();
}

}  // namespace
}  // namespace bsptest
