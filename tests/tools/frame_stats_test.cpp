#include "tools/bsprender/frame_stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bsp/bsp_level.h"

namespace {

TEST(FrameStats, LineHoldsEveryFigureInOrder) {
    FrameStats stats;
    stats.loadMs = 41.23;
    stats.frameMs = 2.314;
    stats.faces = 3312;
    stats.draws = 3313;
    stats.bindings = 812;
    stats.leaf = 1234;
    stats.cluster = 56;
    stats.visibleClusters = 87;
    stats.texturesFailed = 31;
    stats.textureCount = 120;
    stats.lightmaps = 16;
    EXPECT_EQ(FormatStats(stats),
              "load_ms=41.2 frame_ms=2.31 faces=3312 draws=3313 bindings=812 leaf=1234 cluster=56 "
              "visible_clusters=87 textures_failed=31/120 lightmaps=16");
}

TEST(FrameStats, MedianOfOddEvenAndNoValues) {
    EXPECT_EQ(Median({}), 0.0);
    EXPECT_EQ(Median({7.0}), 7.0);
    EXPECT_EQ(Median({9.0, 1.0, 5.0}), 5.0);
    EXPECT_EQ(Median({4.0, 1.0, 100.0, 2.0}), 3.0);
}

// A level's arrays filled by hand; the level gets them back empty before it is destroyed.
class StatsLevel : public ::testing::Test {
protected:
    void SetUp() override {
        // Three leaves in clusters 0, 2 and -1; five faces of each type and one listed by no leaf.
        leaves_.resize(3);
        for (BspLeaf& leaf : leaves_) {
            std::memset(&leaf, 0, sizeof leaf);
        }
        leaves_[0].cluster = 0;
        leaves_[1].cluster = 2;
        leaves_[2].cluster = -1;
        faces_.resize(40);
        for (size_t i = 0; i < faces_.size(); ++i) {
            std::memset(&faces_[i], 0, sizeof faces_[i]);
            faces_[i].type = 1 + static_cast<int>(i % 4);
        }
        words_ = {0, 0};
        // Rows of two bytes: cluster 0 sees 0 and 2, cluster 1 sees only 1, cluster 2 sees 0, 1, 2 and 9.
        vis_ = {0x05, 0x00, 0x02, 0x00, 0x07, 0x02};
        level_.leaves = leaves_.data();
        level_.leafCount = 3;
        level_.faces = faces_.data();
        level_.faceCount = static_cast<int32_t>(faces_.size());
        level_.faceVisibility.words = words_.data();
        level_.faceVisibility.wordCount = 2;
        level_.visData = vis_.data();
        level_.visClusterCount = 3;
        level_.visBytesPerCluster = 2;
    }
    void TearDown() override {
        level_.leaves = nullptr;
        level_.leafCount = 0;
        level_.faces = nullptr;
        level_.faceCount = 0;
        level_.faceVisibility.words = nullptr;
        level_.faceVisibility.wordCount = 0;
        level_.visData = nullptr;
        level_.textures = nullptr;
        level_.textureCount = 0;
    }

    BspLevel level_;
    std::vector<BspLeaf> leaves_;
    std::vector<BspFace> faces_;
    std::vector<uint32_t> words_;
    std::vector<uint8_t> vis_;
};

TEST_F(StatsLevel, DrawnFacesAreTheMarkedPolygonsAndMeshes) {
    EXPECT_EQ(CountDrawnFaces(level_), 0);
    words_[0] = 0xFFFFFFFFu;                              // faces 0-31: types 1,2,3,4 repeating, so 16 drawable
    words_[1] = 0x00000001u | 0x00000002u | 0x00000008u;  // faces 32 (1), 33 (2), 35 (4)
    EXPECT_EQ(CountDrawnFaces(level_), 17);
}

// A patch drawn with the patches extension counts once, as a flat face does; one skipped does not.
TEST_F(StatsLevel, DrawnPatchesCountAsOneFaceEach) {
    words_[0] = 0xFFFFFFFFu;
    level_.patchTable.draws.assign(faces_.size(), PatchDraw{0, 0, 0, 0});
    level_.patchTable.draws[1] = PatchDraw{0, 9, 0, 8};   // type 2, marked
    level_.patchTable.draws[33] = PatchDraw{0, 9, 0, 8};  // type 2, not marked
    EXPECT_EQ(CountDrawnFaces(level_), 17);
}

TEST_F(StatsLevel, VisibleClustersFollowTheCameraClustersRow) {
    EXPECT_EQ(LeafCluster(level_, 0), 0);
    EXPECT_EQ(LeafCluster(level_, 1), 2);
    EXPECT_EQ(LeafCluster(level_, 2), -1);
    EXPECT_EQ(LeafCluster(level_, 3), -1);
    EXPECT_EQ(LeafCluster(level_, -1), -1);

    // Clusters of admitted leaves, once each: from 0 both leaves' clusters (0, 2); from 1 neither, as
    // no leaf lies in cluster 1; from 2 its bits 1 and 9 name no leaf's cluster.
    EXPECT_EQ(CountVisibleClusters(level_, 0), 2);
    EXPECT_EQ(CountVisibleClusters(level_, 1), 0);
    EXPECT_EQ(CountVisibleClusters(level_, 2), 2);
    // Beyond the rows, from a leaf without a cluster and without visibility data, every leaf is
    // drawn, so every cluster the leaves name counts.
    EXPECT_EQ(CountVisibleClusters(level_, 3), 2);
    EXPECT_EQ(CountVisibleClusters(level_, -1), 2);
    level_.visData = nullptr;
    EXPECT_EQ(CountVisibleClusters(level_, 1), 2);
    level_.visData = vis_.data();
    // Two leaves of one cluster count once; a cluster at the top of the range neither overflows nor
    // is dropped (beyond the row's bits it is drawn).
    leaves_[1].cluster = 0;
    EXPECT_EQ(CountVisibleClusters(level_, 0), 1);
    leaves_[1].cluster = INT32_MAX;
    EXPECT_EQ(CountVisibleClusters(level_, 0), 2);
    EXPECT_EQ(CountVisibleClusters(level_, INT32_MAX), 2);
}

TEST_F(StatsLevel, FailedTexturesAreTheNullEntries) {
    std::vector<IDirect3DTexture9*> textures(5, nullptr);
    int dummy = 0;
    textures[1] = reinterpret_cast<IDirect3DTexture9*>(&dummy);
    textures[3] = reinterpret_cast<IDirect3DTexture9*>(&dummy);
    level_.textures = textures.data();
    level_.textureCount = 5;
    EXPECT_EQ(CountFailedTextures(level_), 3);
}

}  // namespace
