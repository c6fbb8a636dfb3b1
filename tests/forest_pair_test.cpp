/*
 * Tests copying two input trees into a forest pair. Each copy node is twinned both ways with its
 * source, points back to it through `origin`, and has its leaves mated across the two copies. The
 * copy also counts leaf children into the tree-one source's `min` and sets `tip` to a cherry.
 * Further tests cover copying a pair again, where Forest 2's extra components come out reversed
 * and a second copy restores them, and freeing with cleanUp and what it prints. They also check
 * meetingNode against an ancestor-set reference, and the exit on a node with one child. Every pair
 * a test builds is freed with cleanUp.
 */
#include "search/forest_pair.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "input/input_trees.h"
#include "search/cuts.h"
#include "search/search_state.h"
#include "test_support.h"

namespace quibo {
namespace {

using test::nodesOf;
using test::listAlongNext;
using test::pairOf;
using test::printsExactly;
using test::stdoutToStderr;

// Walks the circular `prev` ring from the head, the mirror of listAlongNext; the cap of 100 ends
// the loop if the ring never returns to the head.
std::vector<ForestNode*> listAlongPrev(ForestNode* head) {
    std::vector<ForestNode*> out;
    ForestNode* c = head;
    do {
        out.push_back(c);
        c = c->prev;
    } while (c != head && out.size() < 100);
    return out;
}


using ForestPairTest = test::LoadedTreesTest;

TEST_F(ForestPairTest, FreshCopyHasAllNodesMatesAndTwins) {
    load("((A,B),(C,D));\n((A,C),(B,D));\n");
    ASSERT_EQ(leaves, 5);
    ForestPair pair = pairOf(0, 1);

    for (int side = 0; side < 2; side++) {
        ForestNode* head = pair[side];
        EXPECT_EQ(head->next, head);
        EXPECT_EQ(head->prev, head);
        EXPECT_EQ(head->parent, nullptr);
        std::vector<ForestNode*> nodes = nodesOf(head);
        // Four labels plus the dummy give five leaves, and the inner nodes are the two cherries,
        // the tree's root and the added root, so 9 in all.
        EXPECT_EQ(nodes.size(), 9u) << "side " << side;
        std::set<ForestNode*> copies(nodes.begin(), nodes.end());
        // The copy must have the source's shape: each of its links is the twin of the source's
        // matching link, and a null parent stays null.
        for (int i = 0; i < total; i++) {
            ForestNode* source = direct[side][i];
            ForestNode* c = source->twin;
            ASSERT_NE(c, nullptr);
            EXPECT_NE(c, source);
            EXPECT_EQ(copies.count(c), 1u) << "node " << i + 1 << " side " << side;
            EXPECT_EQ(c->twin, source);
            EXPECT_EQ(c->id, i + 1);
            EXPECT_EQ(c->origin, source);
            EXPECT_EQ(c->leafRank, source->leafRank);
            EXPECT_EQ(c->parent, source->parent == nullptr ? nullptr : source->parent->twin);
            // Only leftChild is tested before both children are compared, since an inner node with
            // one child ends the copy (see NodeWithOneChildStopsTheCopy).
            if (source->leftChild != nullptr) {
                EXPECT_EQ(c->leftChild, source->leftChild->twin);
                EXPECT_EQ(c->rightChild, source->rightChild->twin);
            }
        }
    }
    // Leaf ids run 1..leaves, so direct[t][i] is leaf i+1 in tree t, and the copies of the same
    // leaf in both trees must be mates.
    for (int i = 0; i < leaves; i++) {
        ForestNode* one = direct[0][i]->twin;
        ForestNode* two = direct[1][i]->twin;
        EXPECT_EQ(one->mate, two) << "leaf " << i + 1;
        EXPECT_EQ(two->mate, one) << "leaf " << i + 1;
        // The sources keep their own mates.
        EXPECT_EQ(direct[0][i]->mate, direct[1][i]);
        EXPECT_EQ(direct[1][i]->mate, direct[0][i]);
    }
    cleanUp(&pair);
}

TEST_F(ForestPairTest, SecondCopyMatesItsOwnTreeOneAndLeavesTheFirstAlone) {
    load("((A,B),C);\n(A,(B,C));\n");
    ForestPair first = pairOf(0, 1);
    std::vector<ForestNode*> firstOne, firstTwo;
    for (int i = 0; i < leaves; i++) {
        firstOne.push_back(direct[0][i]->twin);
        firstTwo.push_back(direct[1][i]->twin);
    }
    // Copying the sources again retwins them to the new nodes, so `twin` of a source now reaches
    // the second pair while the first pair's mates stay as they were.
    ForestPair second = copyForestPair(hqq[0], hqq[1]);
    for (int i = 0; i < leaves; i++) {
        EXPECT_NE(direct[0][i]->twin, firstOne[i]);
        EXPECT_EQ(direct[1][i]->twin->mate, direct[0][i]->twin) << "leaf " << i + 1;
        EXPECT_EQ(direct[0][i]->twin->mate, direct[1][i]->twin) << "leaf " << i + 1;
        EXPECT_EQ(firstOne[i]->mate, firstTwo[i]) << "leaf " << i + 1;
        EXPECT_EQ(firstTwo[i]->mate, firstOne[i]) << "leaf " << i + 1;
    }
    cleanUp(&first);
    cleanUp(&second);
}

TEST_F(ForestPairTest, CountsLeafChildrenOnTreeOneSourceOnly) {
    load("((A,B),(C,D));\n((A,B),(C,D));\n");
    // Setting tree 1's `min` to 77 shows any write there; the counts are written on the tree-0
    // source only.
    for (int i = 0; i < total; i++) direct[1][i]->min = 77;
    ForestPair pair = pairOf(0, 1);
    ForestNode* ab = direct[0][0]->parent;
    ForestNode* root = ab->parent;
    // The cherry (A,B) has two leaf children, the tree's root has two inner children and so 0, and
    // a leaf has none.
    EXPECT_EQ(ab->min, 2);
    EXPECT_EQ(root->min, 0);
    EXPECT_EQ(hqq[0]->min, 1);   // the dummy is a leaf child, the tree's root is not
    EXPECT_EQ(direct[0][0]->min, 0);
    for (int i = 0; i < total; i++) EXPECT_EQ(direct[1][i]->min, 77) << "node " << i + 1;
    cleanUp(&pair);
}

struct TipCase {
    const char* text;
    // Leaf ids are 1-based; the test checks that both leaves share a parent in tree 0 before
    // taking it as the cherry.
    int leafA;   // the cherry that tip must copy, by leaf ids
    int leafB;
};
const TipCase kTipCases[] = {
    {"((A,B),(C,D));\n((A,B),(C,D));\n", 3, 4},   // the cherry that stands last in the text
    {"((A,B),C);\n((A,B),C);\n", 1, 2},
    {"(A,(B,C));\n(A,(B,C));\n", 2, 3},
    {"((A,B),((C,D),E));\n((A,B),((C,D),E));\n", 3, 4},
};

TEST_F(ForestPairTest, TipIsTheFirstCherryOfTheLeftChildFirstWalk) {
    for (const auto& c : kTipCases) {
        load(c.text);
        ForestNode* cherry = direct[0][c.leafA - 1]->parent;
        ASSERT_EQ(cherry, direct[0][c.leafB - 1]->parent) << c.text;
        // Reset before each copy, since a tip already set is kept (TipSetBeforeTheCopyStays).
        tip = nullptr;
        ForestPair pair = pairOf(0, 1);
        EXPECT_EQ(tip, cherry->twin) << c.text;
        EXPECT_NE(tip, nullptr) << c.text;
        cleanUp(&pair);
        unload();
    }
}

TEST_F(ForestPairTest, CherryWithTheDummyIsNeverTip) {
    // The added root over the dummy and one leaf is the only cherry here.
    load("A;\nA;\n");
    // Label A and the dummy make two leaves; with the added root the copy has three nodes and no
    // cherry that can be tip.
    ASSERT_EQ(leaves, 2);
    tip = nullptr;
    ForestPair pair = pairOf(0, 1);
    EXPECT_EQ(tip, nullptr);
    EXPECT_EQ(nodesOf(pair[0]).size(), 3u);
    cleanUp(&pair);
}

TEST_F(ForestPairTest, TipSetBeforeTheCopyStays) {
    load("((A,B),C);\n((A,B),C);\n");
    ForestNode* before = direct[0][0];
    tip = before;
    ForestPair pair = pairOf(0, 1);
    EXPECT_EQ(tip, before);
    cleanUp(&pair);
}

TEST_F(ForestPairTest, CopyReversesTheOtherComponentsAndASecondCopyRestoresThem) {
    load("((A,B),((C,D),E));\n((A,B),((C,D),E));\n");
    // Each cutNodeInTree2 call on Forest 2 adds one component to the head's ring, so three cuts
    // give four components.
    ForestPair base = pairOf(0, 1);
    // Give Forest 2 three more components, two of them single leaves.
    cutNodeInTree2(base[1], direct[1][0]->twin);            // A
    cutNodeInTree2(base[1], direct[1][2]->parent->twin);    // (C,D)
    cutNodeInTree2(base[1], direct[1][1]->twin);            // B
    std::vector<ForestNode*> source = listAlongNext(base[1]);
    ASSERT_EQ(source.size(), 4u);

    ForestPair once = copyForestPair(base[0], base[1]);
    std::vector<ForestNode*> copied = listAlongNext(once[1]);
    ASSERT_EQ(copied.size(), 4u);
    // The head stays first and the three other components come out in reverse order: source 0, 3,
    // 2, 1.
    EXPECT_EQ(copied[0]->twin, source[0]);
    EXPECT_EQ(copied[1]->twin, source[3]);
    EXPECT_EQ(copied[2]->twin, source[2]);
    EXPECT_EQ(copied[3]->twin, source[1]);
    std::vector<ForestNode*> backwards = listAlongPrev(once[1]);
    ASSERT_EQ(backwards.size(), 4u);
    // Walking back along `prev` from the head gives the source order again for positions 1..3.
    for (int i = 1; i < 4; i++) EXPECT_EQ(backwards[i]->twin, source[i]) << i;
    for (ForestNode* c : copied) EXPECT_EQ(c->parent, nullptr);
    // A single-leaf component stays a single node whose mate is the new Tree-1 leaf.
    EXPECT_EQ(copied[1]->id, 1);
    EXPECT_EQ(copied[1]->leftChild, nullptr);
    EXPECT_EQ(copied[1]->rightChild, nullptr);
    // direct[0][0]->twin is A in `base`, and its twin is A in `once`'s Tree 1, which the lone A of
    // Forest 2 must be mated to.
    EXPECT_EQ(copied[1]->mate, direct[0][0]->twin->twin);
    EXPECT_EQ(copied[1]->mate->mate, copied[1]);

    // Copying the reversed pair reverses its components again, so the origins come back in source
    // order.
    ForestPair twice = copyForestPair(once[0], once[1]);
    std::vector<ForestNode*> again = listAlongNext(twice[1]);
    ASSERT_EQ(again.size(), 4u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(again[i]->origin, source[i]->origin) << i;
    // Tree 1's copy stays one component; only Forest 2 gains components from the cuts.
    EXPECT_EQ(twice[0]->next, twice[0]);

    cleanUp(&base);
    cleanUp(&once);
    cleanUp(&twice);
}

TEST_F(ForestPairTest, CleanUpNullsBothElementsAndASecondCallDoesNothing) {
    load("((A,B),C);\n((A,C),B);\n");
    ForestPair pair = pairOf(0, 1);
    ::testing::internal::CaptureStdout();
    cleanUp(&pair);
    EXPECT_EQ(pair[0], nullptr);
    EXPECT_EQ(pair[1], nullptr);
    cleanUp(&pair);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(pair[0], nullptr);
    EXPECT_EQ(pair[1], nullptr);
}

TEST_F(ForestPairTest, CleanUpSkipsANullElement) {
    load("((A,B),C);\n((A,C),B);\n");
    ForestPair pair = pairOf(0, 1);
    // Each copy owns its own half, so the two halves can be freed through separate pairs with the
    // other element null.
    ForestPair treeOneOnly = {pair[0], nullptr};
    ForestPair forestTwoOnly = {nullptr, pair[1]};
    ::testing::internal::CaptureStdout();
    cleanUp(&treeOneOnly);
    cleanUp(&forestTwoOnly);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(treeOneOnly[0], nullptr);
    EXPECT_EQ(forestTwoOnly[1], nullptr);
}

struct HeadParentCase {
    int element;
    bool parentIsHeadItself;
    const char* printed;
};
// A head that is its own parent prints one line, and a head with another node as parent prints a
// second line too; the pair is nulled in every case.
const HeadParentCase kHeadParentCases[] = {
    {0, true, "unknown error.\n"},
    {1, true, "unknown error.\n"},
    {0, false, "unknown error.\nunknown error2.\n"},
    {1, false, "unknown error.\nunknown error2.\n"},
};

TEST_F(ForestPairTest, CleanUpReportsAHeadWithAParentAndStillFrees) {
    load("((A,B),C);\n((A,C),B);\n");
    for (const auto& c : kHeadParentCases) {
        ForestPair pair = pairOf(0, 1);
        ForestNode* head = pair[c.element];
        // hqq[0] is a source node, outside both copies.
        head->parent = c.parentIsHeadItself ? head : hqq[0];
        ::testing::internal::CaptureStdout();
        cleanUp(&pair);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed)
            << "element " << c.element << (c.parentIsHeadItself ? " self" : " other");
        EXPECT_EQ(pair[0], nullptr);
        EXPECT_EQ(pair[1], nullptr);
    }
}

// Climbs parent links to the top of the component holding `v`.
ForestNode* rootOf(ForestNode* v) {
    while (v->parent != nullptr) v = v->parent;
    return v;
}

// Counts parent steps from `from` up to `to`; `to` must be an ancestor of `from`, or the loop runs
// past the root.
int stepsUp(ForestNode* from, ForestNode* to) {
    int steps = 0;
    for (; from != to; from = from->parent) steps++;
    return steps;
}

// The lowest node above both leaves, from the set of one side's ancestors.
ForestNode* meetingBySets(ForestNode* a, ForestNode* c) {
    // Leaves in different components have no meeting node. A parentless leaf is a component of one
    // node, so it can only meet itself.
    if (rootOf(a) != rootOf(c)) return nullptr;
    if (a->parent == nullptr || c->parent == nullptr) return rootOf(a);
    std::set<ForestNode*> above;
    // Only proper ancestors are collected, so a leaf paired with itself meets at its parent: for A
    // under the cherry (A,B), the cherry.
    for (ForestNode* v = a->parent; v != nullptr; v = v->parent) above.insert(v);
    ForestNode* v = c->parent;
    while (above.count(v) == 0) v = v->parent;
    return v;
}

// Random trees and deep caterpillars, Forest 2 cut into components, stale scratch in `min`:
// every pair of leaves meets where the sets of ancestors say, near or far, and no call leaves a
// mark of its own behind (a later call would take it for one of its own).
TEST_F(ForestPairTest, MeetingNodeIsTheLowestCommonAncestorInEveryComponent) {
    // A fixed seed keeps the random trees, cuts and scratch values the same on every run.
    std::mt19937 rnd(11);
    struct Case {
        int labels;
        int swaps;
        bool caterpillar;
    };
    // Each case gives the number of labels, the swaps passed to randomTreesText and whether to
    // build a caterpillar; the caterpillars give long paths up to the meeting node.
    const Case cases[] = {{6, 1, false}, {12, 3, false}, {30, 5, false}, {60, 8, false}, {25, 0, true}, {70, 0, true}};
    int far = 0;
    int apart = 0;
    for (const Case& c : cases) {
        for (int cutsMade : {0, 1, 4}) {
            const std::string text =
                c.caterpillar ? test::caterpillarPair(c.labels) : test::randomTreesText(rnd, c.labels, {c.swaps});
            load(text.c_str());
            ForestPair pair = pairOf(0, 1);
            ForestNode* head = pair[1];
            for (int k = 0; k < cutsMade; k++) {
                std::vector<ForestNode*> nodes = nodesOf(head);
                std::vector<ForestNode*> cuttable;
                for (ForestNode* v : nodes) {
                    // A node may be cut if it is not a root, not the dummy (id == leaves) and not
                    // the dummy's sibling.
                    if (v->parent != nullptr && v->id != leaves && siblingOf(v)->id != leaves) cuttable.push_back(v);
                }
                if (cuttable.empty()) break;
                cutNodeInTree2(head, cuttable[rnd() % cuttable.size()]);
            }
            std::vector<ForestNode*> all;
            std::vector<ForestNode*> leafNodes;
            for (ForestNode* root : listAlongNext(head)) {
                for (ForestNode* v : nodesOf(root)) {
                    all.push_back(v);
                    // Scratch values 0..2 are left in `min` before any call; afterwards only a
                    // negative `min` counts as a failure.
                    v->min = static_cast<int>(rnd() % 3);
                    if (isLeaf(v)) leafNodes.push_back(v);
                }
            }
            // Every ordered pair is checked, including each leaf with itself and leaves in
            // different components.
            for (ForestNode* a : leafNodes) {
                for (ForestNode* b : leafNodes) {
                    ForestNode* expected = meetingBySets(a, b);
                    ASSERT_EQ(meetingNode(a, b), expected) << text << "leaves " << a->id << ", " << b->id;
                    if (expected == nullptr) apart++;
                    if (expected != nullptr && a->parent != nullptr && b->parent != nullptr &&
                        stepsUp(a->parent, expected) > 4)
                        far++;
                }
            }
            for (ForestNode* v : all) ASSERT_GE(v->min, 0) << text;
            cleanUp(&pair);
            unload();
        }
    }
    // These counts show that the cases reached meetings more than four steps above a leaf's parent
    // and leaves that never meet.
    EXPECT_GT(far, 100);
    EXPECT_GT(apart, 100);
}

TEST_F(ForestPairTest, NodeWithOneChildStopsTheCopy) {
    load("((A,B),C);\n((A,B),C);\n");
    // The sources are mated first, as a copy of tree 0 and tree 1 expects, before one child link
    // is removed.
    linkMates(0, 1);
    for (int side = 0; side < 2; side++) {
        EXPECT_EXIT(
            {
                stdoutToStderr();
                direct[side][0]->parent->leftChild = nullptr;
                copyForestPair(hqq[0], hqq[1]);
            },
            ::testing::ExitedWithCode(1), printsExactly("error in tree children\n"))
            << "side " << side;
    }
}

}  // namespace
}  // namespace quibo
