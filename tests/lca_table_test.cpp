#include "input/lca_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using namespace quibo;

namespace {

// A whole binary tree held in a vector: leaves 1..n, inner nodes numbered as they are joined,
// so that every node is numbered above the nodes below it, as in an input tree.
struct HandTree {
    std::vector<ForestNode> nodes;   // node id at index id-1
    std::vector<int> depth;

    ForestNode* node(int id) { return &nodes[id - 1]; }
    ForestNode* root() { return &nodes.back(); }
    int count() const { return static_cast<int>(nodes.size()); }

    // Independent of the table: climb the deeper node until the two meet.
    int climbLca(int a, int b) {
        while (a != b) {
            if (depth[a - 1] >= depth[b - 1]) {
                a = node(a)->parent->id;
            } else {
                b = node(b)->parent->id;
            }
        }
        return a;
    }
};

void join(HandTree& t, int p, int left, int right) {
    ForestNode* v = t.node(p);
    v->leftChild = t.node(left);
    v->rightChild = t.node(right);
    v->leftChild->parent = v;
    v->rightChild->parent = v;
}

void setDepths(HandTree& t) {
    t.depth.assign(t.count(), 0);
    for (int id = t.count() - 1; id >= 1; id--) t.depth[id - 1] = t.depth[t.node(id)->parent->id - 1] + 1;
}

HandTree emptyTree(int leafCount) {
    HandTree t;
    t.nodes.assign(2 * leafCount - 1, ForestNode{});
    for (int i = 0; i < t.count(); i++) t.nodes[i].id = i + 1;
    return t;
}

// Joins two subtrees drawn at random until one is left.
HandTree randomTree(int leafCount, std::uint32_t seed) {
    HandTree t = emptyTree(leafCount);
    std::mt19937 rng(seed);
    std::vector<int> tops;
    for (int id = 1; id <= leafCount; id++) tops.push_back(id);
    for (int p = leafCount + 1; p <= t.count(); p++) {
        auto take = [&] {
            std::size_t i = rng() % tops.size();
            int id = tops[i];
            tops[i] = tops.back();
            tops.pop_back();
            return id;
        };
        int left = take();
        int right = take();
        join(t, p, left, right);
        tops.push_back(p);
    }
    setDepths(t);
    return t;
}

// As high as it has leaves: leaf 1 deepest, the later leaves joined on one side or the other.
HandTree caterpillar(int leafCount, bool leftHanded) {
    HandTree t = emptyTree(leafCount);
    int below = 1;
    for (int leaf = 2; leaf <= leafCount; leaf++) {
        int p = leafCount + leaf - 1;
        if (leftHanded) {
            join(t, p, below, leaf);
        } else {
            join(t, p, leaf, below);
        }
        below = p;
    }
    setDepths(t);
    return t;
}

std::vector<int> tableOf(HandTree& t) {
    std::vector<int> table(lcaTableLength(t.count()), 0);
    buildLcaTable(t.root(), t.count(), table.data());
    return table;
}

void expectEveryPairAsClimbing(HandTree& t, const char* what) {
    std::vector<int> table = tableOf(t);
    const int n = t.count();
    for (int a = 1; a <= n; a++) {
        for (int b = 1; b <= n; b++) {
            ASSERT_EQ(lcaId(table.data(), n, a, b), t.climbLca(a, b)) << what << ", " << n << " nodes, " << a << "," << b;
        }
    }
}

// Node counts on both sides of powers of two, where the levels of the table change.
const int kLeafCounts[] = {1, 2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 64, 65, 129, 200};

TEST(LcaTable, RandomTreesAnswerEveryPairAsClimbing) {
    for (int n : kLeafCounts) {
        for (std::uint32_t seed = 1; seed <= 3; seed++) {
            HandTree t = randomTree(n, seed * 7919 + n);
            expectEveryPairAsClimbing(t, "random");
        }
    }
}

TEST(LcaTable, CaterpillarsAnswerEveryPairAsClimbing) {
    for (int n : kLeafCounts) {
        for (bool leftHanded : {false, true}) {
            HandTree t = caterpillar(n, leftHanded);
            expectEveryPairAsClimbing(t, leftHanded ? "left caterpillar" : "right caterpillar");
        }
    }
}

// The spans against climbing: b's place lies in a's span exactly when a lies on b's way up, and
// the ends of the span are places of the ends of a's leftChild and rightChild paths.
TEST(LcaTable, SpansHoldExactlyTheNodesBelow) {
    for (int n : kLeafCounts) {
        for (int kind = 0; kind < 3; kind++) {
            // Built in place: a tree's links point into its own nodes.
            HandTree t = kind == 0 ? randomTree(n, 31 * n + 1) : caterpillar(n, kind == 1);
            std::vector<int> table = tableOf(t);
            const int count = t.count();
            const int* spans = subtreeSpans(table.data(), count);
            for (int a = 1; a <= count; a++) {
                ForestNode* first = t.node(a);
                while (first->leftChild != nullptr) first = first->leftChild;
                ForestNode* last = t.node(a);
                while (last->rightChild != nullptr) last = last->rightChild;
                ASSERT_EQ(spans[a - 1], table[first->id - 1]) << n << " leaves, node " << a;
                ASSERT_EQ(spans[count + a - 1], table[last->id - 1]) << n << " leaves, node " << a;
                for (int b = 1; b <= count; b++) {
                    const bool inSpan = table[b - 1] >= spans[a - 1] && table[b - 1] <= spans[count + a - 1];
                    ASSERT_EQ(inSpan, t.climbLca(a, b) == a) << n << " leaves, nodes " << a << "," << b;
                }
            }
        }
    }
}

// A tree too high for a recursive walk on the test's stack. In a caterpillar, leaf k > 1 hangs
// from node n+k-1 and leaf 1 from node n+1; two nodes meet at the higher of the two.
TEST(LcaTable, HighTreeIsBuiltWithoutRecursion) {
    const int n = 300000;
    auto hangsFrom = [&](int id) { return id > n ? id : n + (id == 1 ? 1 : id - 1); };
    for (bool leftHanded : {false, true}) {
        HandTree t = caterpillar(n, leftHanded);
        std::vector<int> table = tableOf(t);
        std::mt19937 rng(5);
        for (int q = 0; q < 200000; q++) {
            int a = static_cast<int>(rng() % t.count()) + 1;
            int b = static_cast<int>(rng() % t.count()) + 1;
            int expected = a == b ? a : std::max(hangsFrom(a), hangsFrom(b));
            ASSERT_EQ(lcaId(table.data(), t.count(), a, b), expected) << a << "," << b;
        }
        EXPECT_EQ(lcaId(table.data(), t.count(), 1, 2), n + 1);
        EXPECT_EQ(lcaId(table.data(), t.count(), 1, n), t.count());
    }
}

}  // namespace
