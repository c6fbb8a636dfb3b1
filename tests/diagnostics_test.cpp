/*
 * Checks the search code's helper and diagnostic routines against small hand-built cases. These
 * cover key-sequence comparison, cluster arrays, cluster labelling, disconnect, the printed dumps,
 * Newick output, and tree copying and grafting. Most tests load two trees with loadTrees and reach
 * their nodes through the global direct table by id. They capture printf output through captured,
 * then restore any node fields they changed so unloadTrees and the next test start clean. The
 * shared globals intArray, tempInt, leaves, isolated and hqq carry data between the routine under
 * test and its checks.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "input/input_trees.h"
#include "input/node_pool.h"
#include "search/clusters.h"
#include "search/component_graph.h"
#include "search/diagnostics.h"
#include "search/forest_pair.h"
#include "search/search_state.h"
#include "test_support.h"

using namespace quibo;
using quibo::test::loadTrees;
using quibo::test::unloadTrees;

namespace {

// Everything here prints with printf, so the stream is flushed before the capture ends.
template <class F>
std::string captured(F f) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Node ids of a subtree, leftChild first: "7(4,6(3,5))"; a node without children is its id.
std::string idShape(const ForestNode* v) {
    // A null child prints as "-", so a node with one child shows which side is missing, e.g.
    // "9(1,-)".
    if (v == nullptr) return "-";
    std::string s = std::to_string(v->id);
    if (v->leftChild == nullptr && v->rightChild == nullptr) return s;
    return s + "(" + idShape(v->leftChild) + "," + idShape(v->rightChild) + ")";
}

// Depth-first search, left subtree first, returning the first node with this id or nullptr. Copies
// are not in direct, so their nodes are found this way.
ForestNode* findId(ForestNode* v, int id) {
    if (v == nullptr) return nullptr;
    if (v->id == id) return v;
    ForestNode* l = findId(v->leftChild, id);
    return l != nullptr ? l : findId(v->rightChild, id);
}

// direct is indexed by id minus one, so id 1 is direct[tree][0]; tree 0 is the first line given to
// loadTrees.
ForestNode* node(int tree, int id) { return direct[tree][id - 1]; }

// Returns exactly what printExtNewick writes for v, with no trailing text added.
std::string newick(ForestNode* v) {
    return captured([v] { printExtNewick(v); });
}

// A node of the program's own, so that cleanUp and freeMemory can free it with the rest of a forest.
ForestNode* newNode(int id) {
    ForestNode* v = allocateNode("test node");
    v->id = id;
    return v;
}

// The sort routines size their scratch arrays from `leaves`; tests without trees set it.
class LeavesGuard {
public:
    // The saved value is restored in the destructor, so it comes back even when an EXPECT in the
    // scope fails.
    explicit LeavesGuard(int n) : saved_(leaves) { leaves = n; }
    ~LeavesGuard() { leaves = saved_; }

private:
    int saved_;
};

// ---------------------------------------------------------------------------------------------
// Ints and key sequences

struct KeyPair {
    // x and y are key sequences ended by -1; less and equal are the results expected from
    // quibo::less and quibo::equal.
    const char* name;
    std::vector<int> x, y;
    int less, equal;
};

// Lets gtest show the case name instead of a byte dump of the struct.
void PrintTo(const KeyPair& p, std::ostream* os) { *os << p.name; }

class KeySequences : public ::testing::TestWithParam<KeyPair> {};

TEST_P(KeySequences, LessAndEqual) {
    const KeyPair& p = GetParam();
    // The first differing element decides the order, and a proper prefix sorts first: {1,-1} is
    // less than {1,2,-1}.
    EXPECT_EQ(quibo::less(p.x.data(), p.y.data()), p.less);
    EXPECT_EQ(quibo::equal(p.x.data(), p.y.data()), p.equal);
}

// The last two cases differ only after the -1, so both comparisons must stop at the terminator.
// The name lambda turns each case's name into the test suffix.
INSTANTIATE_TEST_SUITE_P(
    Diagnostics, KeySequences,
    ::testing::Values(KeyPair{"SameSequence", {1, 2, -1}, {1, 2, -1}, 0, 1},
                      KeyPair{"ProperPrefixFirst", {1, -1}, {1, 2, -1}, 1, 0},
                      KeyPair{"LongerNotFirst", {1, 2, -1}, {1, -1}, 0, 0},
                      KeyPair{"FirstDifferenceDecides", {2, -1}, {1, 5, -1}, 0, 0},
                      KeyPair{"FirstDifferenceDecidesShorterSecond", {1, 5, -1}, {2, -1}, 1, 0},
                      KeyPair{"ZeroIsAnElement", {0, 9, -1}, {1, -1}, 1, 0},
                      KeyPair{"BothEmpty", {-1}, {-1}, 0, 1},
                      KeyPair{"EmptyFirst", {-1}, {0, -1}, 1, 0},
                      KeyPair{"NothingReadAfterTheEnd", {3, -1, 5}, {3, -1, 7}, 0, 1},
                      KeyPair{"NothingReadAfterTheEndSwapped", {3, -1, 7}, {3, -1, 5}, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiagnosticsInts, MaxMinAndKey) {
    EXPECT_EQ(quibo::max(3, 3), 3);
    EXPECT_EQ(quibo::min(3, 3), 3);
    EXPECT_EQ(quibo::max(2, 5), 5);
    EXPECT_EQ(quibo::max(5, 2), 5);
    EXPECT_EQ(quibo::min(2, 5), 2);
    EXPECT_EQ(quibo::min(5, 2), 2);
    EXPECT_EQ(quibo::max(-4, -1), -1);
    EXPECT_EQ(quibo::min(-4, -1), -4);
    // key gives the first element, which is -1 for an empty sequence.
    const int a[] = {7, 3, -1};
    const int empty[] = {-1};
    EXPECT_EQ(key(a), 7);
    EXPECT_EQ(key(empty), -1);
}

// setKey copies up to the first negative and writes -1 in its place: {5,-2,3} becomes 5,-1, and
// the 99s after it stay untouched.
TEST(DiagnosticsInts, SetKeyCopiesUpToTheFirstNegativeAndEndsWithMinusOne) {
    struct Case {
        std::vector<int> source, expected;
    };
    const Case cases[] = {
        {{4, 0, 7, -1}, {4, 0, 7, -1, 99, 99}},
        {{5, -2, 3}, {5, -1, 99, 99, 99, 99}},
        {{-1}, {-1, 99, 99, 99, 99, 99}},
    };
    for (const Case& c : cases) {
        std::vector<int> buffer(6, 99);
        int* destination = buffer.data();
        setKey(&destination, c.source.data());
        EXPECT_EQ(destination, buffer.data()) << "the array pointer itself stays";
        EXPECT_EQ(buffer, c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Cluster-array variants

TEST(DiagnosticsSortAll, SortsWithinAndAcrossClusters) {
    struct Case {
        int leaves;
        std::vector<int> in, out;
    };
    // Each cluster is a run of ids ended by 0, and the array is padded with -1. Ids are sorted
    // within each cluster, then clusters are ordered by first id. For example {5},{4,2,1},{3}
    // becomes {1,2,4},{3},{5}.
    const Case cases[] = {
        {4, {3, 4, 0, 2, 1, 0, -1, -1, -1}, {1, 2, 0, 3, 4, 0, -1, -1, -1}},
        // clusters of one, three and one ids
        {5, {5, 0, 4, 2, 1, 0, 3, 0, -1, -1, -1}, {1, 2, 4, 0, 3, 0, 5, 0, -1, -1, -1}},
        {5, {3, 0, 5, 4, 0, 2, 1, 0, -1, -1, -1}, {1, 2, 0, 3, 0, 4, 5, 0, -1, -1, -1}},
        {3, {3, 1, 2, 0, -1, -1, -1}, {1, 2, 3, 0, -1, -1, -1}},
        // equal first ids keep their order
        {3, {3, 1, 0, 2, 1, 0, -1}, {1, 3, 0, 1, 2, 0, -1}},
        {3, {2, 1, 0, 3, 1, 0, -1}, {1, 2, 0, 1, 3, 0, -1}},
    };
    for (const Case& c : cases) {
        LeavesGuard guard(c.leaves);
        std::vector<int> a = c.in;
        sortAll(a.data());
        EXPECT_EQ(a, c.out);
    }
}

class DiagnosticsTrees : public ::testing::Test {
protected:
    // Clears isolated and tip so no pointer to a stack node or freed tree reaches the next test,
    // then frees the trees.
    void TearDown() override {
        isolated = nullptr;
        tip = nullptr;
        unloadTrees();
    }
};

TEST_F(DiagnosticsTrees, FindClusters2WalksTheGivenNodesAndPassesOverEachOther) {
    loadTrees("((A,B),C);\n((A,B),C);\n");
    // ids: A 1, B 2, C 3, dummy 4, (A,B) 5, ((A,B),C) 6, added root 7
    for (int i = 0; i < arraySize; i++) intArray[i] = 77;
    // The given nodes are dummy 4, B 2 and root 6. Walking 6 left first gives C 3, skips B
    // (another given node) and then takes A 1. The result is {4},{2},{3,1}, with the 77s after it
    // overwritten by -1.
    ForestNode* given[] = {node(0, 4), node(0, 2), node(0, 6)};
    findClusters2(given, 3);
    EXPECT_EQ(std::vector<int>(intArray, intArray + arraySize), (std::vector<int>{4, 0, 2, 0, 3, 1, 0, -1, -1}));

    // From the added root the walk takes 4, then 3, and stops at the given node 5, whose cluster
    // {2,1} follows.
    ForestNode* nested[] = {hqq[0], node(0, 5)};
    findClusters2(nested, 2);
    EXPECT_EQ(std::vector<int>(intArray, intArray + arraySize), (std::vector<int>{4, 3, 0, 2, 1, 0, -1, -1, -1}));
    // The marks findClusters2 sets on nodes are cleared again before it returns.
    for (int id = 1; id <= total; id++) EXPECT_EQ(node(0, id)->debug, 0) << "node " << id;
}

// ---------------------------------------------------------------------------------------------
// Clusters by label

TEST_F(DiagnosticsTrees, ConnectedComponentWritesFromTempIntAndStopsAtSelfParents) {
    // Leaf ids below the start node are written from index tempInt onward, left child first, and
    // tempInt ends one past the last. Starting at 2, node 6 writes 3, 2, 1 into slots 2 to 4, and
    // tempInt becomes 5.
    loadTrees("((A,B),C);\n((A,B),C);\n");
    for (int i = 0; i < arraySize; i++) intArray[i] = -1;
    tempInt = 2;
    connectedComponent(node(0, 6));
    EXPECT_EQ(tempInt, 5);
    EXPECT_EQ(std::vector<int>(intArray, intArray + 6), (std::vector<int>{-1, -1, 3, 2, 1, -1}));

    // A node that is its own parent begins another cluster; the start node is always entered.
    ForestNode* inner = node(0, 5);
    // From the added root the walk takes dummy 4 and C 3, then meets self-parented node 5 and does
    // not enter it. tempInt is therefore 2.
    inner->parent = inner;
    hqq[0]->parent = hqq[0];
    tempInt = 0;
    connectedComponent(hqq[0]);
    EXPECT_EQ(tempInt, 2);
    EXPECT_EQ(intArray[0], 4);
    EXPECT_EQ(intArray[1], 3);
    // The original parents are put back so later steps and unloadTrees see the loaded tree.
    inner->parent = node(0, 6);
    hqq[0]->parent = nullptr;

    // One null child link is enough to make a leaf.
    ForestNode half{};
    // half has a left child but no right one, and it still writes its own id 9 as a single leaf.
    half.id = 9;
    half.leftChild = node(0, 1);
    tempInt = 0;
    connectedComponent(&half);
    EXPECT_EQ(tempInt, 1);
    EXPECT_EQ(intArray[0], 9);
}

TEST_F(DiagnosticsTrees, DisconnectPrintsTheDummyClusterAndMatesTheAddedRoots) {
    loadTrees("(A);\n(A);\n");
    // A and the dummy leaf make two leaves.
    ASSERT_EQ(leaves, 2);
    ForestNode entry{};
    entry.origin = hqq[0];
    isolated = &entry;
    // Each cluster prints as its labels in parentheses. The added roots of both trees are mated,
    // and the cluster marks on the root are undone.
    EXPECT_EQ(captured([] { disconnect(); }), "( dummy A ) \n");
    EXPECT_EQ(hqq[0]->mate, hqq[1]);
    EXPECT_EQ(hqq[1]->mate, hqq[0]);
    EXPECT_EQ(hqq[0]->parent, nullptr);
    EXPECT_EQ(hqq[0]->debug, 0);
}

TEST_F(DiagnosticsTrees, DisconnectPrintsEachClusterByLeafRankNewestFirst) {
    loadTrees("((A,B),C);\n((A,C),B);\n");
    // tree 1: (A,C) 5, ((A,C),B) 6, added root 7
    ForestNode older{};
    older.origin = hqq[0];
    ForestNode newer{};
    newer.origin = node(0, 5);
    newer.next = &older;
    isolated = &newer;

    // Ranks in tree 0: dummy 1, C 2, B 3, A 4; the older entry loses the newer one's leaves.
    EXPECT_EQ(captured([] { disconnect(); }), "( B A ) ( dummy C ) \n");
    // The newer cluster {A,B} is mated to node 6 of tree 1, the lowest node there above both A and
    // B.
    EXPECT_EQ(node(0, 5)->mate, node(1, 6));
    EXPECT_EQ(node(1, 6)->mate, node(0, 5));
    EXPECT_EQ(hqq[0]->mate, hqq[1]);
    EXPECT_EQ(hqq[1]->mate, hqq[0]);
    // Each cluster is written over the one before.
    EXPECT_EQ(intArray[0], 4);
    EXPECT_EQ(intArray[1], 3);
    EXPECT_EQ(intArray[2], -1);

    // The cut made for each cluster is undone: parents and children are as loaded, and debug is 0.
    EXPECT_EQ(node(0, 5)->parent, node(0, 6));
    EXPECT_EQ(hqq[0]->parent, nullptr);
    EXPECT_EQ(node(0, 5)->debug, 0);
    EXPECT_EQ(hqq[0]->debug, 0);
    EXPECT_EQ(node(0, 6)->leftChild, node(0, 3));
    EXPECT_EQ(node(0, 6)->rightChild, node(0, 5));
}

// ---------------------------------------------------------------------------------------------
// Dumps

TEST(DiagnosticsDumps, CheckForestsWithoutForest2PrintsOnlyTheEmptyLine) {
    // The message appears whenever the second forest is null, even if the first is not.
    ForestPair none{nullptr, nullptr};
    EXPECT_EQ(captured([&] { checkForests(&none); }), "Empty forests.\n");
    ForestNode tree1{};
    ForestPair half{&tree1, nullptr};
    EXPECT_EQ(captured([&] { checkForests(&half); }), "Empty forests.\n");
}

TEST_F(DiagnosticsTrees, CheckForestsPrintsEveryComponentOfBothForests) {
    loadTrees("((A,B),C);\n((A,B),C);\n");
    // The pair holds copies, so the changes below leave the loaded trees as they were.
    ForestPair pair = copyForestPair(hqq[0], hqq[1]);

    // With these fields set, forest 1's node 5 prints an extra "internal node" line before its
    // children line, which forest 2's node 5 lacks.
    ForestNode* inner = findId(pair[0], 5);
    inner->mate = findId(pair[1], 5);
    inner->max = 7;
    inner->min = 2;
    inner->debug = 1;
    // A second component of Forest 2: a leaf without a parent.
    ForestNode* lone = newNode(8);
    lone->mate = findId(pair[0], 1);
    lone->debug = 2;
    lone->next = pair[1];
    lone->prev = pair[1];
    pair[1]->next = lone;
    pair[1]->prev = lone;

    // These lines are the same in both forests and are reused in the expected text.
    const std::string tree =
        "leaf 4 with mate 4, parent 7, and debug 0\n"
        "6 has children 3, 5 , parent 7, origin 6, and debug 0\n"
        "leaf 3 with mate 3, parent 6, and debug 0\n";
    const std::string expected =
        "\ncheck tree 1 in forest 1:\n"
        "7 has children 4, 6, origin 7, and debug 0\n" +
        tree +
        "internal node 5 with mate 5, max 7, min 2, and debug 1\n"
        "5 has children 2, 1 , parent 6, origin 5, and debug 1\n"
        "leaf 2 with mate 2, parent 5, and debug 0\n"
        "leaf 1 with mate 1, parent 5, and debug 0\n"
        "\ncheck tree 1 in forest 2:\n"
        "7 has children 4, 6, origin 7, and debug 0\n" +
        tree +
        "5 has children 2, 1 , parent 6, origin 5, and debug 0\n"
        "leaf 2 with mate 2, parent 5, and debug 0\n"
        "leaf 1 with mate 1, parent 5, and debug 0\n"
        "\ncheck tree 2 in forest 2:\n"
        "leaf 8 with mate 1 and debug 2\n";
    EXPECT_EQ(captured([&] { checkForests(&pair); }), expected);
    cleanUp(&pair);
}

TEST_F(DiagnosticsTrees, CheckCopiedTree1PrintsChildrenLeftFirst) {
    loadTrees("((A,B),C);\n((A,C),B);\n");
    // Nodes print in preorder, left child first. Tree 1's node 6 has B 2 on its left and (A,C) 5
    // on its right.
    EXPECT_EQ(captured([] { checkCopiedTree1(hqq[1]); }),
              "7 has children 4, 6\n"
              "leaf 4 \n"
              "6 has children 2, 5\n"
              "leaf 2 \n"
              "5 has children 3, 1\n"
              "leaf 3 \n"
              "leaf 1 \n");
}

TEST_F(DiagnosticsTrees, CheckCopiedTree2PrintsTreeNumbersTypesAndMates) {
    loadTrees("((A,B),C);\n((A,B),C);\n");
    // Each child is annotated with its own max as "from tree", and a node's own max ends its line.
    // A null mate drops the "with mate" part, so the copy's root and B print without one.
    ForestNode* copy = copyTreeB(node(0, 6));
    ForestNode* inner = findId(copy, 5);
    ForestNode* a = findId(copy, 1);
    ForestNode* b = findId(copy, 2);
    ForestNode* c = findId(copy, 3);
    copy->max = 1;
    copy->mate = nullptr;
    inner->max = 2;
    inner->type = 3;
    inner->debug = 1;
    inner->mate = node(1, 5);
    c->max = 1;
    b->max = 2;
    b->type = 1;
    b->debug = 2;
    b->mate = nullptr;
    a->max = 4;
    EXPECT_EQ(captured([&] { checkCopiedTree2(copy); }),
              "6 has children 3 from tree 1, 5 from tree 2 and type 0, debug 0 from Tree 1\n"
              "leaf 3 with mate 3 and debug 0, type 0 from Tree 1\n"
              "5 has children 2 from tree 2, 1 from tree 4 and type 3, debug 1 from Tree 2 and mate 5\n"
              "leaf 2 and debug 2, type 1 from Tree 2\n"
              "leaf 1 with mate 1 and debug 0, type 0 from Tree 4\n");
    freeMemory(copy);
}

TEST_F(DiagnosticsTrees, CheckMatrixFollowsTheInducedChildren) {
    loadTrees("((A,B),C);\n((A,B),C);\n");
    ASSERT_EQ(numTrees, 2);
    int columns = 0;

    // With the whole tree as one cluster, createMatrix reports one column.
    ForestNode* whole[] = {hqq[0]};
    findClusters2(whole, 1);
    Matrix m = createMatrix(intArray, &columns);
    ASSERT_EQ(columns, 1);
    // The added root's induced children are the tree-root side and the dummy.
    const std::string all =
        "7 has left child 6 and right child 4\n"
        "6 has left child 5 and right child 3\n"
        "5 has left child 1 and right child 2\n";
    EXPECT_EQ(captured([] { checkMatrix(hqq[0]); }), all);
    EXPECT_EQ(captured([] { checkMatrix(hqq[1]); }), all);
    // A leaf has no induced children and prints nothing.
    EXPECT_EQ(captured([] { checkMatrix(node(0, 1)); }), "");
    freeMatrix(m, 2);

    // Clusters {dummy}, {B}, {A, C}: the root of {A, C} skips the node between it and A.
    ForestNode* split[] = {node(0, 4), node(0, 2), node(0, 6)};
    findClusters2(split, 3);
    m = createMatrix(intArray, &columns);
    ASSERT_EQ(columns, 3);
    // In cluster {A, C} node 5 leads only to A, since B is its own cluster, so A becomes node 6's
    // left child. Both trees are ((A,B),C) here, so both give the same line.
    EXPECT_EQ(captured([] { checkMatrix(node(0, 6)); }), "6 has left child 1 and right child 3\n");
    EXPECT_EQ(captured([] { checkMatrix(node(1, 6)); }), "6 has left child 1 and right child 3\n");
    freeMatrix(m, 2);
    resetScratch(0);
    resetScratch(1);
}

TEST(DiagnosticsDumps, PrintGraphListsEveryVertexInListOrder) {
    // Vertex 0's list runs 1 then 2 and is printed in that order. An empty list prints as a bare
    // "1: ".
    AdjNode a2{2, nullptr};
    AdjNode a1{1, &a2};
    AdjNode b0{0, nullptr};
    GraphVertex g[3] = {{'n', 'n', &a1}, {'n', 'n', nullptr}, {'n', 'n', &b0}};
    EXPECT_EQ(captured([&] { printGraph(g, 3); }), "Create graph: \n0: 1 2 \n1: \n2: 0 \n");
    // With a count of 0 only the header is printed.
    EXPECT_EQ(captured([&] { printGraph(g, 0); }), "Create graph: \n");
}

// ---------------------------------------------------------------------------------------------
// Network building

TEST_F(DiagnosticsTrees, PrintExtNewickWritesTheTreeInTextOrder) {
    // The second tree is written (C,(B,A)) and prints in that same order. Under the added root the
    // dummy leaf prints as an empty label.
    loadTrees("((A,B),C);\n(C,(B,A));\n");
    EXPECT_EQ(newick(hqq[0]->rightChild), "((A,B),C)");
    EXPECT_EQ(newick(hqq[0]), "(((A,B),C),)");
    EXPECT_EQ(newick(hqq[1]->rightChild), "(C,(B,A))");

    // A positive type appends "#H" and the type to the node's label.
    node(0, 1)->type = 2;
    EXPECT_EQ(newick(node(0, 1)), "A#H2");
    node(0, 5)->type = 3;
    EXPECT_EQ(newick(hqq[0]->rightChild), "((A#H2,B)#H3,C)");
    // A negative type (the added root's -1) writes no label.
    EXPECT_EQ(newick(hqq[0]), "(((A#H2,B)#H3,C),)");
    // The types are reset so unloadTrees and later tests see the loaded values.
    node(0, 1)->type = 0;
    node(0, 5)->type = 0;
}

TEST_F(DiagnosticsTrees, CopyTreeBCopiesAllFieldsAndTwinsTheNodesOneWay) {
    loadTrees("((A,B),C);\n((A,C),B);\n");
    // Every tree-0 twin first points at sentinel, so it shows which twin fields copyTreeB
    // rewrites.
    ForestNode* sentinel = node(1, 7);
    for (int id = 1; id <= total; id++) node(0, id)->twin = sentinel;

    ForestNode* copy = copyTreeB(hqq[0]);
    EXPECT_EQ(idShape(copy), "7(4,6(3,5(2,1)))");
    EXPECT_EQ(copy->parent, nullptr);
    for (int id = 1; id <= total; id++) {
        ForestNode* v = node(0, id);
        ForestNode* c = v->twin;
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c, v);
        EXPECT_EQ(c, findId(copy, id));
        // Each copy keeps its original's old twin, while the original's twin now points at the
        // copy: the link runs one way.
        EXPECT_EQ(c->twin, sentinel) << "node " << id;
        EXPECT_EQ(c->origin, v);
        EXPECT_EQ(c->mate, v->mate);
        EXPECT_EQ(c->type, v->type);
        // leafRank is compared only for leaves.
        if (id <= leaves) {
            EXPECT_EQ(c->leafRank, v->leafRank);
        }
        if (c->leftChild != nullptr) {
            EXPECT_EQ(c->leftChild->parent, c);
            EXPECT_EQ(c->rightChild->parent, c);
        }
    }

    // Below the top the copy keeps the node's parent.
    ForestNode* part = copyTreeB(node(0, 5));
    EXPECT_EQ(idShape(part), "5(2,1)");
    EXPECT_EQ(part->parent, node(0, 6));
    EXPECT_EQ(node(0, 5)->twin, part);
    freeMemory(part);
    freeMemory(copy);
}

TEST_F(DiagnosticsTrees, CopyTree2BMatesToTheNewestCopiesAndSetsNoTwins) {
    loadTrees("((A,B),C);\n((A,C),B);\n");
    ForestNode* sentinel = node(0, 7);
    for (int id = 1; id <= total; id++) node(1, id)->twin = sentinel;
    // An inner node gets a mate so the test can see inner mates remapped too.
    node(1, 5)->mate = node(0, 5);   // an inner node with a mate

    // copyTreeB runs first so that tree 0's twins point at first. copyTree2B then mates each copy
    // to the first-copy node with its original mate's id.
    ForestNode* first = copyTreeB(hqq[0]);
    ForestNode* second = copyTree2B(hqq[1]);
    EXPECT_EQ(idShape(second), "7(4,6(2,5(3,1)))");
    EXPECT_EQ(second->parent, nullptr);
    for (int id = 1; id <= total; id++) {
        ForestNode* v = node(1, id);
        ForestNode* c = findId(second, id);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c, v);
        EXPECT_EQ(v->twin, sentinel) << "node " << id;
        EXPECT_EQ(c->origin, v);
        if (c->leftChild != nullptr) {
            EXPECT_EQ(c->leftChild->parent, c);
            EXPECT_EQ(c->rightChild->parent, c);
        }
    }
    for (int id = 1; id <= leaves; id++) {
        EXPECT_EQ(findId(second, id)->mate, findId(first, id)) << "leaf " << id;
        // The first copy's leaves still mate the tree-1 originals, so copyTree2B changed only its
        // own copies.
        EXPECT_EQ(findId(first, id)->mate, node(1, id)) << "one way only, leaf " << id;
    }
    EXPECT_EQ(findId(second, 5)->mate, findId(first, 5));
    // Node 6 and the added root of tree 1 have no mate, so their copies get none.
    EXPECT_EQ(findId(second, 6)->mate, nullptr);
    EXPECT_EQ(second->mate, nullptr);
    freeMemory(second);
    freeMemory(first);
    node(1, 5)->mate = nullptr;
}

TEST_F(DiagnosticsTrees, CopySubTreeStopsAtNodesWithPositiveDebug) {
    loadTrees("((A,B),C);\n((A,B),C);\n");
    // A null root gives a null copy.
    EXPECT_EQ(copySubTree(nullptr), nullptr);
    struct Case {
        int debug5, debug6;
        const char* shape;
    };
    // A node with positive debug is copied without children and the walk stops there; zero or
    // negative debug passes through. For example, {0,1} copies 6 as a leaf and never reaches 5.
    const Case cases[] = {
        {1, 0, "7(4,6(3,5))"},
        {2, 0, "7(4,6(3,5))"},
        {0, 1, "7(4,6)"},
        {1, 1, "7(4,6)"},
        {-1, 0, "7(4,6(3,5(2,1)))"},
        {0, 0, "7(4,6(3,5(2,1)))"},
    };
    for (const Case& k : cases) {
        // Twins are cleared before each case so only the nodes this call copied have one.
        for (int id = 1; id <= total; id++) node(0, id)->twin = nullptr;
        node(0, 5)->debug = k.debug5;
        node(0, 6)->debug = k.debug6;
        ForestNode* copy = copySubTree(hqq[0]);
        EXPECT_EQ(idShape(copy), k.shape) << k.debug5 << " " << k.debug6;
        EXPECT_EQ(copy->parent, nullptr);
        EXPECT_EQ(hqq[0]->twin, copy);
        EXPECT_EQ(node(0, 6)->twin, findId(copy, 6));
        if (k.debug6 > 0) {
            EXPECT_EQ(node(0, 5)->twin, nullptr) << "nothing below a stop is copied";
        }
        if (k.debug5 > 0 && k.debug6 <= 0) {
            ForestNode* stop = node(0, 5)->twin;
            ASSERT_EQ(stop, findId(copy, 5));
            EXPECT_EQ(stop->leftChild, nullptr);
            EXPECT_EQ(stop->rightChild, nullptr);
            EXPECT_EQ(stop->parent, findId(copy, 6));
            EXPECT_EQ(stop->origin, node(0, 5));
            EXPECT_EQ(stop->debug, k.debug5);
            EXPECT_EQ(node(0, 1)->twin, nullptr);
        }
        freeMemory(copy);
    }
    node(0, 5)->debug = 0;
    node(0, 6)->debug = 0;
}

TEST_F(DiagnosticsTrees, MoveSubTreeGraftsTheMarkedPartAboveTheMate) {
    loadTrees("((A,B),(C,D));\n(((A,C),B),D);\n");
    // tree 0: (A,B) 6, (C,D) 7, ((A,B),(C,D)) 8, added root 9
    // tree 1: (A,C) 6, ((A,C),B) 7, (((A,C),B),D) 8, added root 9
    ForestNode* a = node(0, 1);
    ForestNode* mateA = node(1, 1);
    ASSERT_EQ(a->mate, mateA);
    a->debug = 1;
    node(0, 7)->debug = 2;   // copied as a leaf, printed as its reticulation
    node(0, 7)->type = 1;
    hqq[0]->debug = 2;       // where the climb from A stops

    // The climb from A stops below the added root, so the copied part is node 8. Node 7, marked 2,
    // is copied as a childless node.
    moveSubTree(hqq[0]);

    // The copy of ((A,B),(C,D)) takes A's place in tree 1, with A where A's copy was.
    ForestNode* s = node(0, 8)->twin;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->origin, node(0, 8));
    EXPECT_EQ(s->parent, node(1, 6));
    EXPECT_EQ(node(1, 6)->rightChild, s);
    EXPECT_EQ(node(1, 6)->leftChild, node(1, 3));
    EXPECT_EQ(idShape(s), "8(7,6(2,1))");
    EXPECT_EQ(s->leftChild->origin, node(0, 7));
    EXPECT_EQ(s->leftChild->leftChild, nullptr);
    ForestNode* copyAB = s->rightChild;
    EXPECT_EQ(copyAB->origin, node(0, 6));
    EXPECT_EQ(copyAB->rightChild, mateA);
    EXPECT_EQ(mateA->parent, copyAB);
    EXPECT_EQ(copyAB->leftChild->origin, node(0, 2));
    // The childless copy of node 7 prints only its reticulation label #H1.
    EXPECT_EQ(newick(hqq[1]->rightChild), "(((((A,B),#H1),C),B),D)");
    // The tree that was walked keeps its shape.
    EXPECT_EQ(newick(hqq[0]->rightChild), "((A,B),(C,D)#H1)");
    EXPECT_EQ(node(0, 6)->rightChild, a);
    EXPECT_EQ(a->parent, node(0, 6));
}

TEST_F(DiagnosticsTrees, MoveSubTreeLeavesNodesBelowAMarkedParentAlone) {
    loadTrees("((A,B),C);\n((A,C),B);\n");
    node(0, 1)->debug = 1;
    node(0, 5)->debug = 3;   // A's parent is not 0: the climb stops at A itself
    hqq[0]->debug = 1;       // no parent: passed over
    // Twins start null, so any copy would leave one set.
    for (int id = 1; id <= total; id++) node(0, id)->twin = nullptr;
    moveSubTree(hqq[0]);
    // A null root changes nothing.
    moveSubTree(nullptr);
    // Tree 1 keeps its loaded shape, and A keeps its parent.
    EXPECT_EQ(newick(hqq[1]->rightChild), "((A,C),B)");
    EXPECT_EQ(node(1, 1)->parent, node(1, 5));
    for (int id = 1; id <= total; id++) EXPECT_EQ(node(0, id)->twin, nullptr) << "node " << id;
}

}  // namespace
