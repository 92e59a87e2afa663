/*
 * Checks how FindLeaf walks a tree of planes from the root node to a leaf number. Each test fills
 * the vectors of a Tree, calls Attach to lend them to a BspLevel, and then asks for the leaf at
 * chosen points. Attach has to come after the vectors are filled, because the level keeps raw
 * pointers into them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bsp/bsp_level.h"

namespace {

// A level built in memory: the tree only, which is all FindLeaf reads.
struct Tree {
    std::vector<BspPlane> planes;
    std::vector<BspNode> nodes;
    BspLevel level;

    void Attach() {
        level.planes = planes.data();
        level.planeCount = static_cast<int32_t>(planes.size());
        level.nodes = nodes.data();
        level.nodeCount = static_cast<int32_t>(nodes.size());
    }
    ~Tree() {
        // Takes the borrowed pointers back before the level's own destructor runs, since the
        // vectors own that memory.
        level.planes = nullptr;
        level.nodes = nullptr;
    }
};

BspNode Node(int32_t plane, int32_t front, int32_t back) {
    BspNode node{};
    node.plane = plane;
    node.children[0] = front;
    node.children[1] = back;
    return node;
}

TEST(FindLeafTest, ChildIndexNamesTheLeafByComplement) {
    Tree tree;
    tree.planes = {{{0, 0, 1}, 64}};
    tree.nodes = {Node(0, -1, -5)};
    tree.Attach();
    // 100 - 64 is positive, so child -1 gives leaf 0; below, 10 - 64 is negative, so child -5
    // gives leaf 4.
    EXPECT_EQ(tree.level.FindLeaf(D3DXVECTOR3(0, 0, 100)), 0);
    EXPECT_EQ(tree.level.FindLeaf(D3DXVECTOR3(0, 0, 10)), 4);
}

TEST(FindLeafTest, OnThePlaneIsInFrontAndNotANumberIsBehind) {
    Tree tree;
    tree.planes = {{{1, 0, 0}, 8}};
    tree.nodes = {Node(0, -1, -2)};
    tree.Attach();
    EXPECT_EQ(tree.level.FindLeaf(D3DXVECTOR3(8, 5, 5)), 0);
    // Changes the plane in place; the vector doesn't reallocate, so the attached pointer stays
    // good.
    tree.planes[0] = {{1, 0, 0}, 0};
    EXPECT_EQ(tree.level.FindLeaf(D3DXVECTOR3(-0.0f, 0, 0)), 0);
    // A comparison with NaN is false, so the walk takes the back child.
    EXPECT_EQ(tree.level.FindLeaf(D3DXVECTOR3(std::nanf(""), 0, 0)), 1);
    EXPECT_EQ(tree.level.FindLeaf(D3DXVECTOR3(-1e-30f, 0, 0)), 1);
}

TEST(FindLeafTest, WalksDownThroughNodes) {
    // Root splits on x = 0; its front child splits on y = 0.
    Tree tree;
    tree.planes = {{{1, 0, 0}, 0}, {{0, 1, 0}, 0}};
    tree.nodes = {Node(0, 1, -3), Node(1, -1, -2)};
    tree.Attach();
    EXPECT_EQ(tree.level.FindLeaf(D3DXVECTOR3(1, 1, 0)), 0);
    EXPECT_EQ(tree.level.FindLeaf(D3DXVECTOR3(1, -1, 0)), 1);
    EXPECT_EQ(tree.level.FindLeaf(D3DXVECTOR3(-1, 1, 0)), 2);
}

TEST(FindLeafTest, WithoutNodesTheWholeLevelIsLeafZero) {
    BspLevel level;
    EXPECT_EQ(level.FindLeaf(D3DXVECTOR3(1, 2, 3)), 0);
}

}  // namespace
