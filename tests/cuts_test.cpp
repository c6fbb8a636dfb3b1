/*
 * Tests the cuts that shrink a Tree 1 / Forest 2 pair: cutting a leaf from Tree 1, cutting a leaf
 * or a subtree from Forest 2, and moving single-leaf components to the isolated list with
 * moveIsolated. Each test loads two trees, copies them with pairOf, cuts, and then checks the
 * links: which parent contracts into its remaining child, how ids, origins, twins and mates move,
 * and where new components land in the circular next/prev list that starts at pair[1]. One
 * randomized test checks that undoing to a mark restores every written field and that replaying
 * the same branch gives the same result. Another test checks that refused cuts exit with code 1
 * and print their message.
 */
#include "search/cuts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "input/input_trees.h"
#include "input/node_pool.h"
#include "search/branching.h"
#include "search/search_state.h"
#include "search/undo_log.h"
#include "test_support.h"

namespace quibo {
namespace {

using test::nodesOf;
using test::listAlongNext;
using test::pairOf;
using test::pairText;
using test::printsExactly;
using test::shape;
using test::stdoutToStderr;

// The newest copy of leaf id of Tree 1 (side 0) or Forest 2 (side 1); a cut that contracts a
// parent into a leaf moves this link in Forest 2 only.
ForestNode* leafCopy(int side, int id) { return direct[side][id - 1]->twin; }


// Lists the ids on the isolated list, top first.
std::vector<int> isolatedIds() {
    std::vector<int> ids;
    // Stops after 100 ids, so a list that loops back on itself still ends.
    for (ForestNode* e = isolated; e != nullptr && ids.size() < 100; e = e->next) ids.push_back(e->id);
    return ids;
}


using CutsTest = test::LoadedTreesTest;

// For ((A,B),C), cutting A's Tree 1 copy turns its parent into a leaf for B. That leaf keeps its
// place under the grandparent and takes over B's mate in both directions.
TEST_F(CutsTest, TreeOneLeafWithLeafSiblingHandsItsPlaceAndMateToTheParent) {
    load("((A,B),C);\n((A,B),C);\n");
    ForestPair pair = pairOf(0, 1);
    ForestNode* p = leafCopy(0, 1)->parent;
    ForestNode* grand = p->parent;
    ForestNode* mateOfB = leafCopy(1, 2);

    cutLeafInTree1(leafCopy(0, 1));
    EXPECT_EQ(p->id, 2);
    EXPECT_EQ(p->leftChild, nullptr);
    EXPECT_EQ(p->rightChild, nullptr);
    // The contracted parent now points back to the input leaf B, whose id is 2.
    EXPECT_EQ(p->origin, direct[0][1]);
    EXPECT_EQ(p->parent, grand);
    EXPECT_EQ(p->mate, mateOfB);
    EXPECT_EQ(mateOfB->mate, p);
    EXPECT_EQ(shape(pair[0]), "(4,(3,2))");
    EXPECT_EQ(isolated, nullptr);
    cleanUp(&pair);
}

// When the sibling is inner, the parent takes the sibling's id and origin and adopts its two
// children: C's copy on the left, B's on the right.
TEST_F(CutsTest, TreeOneLeafWithInnerSiblingTakesItsChildrenInOrder) {
    load("(A,(B,C));\n(A,(B,C));\n");
    ForestPair pair = pairOf(0, 1);
    ForestNode* bc = direct[0][1]->parent;
    ForestNode* p = pair[0]->rightChild;
    ForestNode* c = leafCopy(0, 3);
    ForestNode* b = leafCopy(0, 2);
    ASSERT_EQ(p->leftChild, bc->twin);

    cutLeafInTree1(leafCopy(0, 1));
    EXPECT_EQ(p->id, bc->id);
    EXPECT_EQ(p->origin, bc);
    EXPECT_EQ(p->leftChild, c);
    EXPECT_EQ(p->rightChild, b);
    EXPECT_EQ(c->parent, p);
    EXPECT_EQ(b->parent, p);
    EXPECT_EQ(p->parent, pair[0]);
    EXPECT_EQ(p->mate, nullptr);
    EXPECT_EQ(shape(pair[0]), "(4,(3,2))");
    cleanUp(&pair);
}

// Cutting the (A,B) node off first makes it a component root, so the later leaf cut contracts a
// root with no parent.
TEST_F(CutsTest, ForestTwoLeafAtAComponentRootLeavesALeafComponentInPlace) {
    load("((A,B),C);\n((A,B),C);\n");
    ForestPair pair = pairOf(0, 1);
    ForestNode* root = leafCopy(1, 1)->parent;
    cutNodeInTree2(pair[1], root);
    ASSERT_EQ(pair[1]->next, root);

    // The caller deletes the Tree-1 mate first.
    cutLeafInTree1(leafCopy(0, 1));
    ForestNode* a = leafCopy(1, 1);
    // A goes to the isolated list, and the root stays in the component list as a single leaf B,
    // mated to Tree 1's B.
    cutLeafInTree2(a);
    EXPECT_EQ(isolated, a);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(root->id, 2);
    EXPECT_EQ(root->leftChild, nullptr);
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->origin, direct[1][1]);
    ForestNode* treeOneB = pair[0]->rightChild->rightChild;
    ASSERT_EQ(treeOneB->id, 2);
    EXPECT_EQ(root->mate, treeOneB);
    EXPECT_EQ(treeOneB->mate, root);
    EXPECT_EQ(pair[1]->next, root);
    EXPECT_EQ(root->next, pair[1]);
    EXPECT_EQ(pair[1]->prev, root);

    // The single-leaf component B is pushed on top of A, and the list shrinks back to the head
    // alone.
    EXPECT_EQ(moveIsolated(pair[1]), 1);
    EXPECT_EQ(isolatedIds(), (std::vector<int>{2, 1}));
    EXPECT_EQ(pair[1]->next, pair[1]);
    EXPECT_EQ(pair[1]->prev, pair[1]);
    EXPECT_EQ(shape(pair[0]), "(4,3)");
    EXPECT_EQ(shape(pair[1]), "(4,3)");
    EXPECT_EQ(pair[0]->rightChild->mate, pair[1]->rightChild);
    EXPECT_EQ(pair[1]->rightChild->mate, pair[0]->rightChild);
    cleanUp(&pair);
}

// When the sibling is inner, the cut leaf is pushed on the isolated list, and the parent contracts
// as in Tree 1, with no mate.
TEST_F(CutsTest, ForestTwoLeafWithInnerSiblingGoesToTheIsolatedList) {
    load("(A,(B,C));\n(A,(B,C));\n");
    ForestPair pair = pairOf(0, 1);
    ForestNode* p = pair[1]->rightChild;
    ForestNode* bc = direct[1][1]->parent;
    // The old top must become a's next, which shows a is pushed on the front.
    isolated = pair[0];   // stands for an older entry; only its address is compared
    cutLeafInTree1(leafCopy(0, 1));
    ForestNode* a = leafCopy(1, 1);
    cutLeafInTree2(a);
    EXPECT_EQ(isolated, a);
    EXPECT_EQ(a->next, pair[0]);
    EXPECT_EQ(a->parent, nullptr);
    // Reset right after the check, so the list no longer points into the pair.
    isolated = nullptr;
    EXPECT_EQ(p->id, bc->id);
    EXPECT_EQ(p->origin, bc);
    EXPECT_EQ(p->mate, nullptr);
    EXPECT_EQ(p->leftChild, leafCopy(1, 3));
    EXPECT_EQ(p->rightChild, leafCopy(1, 2));
    EXPECT_EQ(leafCopy(1, 3)->parent, p);
    EXPECT_EQ(leafCopy(1, 2)->parent, p);
    EXPECT_EQ(shape(pair[1]), "(4,(3,2))");
    EXPECT_EQ(shape(pair[0]), "(4,(3,2))");
    // a is now reached from neither the pair nor the isolated list, so it is freed on its own.
    freeNode(a);
    cleanUp(&pair);
}

// Cutting (A,B) makes the root's right child contract into (C,D): the input node's twin now points
// to the contracted node and back. The new component is linked right after the head.
TEST_F(CutsTest, CutNodeMovesTwinsAndPutsTheNewestComponentFirst) {
    load("((A,B),(C,D));\n((A,B),(C,D));\n");
    ForestPair pair = pairOf(0, 1);
    ForestNode* head = pair[1];
    ForestNode* p = head->rightChild;
    ForestNode* cdInput = direct[1][2]->parent;
    ForestNode* ab = leafCopy(1, 1)->parent;

    cutNodeInTree2(head, ab);
    EXPECT_EQ(cdInput->twin, p);
    EXPECT_EQ(p->twin, cdInput);
    EXPECT_EQ(p->id, cdInput->id);
    EXPECT_EQ(p->origin, cdInput);
    EXPECT_EQ(p->parent, head);
    EXPECT_EQ(leafCopy(1, 3)->parent, p);
    EXPECT_EQ(leafCopy(1, 4)->parent, p);
    EXPECT_EQ(ab->parent, nullptr);
    EXPECT_EQ(shape(head), "(5,(4,3))");
    EXPECT_EQ(listAlongNext(head), (std::vector<ForestNode*>{head, ab}));
    EXPECT_EQ(ab->prev, head);
    EXPECT_EQ(head->prev, ab);

    // A leaf cut off becomes a component of one leaf; the parent takes the sibling's mate.
    ForestNode* c = leafCopy(1, 3);
    // The newer component c goes between the head and ab.
    cutNodeInTree2(head, c);
    EXPECT_EQ(direct[1][3]->twin, p);
    EXPECT_EQ(p->twin, direct[1][3]);
    EXPECT_EQ(p->id, 4);
    EXPECT_EQ(p->mate, leafCopy(0, 4));
    EXPECT_EQ(leafCopy(0, 4)->mate, p);
    EXPECT_EQ(listAlongNext(head), (std::vector<ForestNode*>{head, c, ab}));
    EXPECT_EQ(c->prev, head);
    EXPECT_EQ(ab->prev, c);
    EXPECT_EQ(head->prev, ab);

    // Only c is a single leaf, so it alone moves; ab stays in the list.
    EXPECT_EQ(moveIsolated(head), 1);
    EXPECT_EQ(isolatedIds(), (std::vector<int>{3}));
    EXPECT_EQ(listAlongNext(head), (std::vector<ForestNode*>{head, ab}));
    EXPECT_EQ(head->prev, ab);
    // C's mate has left Tree 1 too: there (C,D) has become the leaf D, with id 4.
    EXPECT_EQ(shape(pair[0]), "(5,(4,(2,1)))");
    cleanUp(&pair);
}

// The component list runs newest first. Walking it from the head pushes a, then c, so c ends on
// top with a under it, while b, which is not a single leaf, stays.
TEST_F(CutsTest, MoveIsolatedPushesSingleLeavesInListOrder) {
    load("((A,B),((C,D),E));\n((A,B),((C,D),E));\n");
    ForestPair pair = pairOf(0, 1);
    ForestNode* head = pair[1];
    ForestNode* c = leafCopy(1, 1);
    ForestNode* b = direct[1][2]->parent->twin;
    cutNodeInTree2(head, c);
    cutNodeInTree2(head, b);
    ForestNode* a = leafCopy(1, 5);   // the contracted parent now stands for E
    ASSERT_EQ(a->leftChild, nullptr);
    cutNodeInTree2(head, a);
    ASSERT_EQ(listAlongNext(head), (std::vector<ForestNode*>{head, a, b, c}));

    EXPECT_EQ(moveIsolated(head), 1);
    EXPECT_EQ(isolated, c);
    ASSERT_NE(isolated, nullptr);
    EXPECT_EQ(isolated->next, a);
    EXPECT_EQ(isolatedIds(), (std::vector<int>{1, 5}));
    EXPECT_EQ(listAlongNext(head), (std::vector<ForestNode*>{head, b}));
    EXPECT_EQ(b->prev, head);
    EXPECT_EQ(head->prev, b);
    // Their mates are gone from Tree 1; what is left is still mated both ways.
    EXPECT_EQ(shape(pair[0]), "(6,((4,3),2))");
    EXPECT_EQ(shape(head), "(6,2)");
    EXPECT_EQ(shape(b), "(4,3)");
    EXPECT_EQ(pair[0]->rightChild->rightChild->mate, head->rightChild);
    EXPECT_EQ(head->rightChild->mate, pair[0]->rightChild->rightChild);
    cleanUp(&pair);
}

// After both cuts, the head is the dummy alone, with id equal to leaves. Walking from ab,
// moveIsolated still moves t, then reports -1 on reaching that head.
TEST_F(CutsTest, MoveIsolatedStopsAtTheDummyAfterMovingEarlierLeaves) {
    load("((A,B),C);\n((A,B),C);\n");
    ForestPair pair = pairOf(0, 1);
    ForestNode* head = pair[1];
    ForestNode* t = head->rightChild;
    ForestNode* ab = leafCopy(1, 1)->parent;
    // The head becomes the dummy alone; t ends as the single leaf C.
    cutNodeInTree2(head, t);
    cutNodeInTree2(head, ab);
    ASSERT_EQ(head->id, leaves);
    ASSERT_EQ(head->leftChild, nullptr);
    ASSERT_EQ(t->id, 3);
    ASSERT_EQ(t->leftChild, nullptr);
    ASSERT_EQ(listAlongNext(ab), (std::vector<ForestNode*>{ab, t, head}));

    EXPECT_EQ(moveIsolated(ab), -1);
    EXPECT_EQ(isolatedIds(), (std::vector<int>{3}));
    EXPECT_EQ(listAlongNext(ab), (std::vector<ForestNode*>{ab, head}));
    EXPECT_EQ(head->prev, ab);
    EXPECT_EQ(shape(pair[0]), "(4,(2,1))");
    cleanUp(&pair);
}

// With no other component, moveIsolated returns 0 and leaves both trees untouched.
TEST_F(CutsTest, MoveIsolatedOnTheHeadAloneDoesNothing) {
    load("((A,B),C);\n((A,B),C);\n");
    ForestPair pair = pairOf(0, 1);
    EXPECT_EQ(moveIsolated(pair[1]), 0);
    EXPECT_EQ(isolated, nullptr);
    EXPECT_EQ(pair[1]->next, pair[1]);
    EXPECT_EQ(shape(pair[0]), "(4,(3,(2,1)))");
    EXPECT_EQ(shape(pair[1]), "(4,(3,(2,1)))");
    cleanUp(&pair);
}

// Two caterpillars, the second with swaps random swaps of two labels: every cut there changes a
// path as long as the tree.
std::string caterpillarsText(std::mt19937& rnd, int n, int swaps) {
    // Starts from the identity order, so the first line lists L0 to Ln-1 in order.
    std::vector<int> order(n);
    for (int i = 0; i < n; i++) order[i] = i;
    auto line = [&] {
        std::string s;
        for (int i = 0; i + 1 < n; i++) s += "(L" + std::to_string(order[i]) + ",";
        // For n = 3 and order 0,1,2 this gives "(L0,(L1,L2));\n".
        return s + "L" + std::to_string(order[n - 1]) + std::string(n - 1, ')') + ";\n";
    };
    const std::string first = line();
    // A swap may pick the same index twice and change nothing.
    for (int k = 0; k < swaps; k++) std::swap(order[rnd() % n], order[rnd() % n]);
    return first + line();
}

// Every field that a cut or a collapse writes, of every node in the pair and the finished
// components: an undo must give all of them back, not just the shapes.
std::vector<std::uintptr_t> fieldsOf(const ForestPair& pair) {
    // Order matters: the vectors are compared whole, so a link moved to another node shows as a
    // difference.
    std::vector<std::uintptr_t> fields;
    auto note = [&](ForestNode* root) {
        for (ForestNode* v : nodesOf(root)) {
            for (ForestNode* link : {v, v->parent, v->leftChild, v->rightChild, v->mate, v->twin, v->origin}) {
                fields.push_back(reinterpret_cast<std::uintptr_t>(link));
            }
            fields.push_back(static_cast<std::uintptr_t>(v->id));
        }
    };
    note(pair[0]);
    for (ForestNode* root : listAlongNext(pair[1])) {
        note(root);
        // Records each component root's prev, so the component list's order and back links are
        // checked as well.
        fields.push_back(reinterpret_cast<std::uintptr_t>(root->prev));
    }
    // Also records the isolated entries, whose links an undo must give back as well.
    for (ForestNode* e = isolated; e != nullptr; e = e->next) note(e);
    return fields;
}

// The first of the three branches on the first cherry that can run, from a random start; -1
// where none can.
int cutSomeBranch(ForestPair& pair, std::mt19937& rnd) {
    // Without a cherry, no branch can run.
    ForestNode* cherry = firstCherry(pair[0]);
    if (cherry == nullptr) return -1;
    const int first = static_cast<int>(rnd() % 3);
    for (int k = 0; k < 3; k++) {
        const int branch = (first + k) % 3;
        // Each try starts again from the same cherry in tip.
        tip = cherry;
        // Branches 0 and 1 cut one leaf of the cherry, branch 2 cuts a path in Forest 2. A
        // negative result means that branch refused, and the next one is tried.
        if ((branch < 2 ? cutCherryLeaf(branch == 0) : cutCherryPath(pair[1])) >= 0) return branch;
    }
    return -1;
}

// Inside a search every write of the cuts and the reduction is logged, so that undoing to a mark
// gives back the pair and the finished components as they were, however full the log already
// is: the searches start where the log has to grow, which the cuts log room for in one look.
TEST_F(CutsTest, EveryWriteOfABranchIsTakenBackByTheUndo) {
    std::mt19937 rnd(16122026);
    int branches = 0;
    for (int round = 0; round < 24; round++) {
        // Tree sizes grow from 10 to 79 leaves over the 24 rounds. Every fourth round uses
        // caterpillars instead of random trees.
        const int n = 10 + round * 3;
        const std::string text = round % 4 == 3 ? caterpillarsText(rnd, n, 3 + round % 5) : test::randomTreesText(rnd, n, {2 + round % 5});
        load(text.c_str());
        ForestPair pair = pairOf(0, 1);
        const std::vector<std::uintptr_t> start = fieldsOf(pair);
        int filler = 0;
        {
            UndoScope scope;
            // A log a few entries short of its room, so that the first cut makes it grow.
            setNumber(filler, 1);
            // Logs filler writes until only 1 to 7 entries of room remain, so the cuts that follow
            // make the log grow partway through.
            for (int k = 0; undo::capacity - undo::size > static_cast<std::size_t>(1 + round % 7); k++) setNumber(filler, k);
            ASSERT_TRUE(reduceInPlace(&pair, true)) << text;
            while (!agrees(pair)) {
                const std::vector<std::uintptr_t> before = fieldsOf(pair);
                ForestNode* const outer = isolated;
                const std::size_t mark = undoMark();
                // A copy of the generator taken before the branch, so the replay picks the same
                // start and the same branch.
                std::mt19937 again = rnd;
                const int branch = cutSomeBranch(pair, rnd);
                if (branch < 0) break;
                const bool goesOn = reduceInPlace(&pair, false);
                const std::string after = pairText(pair);
                clearSeeds();
                // Everything the branch and its reduction wrote must come back, the isolated
                // list's top included.
                undoTo(mark);
                ASSERT_EQ(fieldsOf(pair), before) << text;
                ASSERT_EQ(isolated, outer) << text;
                // The same branch again leads where it led.
                ASSERT_EQ(cutSomeBranch(pair, again), branch) << text;
                ASSERT_EQ(reduceInPlace(&pair, false), goesOn) << text;
                ASSERT_EQ(pairText(pair), after) << text;
                branches++;
                if (!goesOn) break;
            }
            clearSeeds();
        }
        // Leaving the scope undoes the whole log: the reduction, the filler writes (filler is back
        // to 0), and the isolated list.
        EXPECT_EQ(fieldsOf(pair), start) << text;
        EXPECT_EQ(isolated, nullptr) << text;
        EXPECT_EQ(filler, 0) << text;
        endSearchInPlace();
        cleanUp(&pair);
        unload();
    }
    // Makes sure the loop tried enough branches to mean something.
    EXPECT_GT(branches, 150);
}

// One refused cut: a label, a step that breaks a link and then cuts, and the exact text expected
// before the exit.
struct FatalCase {
    const char* what;
    void (*act)(ForestPair& pair);
    const char* printed;
};
// With three leaves the dummy has id 4. In Tree 1 the missing parent is reported before the dummy,
// while in Forest 2 the dummy is reported before the missing parent.
const FatalCase kFatalCases[] = {
    {"Tree 1 leaf without parent",
     [](ForestPair&) {
         leafCopy(0, 2)->parent = nullptr;
         cutLeafInTree1(leafCopy(0, 2));
     },
     "Tree 1 is not a tree. Leaf: 2\n"},
    {"Tree 1 dummy without parent: the parent test comes first",
     [](ForestPair&) {
         leafCopy(0, 4)->parent = nullptr;
         cutLeafInTree1(leafCopy(0, 4));
     },
     "Tree 1 is not a tree. Leaf: 4\n"},
    {"Tree 1 dummy", [](ForestPair& pair) { cutLeafInTree1(pair[0]->leftChild); },
     "About to cut the dummy node off Tree 1.\n"},
    {"Tree 1 leaf without sibling",
     [](ForestPair&) {
         leafCopy(0, 1)->parent->leftChild = nullptr;
         cutLeafInTree1(leafCopy(0, 1));
     },
     "found a unifurcate node.\n"},
    {"Forest 2 dummy without parent: the dummy test comes first",
     [](ForestPair& pair) {
         pair[1]->leftChild->parent = nullptr;
         cutLeafInTree2(pair[1]->leftChild);
     },
     "About to cut off the dummy in Tree 2 (2)\n"},
    {"Forest 2 leaf without parent",
     [](ForestPair&) {
         leafCopy(1, 3)->parent = nullptr;
         cutLeafInTree2(leafCopy(1, 3));
     },
     "Tree 2 is not a tree. Leaf: 3\n"},
    {"Forest 2 leaf without sibling",
     [](ForestPair&) {
         leafCopy(1, 1)->parent->leftChild = nullptr;
         cutLeafInTree2(leafCopy(1, 1));
     },
     "found a unifurcate node.\n"},
    {"Forest 2 dummy as a cut node", [](ForestPair& pair) { cutNodeInTree2(pair[1], pair[1]->leftChild); },
     "About to cut off the dummy in Tree 2 (1)\n"},
};

TEST_F(CutsTest, RefusedCutsEndTheRunWithTheirMessage) {
    load("((A,B),C);\n((A,B),C);\n");
    ForestPair pair = pairOf(0, 1);
    // EXPECT_EXIT runs each step in a child process, so each case's broken link never reaches the
    // pair the next case uses.
    for (const auto& c : kFatalCases) {
        // Stdout is sent to stderr because the death test matches what is printed there.
        EXPECT_EXIT(
            {
                stdoutToStderr();
                c.act(pair);
            },
            ::testing::ExitedWithCode(1), printsExactly(c.printed))
            << c.what;
    }
    cleanUp(&pair);
}

}  // namespace
}  // namespace quibo
