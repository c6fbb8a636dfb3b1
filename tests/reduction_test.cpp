#include "search/reduction.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "input/input_trees.h"
#include "search/branching.h"
#include "search/cuts.h"
#include "search/search_state.h"
#include "search/two_tree_search.h"
#include "search/undo_log.h"
#include "test_support.h"

namespace quibo {
namespace {

using test::nodesOf;
using test::pairOf;
using test::pairText;
using test::shape;

// The newest copy of an input node; valid until a cut contracts the copy away.
ForestNode* copyOf(ForestNode* inputNode) { return inputNode->twin; }
// The copy of leaf id in Tree 1 (side 0) or Forest 2 (side 1).
ForestNode* leafCopy(int side, int id) { return copyOf(direct[side][id - 1]); }


// What the reduction leaves between calls: no scratch on Tree 1 but the leaves' mates, which
// still run both ways.
void expectScratchClear(ForestNode* treeOne) {
    for (ForestNode* v : nodesOf(treeOne)) {
        EXPECT_EQ(v->min, 0) << "node " << v->id;
        EXPECT_EQ(v->max, 0) << "node " << v->id;
        if (v->leftChild != nullptr) {
            EXPECT_EQ(v->mate, nullptr) << "node " << v->id;
        } else {
            ASSERT_NE(v->mate, nullptr) << "leaf " << v->id;
            EXPECT_EQ(v->mate->mate, v) << "leaf " << v->id;
            EXPECT_EQ(v->mate->id, v->id) << "leaf " << v->id;
        }
    }
}

using ReductionTest = test::LoadedTreesTest;

TEST_F(ReductionTest, IdenticalTreesCollapseToTheBaseCase) {
    load("((A,B),(C,D));\n((A,B),(C,D));\n");
    ForestPair pair = pairOf(0, 1);
    ForestNode* rootOne = direct[0][total - 1]->rightChild;
    ForestNode* rootTwo = direct[1][total - 1]->rightChild;
    ForestNode* t = copyOf(rootOne);
    ForestNode* tPrime = copyOf(rootTwo);

    EXPECT_EQ(reduceForest(&pair), 1);
    // Both sides: the root over the dummy and one leaf named by the leaf at the end of the
    // leftChild path, D.
    EXPECT_EQ(shape(pair[0]), "(5,4)");
    EXPECT_EQ(shape(pair[1]), "(5,4)");
    EXPECT_EQ(pair[0]->rightChild, t);
    EXPECT_EQ(pair[1]->rightChild, tPrime);
    EXPECT_EQ(t->mate, tPrime);
    EXPECT_EQ(tPrime->mate, t);
    EXPECT_EQ(t->parent, pair[0]);
    EXPECT_EQ(tPrime->parent, pair[1]);
    // Each collapsed leaf still stands for the whole subtree of its own input tree.
    EXPECT_EQ(t->origin, rootOne);
    EXPECT_EQ(tPrime->origin, rootTwo);
    EXPECT_EQ(pair[1]->next, pair[1]);
    expectScratchClear(pair[0]);

    EXPECT_EQ(reduceForest(&pair), 0);
    EXPECT_EQ(shape(pair[0]), "(5,4)");
    EXPECT_EQ(shape(pair[1]), "(5,4)");
    expectScratchClear(pair[0]);
    cleanUp(&pair);
}

TEST_F(ReductionTest, RootIsMatchedButNeverMarked) {
    load("((A,B),(C,D));\n((A,B),(C,D));\n");
    ForestPair pair = pairOf(0, 1);
    ForestNode* root = pair[0];
    ForestNode* t = root->rightChild;
    ForestNode* ab = leafCopy(0, 1)->parent;
    ForestNode* cd = leafCopy(0, 3)->parent;
    clearFields(root);
    matchNodes(root);
    EXPECT_EQ(root->mate, pair[1]);
    EXPECT_EQ(t->mate, pair[1]->rightChild);
    EXPECT_EQ(ab->mate, leafCopy(1, 1)->parent);
    EXPECT_EQ(cd->mate, leafCopy(1, 3)->parent);
    EXPECT_EQ(t->max, 4);
    EXPECT_EQ(ab->max, 2);
    EXPECT_EQ(cd->max, 4);
    EXPECT_EQ(leafCopy(0, 1)->max, 1);
    // The match runs one way only.
    EXPECT_EQ(pair[1]->rightChild->mate, nullptr);
    EXPECT_EQ(pair[1]->mate, nullptr);

    EXPECT_EQ(highMatchNodes(root), 1);
    EXPECT_EQ(root->min, 0);
    EXPECT_EQ(t->min, 1);
    EXPECT_EQ(ab->min, 0);
    EXPECT_EQ(cd->min, 0);
    cutOffIdentical(root);
    clearFields(root);
    EXPECT_EQ(shape(pair[0]), "(5,4)");
    cleanUp(&pair);
}

TEST_F(ReductionTest, CherryInTheOtherOrderCollapsesUnderTheTreeOneLeftChild) {
    load("(A,(B,(C,D)));\n((A,(D,C)),B);\n");
    ForestPair pair = pairOf(0, 1);
    ForestNode* cdOne = direct[0][2]->parent;
    ForestNode* dcTwo = direct[1][2]->parent;
    ASSERT_EQ(dcTwo, direct[1][3]->parent);
    ForestNode* v = copyOf(cdOne);
    ForestNode* w = copyOf(dcTwo);

    EXPECT_EQ(reduceForest(&pair), 1);
    EXPECT_EQ(v->leftChild, nullptr);
    EXPECT_EQ(w->leftChild, nullptr);
    EXPECT_EQ(v->id, 4);   // D is the leftChild of the Tree-1 cherry
    EXPECT_EQ(w->id, 4);
    EXPECT_EQ(v->mate, w);
    EXPECT_EQ(w->mate, v);
    EXPECT_EQ(v->origin, cdOne);
    EXPECT_EQ(w->origin, dcTwo);
    EXPECT_EQ(shape(pair[0]), "(5,((4,2),1))");
    EXPECT_EQ(shape(pair[1]), "(5,(2,(4,1)))");
    expectScratchClear(pair[0]);

    EXPECT_EQ(reduceForest(&pair), 0);
    cleanUp(&pair);
}

TEST_F(ReductionTest, OnlyTheHighestMatchedNodeIsCollapsed) {
    load("((((A,B),C),D),E);\n(((C,(A,B)),E),D);\n");
    ForestPair pair = pairOf(0, 1);
    ForestNode* root = pair[0];
    ForestNode* ab = leafCopy(0, 1)->parent;
    ForestNode* abc = ab->parent;
    clearFields(root);
    matchNodes(root);
    EXPECT_EQ(ab->mate, leafCopy(1, 1)->parent);
    EXPECT_EQ(abc->mate, leafCopy(1, 3)->parent);
    EXPECT_EQ(abc->parent->mate, nullptr);
    EXPECT_EQ(highMatchNodes(root), 1);
    EXPECT_EQ(abc->min, 1);
    EXPECT_EQ(ab->min, 0);   // its parent is matched and is not the root
    clearFields(root);

    ForestNode* w = leafCopy(1, 3)->parent;
    EXPECT_EQ(reduceForest(&pair), 1);
    EXPECT_EQ(abc->leftChild, nullptr);
    EXPECT_EQ(abc->id, 3);   // C is the leftChild of ((A,B),C)
    EXPECT_EQ(w->id, 3);
    EXPECT_EQ(abc->mate, w);
    EXPECT_EQ(shape(pair[0]), "(6,(5,(4,3)))");
    EXPECT_EQ(shape(pair[1]), "(6,(4,(5,3)))");
    expectScratchClear(pair[0]);
    EXPECT_EQ(reduceForest(&pair), 0);
    cleanUp(&pair);
}

TEST_F(ReductionTest, ForestTwoComponentBecomesASingleLeafInTheList) {
    load("((A,B),(C,D));\n((A,B),(C,D));\n");
    ForestPair pair = pairOf(0, 1);
    ForestNode* component = leafCopy(1, 1)->parent;
    cutNodeInTree2(pair[1], component);

    EXPECT_EQ(reduceForest(&pair), 1);
    EXPECT_EQ(shape(pair[0]), "(5,(4,2))");
    EXPECT_EQ(shape(pair[1]), "(5,4)");
    // The component stays in the list, now one leaf, for moveIsolated to take.
    EXPECT_EQ(pair[1]->next, component);
    EXPECT_EQ(component->next, pair[1]);
    EXPECT_EQ(component->parent, nullptr);
    EXPECT_EQ(component->leftChild, nullptr);
    EXPECT_EQ(component->id, 2);
    EXPECT_EQ(component->mate->mate, component);
    EXPECT_EQ(component->mate->parent, pair[0]->rightChild);
    expectScratchClear(pair[0]);
    cleanUp(&pair);
}

struct NoMatchCase {
    const char* text;
    int cutInForestTwo;   // 0: none; else cut the edge above the parent (>0) or leaf (<0) of this id
    const char* treeOne;
    const char* forestTwo;
};
const NoMatchCase kNoMatchCases[] = {
    // Cherries whose leaves have different parents in Forest 2.
    {"((A,B),(C,D));\n((A,C),(B,D));\n", 0, "(5,((4,3),(2,1)))", "(5,((4,2),(3,1)))"},
    // The same, with (A,C) cut off as a component of its own.
    {"((A,B),(C,D));\n((A,C),(B,D));\n", 1, "(5,((4,3),(2,1)))", "(5,(4,2))"},
    // A is a component of one leaf: the cherry (A,B) has no match.
    {"((A,B),C);\n((A,B),C);\n", -1, "(4,(3,(2,1)))", "(4,(3,2))"},
};

TEST_F(ReductionTest, NoMatchAcrossComponentsOrParents) {
    for (const auto& c : kNoMatchCases) {
        load(c.text);
        ForestPair pair = pairOf(0, 1);
        if (c.cutInForestTwo > 0) cutNodeInTree2(pair[1], leafCopy(1, c.cutInForestTwo)->parent);
        if (c.cutInForestTwo < 0) cutNodeInTree2(pair[1], leafCopy(1, -c.cutInForestTwo));
        std::size_t forestTwoNodes = 0;
        ForestNode* r = pair[1];
        do {
            forestTwoNodes += nodesOf(r).size();
            r = r->next;
        } while (r != pair[1]);

        EXPECT_EQ(reduceForest(&pair), 0) << c.text;
        EXPECT_EQ(shape(pair[0]), c.treeOne) << c.text;
        EXPECT_EQ(shape(pair[1]), c.forestTwo) << c.text;
        std::size_t after = 0;
        r = pair[1];
        do {
            after += nodesOf(r).size();
            r = r->next;
        } while (r != pair[1]);
        EXPECT_EQ(after, forestTwoNodes) << c.text;
        expectScratchClear(pair[0]);
        cleanUp(&pair);
        unload();
    }
}

TEST_F(ReductionTest, ClearFieldsKeepsLeafMates) {
    load("((A,B),C);\n((A,B),C);\n");
    ForestPair pair = pairOf(0, 1);
    for (ForestNode* v : nodesOf(pair[0])) {
        v->min = 7;
        v->max = 9;
        if (v->leftChild != nullptr) v->mate = pair[1];
    }
    clearFields(pair[0]);
    clearFields(nullptr);
    expectScratchClear(pair[0]);
    cleanUp(&pair);
}

// The reduction and moves until nothing changes, over the whole forest every time.
bool reduceAndMoveWhole(ForestPair* pair) {
    for (;;) {
        const int reduced = reduceForest(pair);
        const int moved = moveIsolated((*pair)[1]);
        if (moved == -1) return false;
        if (reduced != 1 && moved != 1) return true;
    }
}

std::vector<int> isolatedIds() {
    std::vector<int> ids;
    for (ForestNode* e = isolated; e != nullptr; e = e->next) ids.push_back(e->id);
    return ids;
}

// The reduction around the cuts, as the searches run it, gives every time the state that the
// reduction of the whole forest gives after the same cuts: two copies of one pair take the same
// branches, one reduced around its cuts, the other whole.
TEST_F(ReductionTest, AroundTheCutsReducesAsTheWholeForestDoes) {
    std::mt19937 rnd(20261216);
    int compared = 0;
    for (int round = 0; round < 60; round++) {
        const int n = 8 + round % 23;
        const std::string text = test::randomTreesText(rnd, n, {1 + round % 4});
        load(text.c_str());
        ForestPair around = pairOf(0, 1);
        ForestPair whole = pairOf(0, 1);
        ForestNode* isolatedAround = nullptr;
        ForestNode* isolatedWhole = nullptr;
        {
            UndoScope scope;
            bool fresh = true;
            for (int cuts = 0; cuts < n; cuts++) {
                isolated = isolatedAround;
                const bool goesOn = reduceInPlace(&around, fresh);
                isolatedAround = isolated;
                isolated = isolatedWhole;
                ASSERT_EQ(reduceAndMoveWhole(&whole), goesOn) << text << " after " << cuts << " cuts";
                isolatedWhole = isolated;
                fresh = false;
                ASSERT_EQ(pairText(around), pairText(whole)) << text << " after " << cuts << " cuts";
                isolated = isolatedAround;
                const std::vector<int> idsAround = isolatedIds();
                isolated = isolatedWhole;
                ASSERT_EQ(idsAround, isolatedIds()) << text << " after " << cuts << " cuts";
                compared++;
                if (!goesOn || (isLeaf(around[0]->leftChild) && isLeaf(around[0]->rightChild))) break;
                // The same branches on both, each the first of the three that can run from a
                // random start; now and then two rounds of them before the next reduction, so that
                // a later cut takes out places that an earlier one gave.
                const int rounds = rnd() % 3 == 0 ? 2 : 1;
                int firsts[2];
                for (int& f : firsts) f = static_cast<int>(rnd() % 3);
                std::vector<int> made[2];
                ForestPair* pairs[2] = {&around, &whole};
                ForestNode** lists[2] = {&isolatedAround, &isolatedWhole};
                // The whole side first: it is reduced from scratch, so its places are dropped,
                // and the reduction around the cuts takes its own pair's alone.
                for (int side = 1; side >= 0; side--) {
                    isolated = *lists[side];
                    for (int round = 0; round < rounds; round++) {
                        ForestNode* cherry = firstCherry((*pairs[side])[0]);
                        if (cherry == nullptr) break;
                        for (int k = 0; k < 3; k++) {
                            const int branch = (firsts[round] + k) % 3;
                            tip = cherry;
                            const int spent =
                                branch < 2 ? cutCherryLeaf(branch == 0) : cutCherryPath((*pairs[side])[1]);
                            if (spent < 0) continue;
                            made[side].push_back(branch);
                            made[side].push_back(spent);
                            break;
                        }
                    }
                    *lists[side] = isolated;
                    if (side == 1) clearSeeds();
                }
                ASSERT_EQ(made[0], made[1]) << text;
                ASSERT_FALSE(made[0].empty()) << text;
            }
            clearSeeds();
            isolated = nullptr;
        }
        EXPECT_EQ(pairText(around), pairText(whole));
        cleanUp(&around);
        cleanUp(&whole);
        unload();
    }
    EXPECT_GT(compared, 200);
}

}  // namespace
}  // namespace quibo
