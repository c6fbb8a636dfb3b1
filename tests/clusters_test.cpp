// Clusters from the isolated list, the component-root matrix and the scratch values it leaves
// on the input trees.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "common/fatal.h"
#include "driver/run_state.h"
#include "input/node_pool.h"
#include "input/input_trees.h"
#include "search/clusters.h"
#include "search/search_state.h"
#include "test_support.h"

namespace {

using namespace quibo;
using quibo::test::loadTrees;
using quibo::test::unloadTrees;

// Three trees of one topology, written with different child orders, so that the leaf ranks
// (and with them the sorted clusters) differ per tree. Leaf ids: a1 b2 c3 d4 e5, dummy 6.
//   tree 0: (a,b)=7  ((a,b),c)=8  (d,e)=9  top=10  root=11   ranks e2 d3 c4 b5 a6
//   tree 1: (e,d)=7  (b,a)=8  (c,(b,a))=9  top=10            ranks a2 b3 c4 d5 e6
//   tree 2: (d,e)=7  (b,a)=8  ((b,a),c)=9  top=10            ranks c2 a3 b4 e5 d6
const char* const kThreeTrees =
    "(((a,b),c),(d,e));\n"
    "((e,d),(c,(b,a)));\n"
    "((d,e),((b,a),c));\n";

// Per tree: the nodes (a,b), ((a,b),c) and (d,e).
struct InnerIds {
    int ab, abc, de;
};
const InnerIds kInner[3] = {{7, 8, 9}, {8, 9, 7}, {8, 9, 7}};
constexpr int kTop = 10;
constexpr int kRoot = 11;
constexpr int kDummy = 6;

ForestNode* node(int t, int id) { return direct[t][id - 1]; }

std::vector<int> clusterArray() { return std::vector<int>(intArray, intArray + arraySize); }

// The expected cluster array: the given content, then -1 up to arraySize.
std::vector<int> padded(std::vector<int> content) {
    content.resize(arraySize, -1);
    return content;
}

struct Scratch {
    int mark, debug;
    ForestNode *next, *prev, *parent;
    bool operator==(const Scratch&) const = default;
};

std::vector<Scratch> scratchOf(int t) {
    std::vector<Scratch> s;
    for (int i = 0; i < total; i++) {
        ForestNode* v = direct[t][i];
        s.push_back({v->mark, v->debug, v->next, v->prev, v->parent});
    }
    return s;
}

class ClusterMatrixTest : public ::testing::Test {
protected:
    void load(const char* text) {
        loadTrees(text);
        loaded = true;
    }

    // Entries go to the front, as the searches push them.
    void push(int t, int originId) {
        ForestNode* e = allocateNode("test entry");
        e->origin = node(t, originId);
        e->next = isolated;
        isolated = e;
    }
    void pushAll(int t, const std::vector<int>& originIds) {
        for (int id : originIds) push(t, id);
    }

    Matrix build(bool pairwise, int* columns) {
        if (!pairwise) return createMatrix(intArray, columns);
        return createMatrix2(intArray, columns);
    }

    void TearDown() override {
        if (matrix != nullptr) freeMatrix(matrix, matrixRows);
        while (isolated != nullptr) {
            ForestNode* e = isolated;
            isolated = e->next;
            freeNode(e);
        }
        if (loaded) {
            // The trees are freed through their component lists: give the searches' restore.
            for (int t = 0; t < numInputTrees; t++) resetScratch(t);
            unloadTrees();
        }
        flag = 0;
        b[0] = 0;
        b[1] = 1;
        found = 0;
    }

    void expectDebugAllZero() {
        for (int t = 0; t < numTrees; t++)
            for (int id = 1; id <= total; id++) EXPECT_EQ(node(t, id)->debug, 0) << "tree " << t << " node " << id;
    }

    void expectRestState(int t) {
        for (int id = 1; id <= total; id++) {
            ForestNode* v = node(t, id);
            SCOPED_TRACE(testing::Message() << "tree " << t << " node " << id);
            EXPECT_EQ(v->mark, 0);
            EXPECT_EQ(v->debug, 0);
            ForestNode* self = id == total ? v : nullptr;
            EXPECT_EQ(v->next, self);
            EXPECT_EQ(v->prev, self);
        }
        EXPECT_EQ(hqq[t]->parent, nullptr);
    }

    bool loaded = false;
    Matrix matrix = nullptr;
    int matrixRows = 0;
};

TEST_F(ClusterMatrixTest, FixtureNumbering) {
    load(kThreeTrees);
    ASSERT_EQ(leaves, kDummy);
    ASSERT_EQ(total, kRoot);
    ASSERT_EQ(arraySize, 13);
    for (int t = 0; t < 3; t++) {
        SCOPED_TRACE(t);
        EXPECT_EQ(node(t, kInner[t].ab)->mark, 0);
        EXPECT_EQ(lca_f(t, 1, 2), node(t, kInner[t].ab));
        EXPECT_EQ(lca_f(t, 1, 3), node(t, kInner[t].abc));
        EXPECT_EQ(lca_f(t, 4, 5), node(t, kInner[t].de));
        EXPECT_EQ(lca_f(t, 1, 4), node(t, kTop));
        EXPECT_EQ(hqq[t], node(t, kRoot));
        EXPECT_EQ(node(t, kDummy)->leafRank, 1);
    }
    EXPECT_EQ(node(0, 5)->leafRank, 2);
    EXPECT_EQ(node(1, 1)->leafRank, 2);
    EXPECT_EQ(node(2, 3)->leafRank, 2);
}

struct FindCase {
    const char* name;
    std::vector<int> origins;   // ids in tree 0, pushed in this order; the added root goes last
    std::vector<int> content;   // the clusters with their 0s, newest entry first
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindClusters : public ClusterMatrixTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindClusters, WritesEveryClusterNewestFirst) {
    load(kThreeTrees);
    std::fill(intArray, intArray + arraySize, 77);   // stale content must not survive
    pushAll(0, GetParam().origins);
    push(0, kRoot);
    findClusters();
    EXPECT_EQ(clusterArray(), padded(GetParam().content));
    expectDebugAllZero();
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FindClusters,
    ::testing::Values(
        // The walk takes leftChild (the later subtree) first.
        FindCase{"ThreeComponents", {8, 4}, {6, 5, 0, 4, 0, 3, 2, 1, 0}},
        FindCase{"DummyAlone", {kTop}, {6, 0, 5, 4, 3, 2, 1, 0}},
        // An origin below another origin takes its leaves out of the outer cluster, whichever
        // of the two was pushed first.
        FindCase{"LeafOriginBelowAnother", {1, kTop}, {6, 0, 5, 4, 3, 2, 0, 1, 0}},
        FindCase{"InnerOriginPushedAfterOuter", {kTop, 7}, {6, 0, 2, 1, 0, 5, 4, 3, 0}},
        FindCase{"EveryLeafAlone", {1, 2, 3, 4, 5}, {6, 0, 5, 0, 4, 0, 3, 0, 2, 0, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClusterMatrixTest, EmptyIsolatedListLeavesOnlyEndMarks) {
    load(kThreeTrees);
    std::fill(intArray, intArray + arraySize, 5);
    findClusters();
    EXPECT_EQ(clusterArray(), std::vector<int>(arraySize, -1));
}

// Three components over the three trees: X = {a,b,c}, Y = {d} and Z = {dummy, e}.
TEST_F(ClusterMatrixTest, MatrixAndScratchOverThreeTrees) {
    load(kThreeTrees);
    flag = 1;
    pushAll(0, {8, 4, kRoot});
    findClusters();
    int columns = -1;
    matrix = createMatrix(intArray, &columns);
    matrixRows = numTrees;
    ASSERT_EQ(columns, 3);

    for (int t = 0; t < 3; t++) {
        SCOPED_TRACE(testing::Message() << "tree " << t);
        const InnerIds& in = kInner[t];
        ForestNode* root = node(t, kRoot);
        ForestNode* xRoot = node(t, in.abc);
        ForestNode* ab = node(t, in.ab);
        EXPECT_EQ(matrix[t][0], root);
        EXPECT_EQ(matrix[t][1], node(t, 4));
        EXPECT_EQ(matrix[t][2], xRoot);

        // The dummy's cluster has another leaf, so the added root is its component root:
        // prev on the tree-root side, next the dummy.
        EXPECT_EQ(root->debug, 2);
        EXPECT_EQ(root->mark, 5);
        EXPECT_EQ(root->prev, node(t, 5));
        EXPECT_EQ(root->next, node(t, kDummy));
        EXPECT_EQ(root->parent, nullptr);

        // A single-leaf cluster is its own root.
        ForestNode* d = node(t, 4);
        EXPECT_EQ(d->debug, 2);
        EXPECT_EQ(d->mark, 4);
        EXPECT_EQ(d->prev, nullptr);
        EXPECT_EQ(d->next, nullptr);

        EXPECT_EQ(xRoot->debug, 2);
        EXPECT_EQ(xRoot->mark, 1);
        EXPECT_EQ(xRoot->prev, ab);
        EXPECT_EQ(xRoot->next, node(t, 3));
        EXPECT_EQ(ab->debug, 3);
        EXPECT_EQ(ab->mark, 1);
        EXPECT_EQ(ab->prev, node(t, 1));
        EXPECT_EQ(ab->next, node(t, 2));

        for (int id : {1, 2, 3, 5, kDummy}) {
            ForestNode* leaf = node(t, id);
            EXPECT_EQ(leaf->debug, 3) << id;
            EXPECT_EQ(leaf->mark, id) << id;
            EXPECT_EQ(leaf->prev, nullptr) << id;
            EXPECT_EQ(leaf->next, nullptr) << id;
        }
        // Path nodes of the dummy's cluster are no induced nodes.
        for (int id : {in.de, kTop}) {
            ForestNode* v = node(t, id);
            EXPECT_EQ(v->debug, 0) << id;
            EXPECT_EQ(v->mark, 0) << id;
            EXPECT_EQ(v->prev, nullptr) << id;
            EXPECT_EQ(v->next, nullptr) << id;
        }
    }
}

TEST_F(ClusterMatrixTest, DummyAloneLeavesTheAddedRootAListOfOne) {
    load(kThreeTrees);
    flag = 1;
    pushAll(0, {kTop, kRoot});
    findClusters();
    int columns = -1;
    matrix = createMatrix(intArray, &columns);
    matrixRows = numTrees;
    ASSERT_EQ(columns, 2);
    // Ordered by the ranks of tree 2: c a b e d.
    EXPECT_EQ(clusterArray(), padded({6, 0, 3, 1, 2, 5, 4, 0}));

    for (int t = 0; t < 3; t++) {
        SCOPED_TRACE(testing::Message() << "tree " << t);
        const InnerIds& in = kInner[t];
        ForestNode* root = node(t, kRoot);
        EXPECT_EQ(matrix[t][0], node(t, kDummy));
        EXPECT_EQ(matrix[t][1], node(t, kTop));
        EXPECT_EQ(root->debug, 0);
        EXPECT_EQ(root->mark, 0);
        EXPECT_EQ(root->prev, root);
        EXPECT_EQ(root->next, root);
        EXPECT_EQ(node(t, kDummy)->debug, 2);
        EXPECT_EQ(node(t, kDummy)->mark, kDummy);

        // The part holding leaf 1 is prev, on whichever side of the top it hangs.
        ForestNode* top = node(t, kTop);
        EXPECT_EQ(top->debug, 2);
        EXPECT_EQ(top->mark, 1);
        EXPECT_EQ(top->prev, node(t, in.abc));
        EXPECT_EQ(top->next, node(t, in.de));
        ForestNode* de = node(t, in.de);
        EXPECT_EQ(de->debug, 3);
        EXPECT_EQ(de->mark, 4);
        EXPECT_EQ(de->prev, node(t, 4));
        EXPECT_EQ(de->next, node(t, 5));
        EXPECT_EQ(node(t, in.abc)->mark, 1);
        EXPECT_EQ(node(t, in.abc)->prev, node(t, in.ab));
        EXPECT_EQ(node(t, in.ab)->prev, node(t, 1));
    }
}

struct OrderCase {
    const char* name;
    bool pairwise;
    int b0, b1;
    std::vector<int> sorted;   // the cluster array once the matrix is built
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class ClusterOrder : public ClusterMatrixTest, public ::testing::WithParamInterface<OrderCase> {};

// The matrix leaves every cluster in the rank order of its last row's tree; a further
// findClusters gives the walk order of the origins' tree (tree 0) back.
TEST_P(ClusterOrder, LastRowDecidesTheOrder) {
    const OrderCase& c = GetParam();
    load(kThreeTrees);
    flag = c.pairwise ? 0 : 1;
    b[0] = c.b0;
    b[1] = c.b1;
    pushAll(0, {8, 4, kRoot});
    findClusters();
    const std::vector<int> walk = padded({6, 5, 0, 4, 0, 3, 2, 1, 0});
    ASSERT_EQ(clusterArray(), walk);
    int columns = -1;
    matrix = build(c.pairwise, &columns);
    matrixRows = c.pairwise ? 2 : numTrees;
    ASSERT_EQ(columns, 3);
    EXPECT_EQ(clusterArray(), padded(c.sorted));

    for (int r = 0; r < matrixRows; r++) {
        int t = c.pairwise ? b[r] : r;
        EXPECT_EQ(matrix[r][0], node(t, kRoot)) << r;
        EXPECT_EQ(matrix[r][1], node(t, 4)) << r;
        EXPECT_EQ(matrix[r][2], node(t, kInner[t].abc)) << r;
    }

    findClusters();
    EXPECT_EQ(clusterArray(), walk);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClusterOrder,
    ::testing::Values(OrderCase{"AllThreeTrees", false, 0, 1, {6, 5, 0, 4, 0, 3, 1, 2, 0}},
                      OrderCase{"PairEndingWithTree1", true, 2, 1, {6, 5, 0, 4, 0, 1, 2, 3, 0}},
                      OrderCase{"PairEndingWithTree2", true, 1, 2, {6, 5, 0, 4, 0, 3, 1, 2, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// createMatrix2 resets and writes the two trees of the pair only.
TEST_F(ClusterMatrixTest, PairMatrixLeavesOtherTreesAlone) {
    load(kThreeTrees);
    b[0] = 2;
    b[1] = 1;
    pushAll(1, {9, 4, kRoot});   // X = (c,(b,a)) in tree 1
    findClusters();
    for (int id = 1; id <= total; id++) {
        node(0, id)->mark = 40 + id;
        node(0, id)->debug = 3;
        node(0, id)->next = node(0, 1);
        node(0, id)->prev = node(0, 2);
    }
    const std::vector<Scratch> before = scratchOf(0);
    int columns = -1;
    matrix = createMatrix2(intArray, &columns);
    matrixRows = 2;
    ASSERT_EQ(columns, 3);
    EXPECT_EQ(scratchOf(0), before);
    EXPECT_EQ(node(2, kRoot)->next, node(2, kDummy));
    EXPECT_EQ(node(1, kRoot)->next, node(1, kDummy));
    EXPECT_EQ(node(1, 9)->debug, 2);
    EXPECT_EQ(node(2, 9)->debug, 2);
}

// The matrix and every scratch value come out the same whatever an earlier base case left.
TEST_F(ClusterMatrixTest, StaleScratchDoesNotChangeTheResult) {
    load(kThreeTrees);
    flag = 1;
    pushAll(0, {8, 4, kRoot});
    findClusters();
    int columns = -1;
    matrix = createMatrix(intArray, &columns);
    matrixRows = numTrees;
    const std::vector<int> cleanClusters = clusterArray();
    std::vector<std::vector<ForestNode*>> cleanMatrix;
    std::vector<std::vector<Scratch>> cleanScratch;
    for (int t = 0; t < 3; t++) {
        cleanMatrix.emplace_back(matrix[t], matrix[t] + columns);
        cleanScratch.push_back(scratchOf(t));
    }
    freeMatrix(matrix, matrixRows);
    matrix = nullptr;

    // Anything but debug 1, which findClusters takes for another entry's origin.
    for (int t = 0; t < 3; t++) {
        for (int id = 1; id <= total; id++) {
            ForestNode* v = node(t, id);
            v->mark = 100 + id;
            v->debug = id % 2 == 0 ? 2 : 3;
            v->next = node(t, 1 + id % total);
            v->prev = node(t, 1 + (id + 3) % total);
        }
        hqq[t]->parent = node(t, 1);
    }
    findClusters();
    matrix = createMatrix(intArray, &columns);
    EXPECT_EQ(clusterArray(), cleanClusters);
    for (int t = 0; t < 3; t++) {
        SCOPED_TRACE(t);
        EXPECT_EQ(std::vector<ForestNode*>(matrix[t], matrix[t] + columns), cleanMatrix[t]);
        EXPECT_EQ(scratchOf(t), cleanScratch[t]);
    }
}

TEST_F(ClusterMatrixTest, ResetGivesTheRestState) {
    load(kThreeTrees);
    flag = 1;
    pushAll(0, {8, 4, kRoot});
    findClusters();
    int columns = -1;
    matrix = createMatrix(intArray, &columns);
    matrixRows = numTrees;
    for (int t = 0; t < 3; t++) resetScratch(t);
    for (int t = 0; t < 3; t++) expectRestState(t);
}

// A node found under the wrong id in the node array ends the run.
class DirectArrayMismatch : public ClusterMatrixTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DirectArrayMismatch, EndsTheRun) {
    load(kThreeTrees);
    const bool pairwise = GetParam();
    flag = pairwise ? 0 : 1;
    b[0] = 0;
    b[1] = 1;
    pushAll(0, {8, 4, kRoot});
    findClusters();
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            std::swap(direct[0][2], direct[0][3]);   // the single-leaf cluster {d} now finds c
            int columns = 0;
            build(pairwise, &columns);
        },
        ::testing::ExitedWithCode(1), "^error in the direct array\n$");
}

INSTANTIATE_TEST_SUITE_P(Builders, DirectArrayMismatch, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Pair" : "AllTrees"; });

// Tree 0 ranks the ids 6 5 4 3 2 1 and tree 2 ranks them 6 3 1 2 5 4.
TEST_F(ClusterMatrixTest, QuickSortOrdersByLeafRankOfTheGivenTree) {
    load(kThreeTrees);
    const std::vector<int> byTree0 = {6, 5, 4, 3, 2, 1};
    const std::vector<int> byTree2 = {6, 3, 1, 2, 5, 4};
    std::vector<int> ids = {1, 2, 3, 4, 5, 6};
    do {
        for (int t : {0, 2}) {
            // Values outside the range are no leaf ids: reading one would be caught.
            std::vector<int> a = {0};
            a.insert(a.end(), ids.begin(), ids.end());
            a.push_back(0);
            quickSort(a.data(), 1, 6, t);
            std::vector<int> inner(a.begin() + 1, a.end() - 1);
            ASSERT_EQ(inner, t == 0 ? byTree0 : byTree2) << "tree " << t;
            ASSERT_EQ(a.front(), 0);
            ASSERT_EQ(a.back(), 0);
        }
    } while (std::next_permutation(ids.begin(), ids.end()));
}

TEST_F(ClusterMatrixTest, QuickSortShortRanges) {
    load(kThreeTrees);
    std::vector<int> a = {1, 6, 2};
    quickSort(a.data(), 1, 1, 0);   // one element
    quickSort(a.data(), 2, 1, 0);   // empty range
    EXPECT_EQ(a, (std::vector<int>{1, 6, 2}));
    quickSort(a.data(), 0, 1, 0);
    EXPECT_EQ(a, (std::vector<int>{6, 1, 2}));
    quickSort(a.data(), 1, 2, 0);
    EXPECT_EQ(a, (std::vector<int>{6, 2, 1}));
}

TEST_F(ClusterMatrixTest, PartitionPlacesThePivot) {
    load(kThreeTrees);
    auto rank = [](int id) { return node(2, id)->leafRank; };
    std::vector<int> ids = {1, 2, 3, 4, 5, 6};
    do {
        std::vector<int> a = ids;
        int p = partition(a.data(), 0, 5, 2);
        ASSERT_GE(p, 0);
        ASSERT_LE(p, 5);
        ASSERT_EQ(a[p], ids.back());
        for (int i = 0; i < p; i++) ASSERT_LT(rank(a[i]), rank(a[p]));
        for (int i = p + 1; i < 6; i++) ASSERT_GT(rank(a[i]), rank(a[p]));
        std::vector<int> sortedA = a;
        std::sort(sortedA.begin(), sortedA.end());
        ASSERT_EQ(sortedA, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    } while (std::next_permutation(ids.begin(), ids.end()));
}

// A cluster walked in the tree it is sorted for comes in rank order already; the sort must not
// recurse once per leaf there (nor take time quadratic in the cluster).
TEST(QuickSortLarge, ClusterInRankOrderSortsOnASmallStack) {
    EXPECT_EQ(test::statusOnSmallStack([] {
                  constexpr int n = 200000;
                  std::vector<ForestNode> leaf(n);
                  std::vector<ForestNode*> nodes(n);
                  for (int i = 0; i < n; i++) {
                      leaf[i].id = i + 1;
                      leaf[i].leafRank = i + 1;
                      nodes[i] = &leaf[i];
                  }
                  ForestNode** trees[] = {nodes.data()};
                  direct = trees;
                  std::vector<int> inOrder(n), reversed(n);
                  for (int i = 0; i < n; i++) {
                      inOrder[i] = i + 1;
                      reversed[i] = n - i;
                  }
                  std::vector<int> a = inOrder, b = reversed;
                  quickSort(a.data(), 0, n - 1, 0);
                  quickSort(b.data(), 0, n - 1, 0);
                  return a == inOrder && b == inOrder ? 0 : 2;
              }),
              0);
}

}  // namespace
