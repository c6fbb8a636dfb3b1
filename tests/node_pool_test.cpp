// The node pool: every node it gives is zeroed or a full copy, nodes are recycled, the count of
// live nodes follows every allocation and free, and complete searches give every node back.
#include <gtest/gtest.h>

#include <vector>

#include "input/input_trees.h"
#include "input/node_pool.h"
#include "search/forest_pair.h"
#include "search/search_state.h"
#include "search/two_tree_search.h"
#include "test_support.h"

namespace quibo {
namespace {

TEST(NodePool, NodesAreZeroedOrFullCopies) {
    const std::size_t before = liveNodes();
    ForestNode* v = allocateNode("Out of memory(99)");
    EXPECT_EQ(v->parent, nullptr);
    EXPECT_EQ(v->id, 0);
    EXPECT_EQ(v->min, 0);
    EXPECT_EQ(v->origin, nullptr);
    v->id = 7;
    v->leafRank = 3;
    v->debug = -2;
    v->twin = v;
    ForestNode* c = allocateNodeCopy(v, "Out of memory(99)");
    EXPECT_NE(c, v);
    EXPECT_EQ(c->id, 7);
    EXPECT_EQ(c->leafRank, 3);
    EXPECT_EQ(c->debug, -2);
    EXPECT_EQ(c->twin, v);
    EXPECT_EQ(liveNodes(), before + 2);
    freeNode(v);
    freeNode(c);
    freeNode(nullptr);
    EXPECT_EQ(liveNodes(), before);
}

// A node given back comes out zeroed again, however it was left.
TEST(NodePool, RecycledNodesAreZeroedAgain) {
    std::vector<ForestNode*> nodes;
    for (int i = 0; i < 3000; i++) {
        ForestNode* v = allocateNode("Out of memory(99)");
        v->id = i + 1;
        v->mate = v;
        nodes.push_back(v);
    }
    for (ForestNode* v : nodes) freeNode(v);
    for (int i = 0; i < 3000; i++) {
        ForestNode* v = allocateNode("Out of memory(99)");
        ASSERT_EQ(v->id, 0);
        ASSERT_EQ(v->mate, nullptr);
        nodes[i] = v;
    }
    for (ForestNode* v : nodes) freeNode(v);
}

// Blocks are given back only when no node is in use, so a live node survives the release.
TEST(NodePool, ReleaseKeepsBlocksWhileNodesLive) {
    ForestNode* v = allocateNode("Out of memory(99)");
    v->id = 42;
    releaseNodePool();
    EXPECT_EQ(v->id, 42);
    ForestNode* w = allocateNodeCopy(v, "Out of memory(99)");
    EXPECT_EQ(w->id, 42);
    freeNode(w);
    freeNode(v);
}

// Two-tree searches run to their distance, and the release of the input trees, free every node
// they took. The searches run here, not in worker processes, so that this process counts them.
TEST(NodePool, CompleteSearchesLeaveNoNodeBehind) {
    const std::size_t before = liveNodes();
    test::loadTrees("((a,b),(c,(d,e)));\n((a,(b,c)),(d,e));\n(((a,d),b),(c,e));\n");
    const std::size_t inputNodes = liveNodes();
    EXPECT_GT(inputNodes, before);
    for (int f = 0; f < numTrees; f++) {
        for (int m = f + 1; m < numTrees; m++) {
            ForestPair pair = test::pairOf(f, m);
            b[0] = f;
            b[1] = m;
            flag = 0;
            isolated = nullptr;
            found = 0;
            int budget = 0;
            while (found == 0 && budget <= leaves) distance2(&pair, budget++);
            EXPECT_EQ(found, 1) << "trees " << f << " and " << m;
            EXPECT_GT(budget, 1) << "trees " << f << " and " << m << " differ";
            cleanUp(&pair);
            EXPECT_EQ(liveNodes(), inputNodes) << "trees " << f << " and " << m;
        }
    }
    test::unloadTrees();
    EXPECT_EQ(liveNodes(), before);
}

}  // namespace
}  // namespace quibo
