// The spanning-tree heap, the quick upper bound on hand-made distance tables, and the reordering
// of the positions on hand-made marks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "driver/phases.h"
#include "driver/upper_bound.h"
#include "driver/run_state.h"
#include "input/input_trees.h"

namespace {

using quibo::HeapEntry;

// Entries 1..n from (weight, tree) pairs; entry 0 is never used.
std::vector<HeapEntry> heapOf(const std::vector<HeapEntry>& entries) {
    // Entry 0 holds a marker so the heap is 1-based, with children of i at 2i and 2i+1; the tests
    // check it stays untouched.
    std::vector<HeapEntry> h{{-99, -99}};
    h.insert(h.end(), entries.begin(), entries.end());
    return h;
}

std::vector<int> treesOf(const std::vector<HeapEntry>& h) {
    std::vector<int> trees;
    for (std::size_t i = 1; i < h.size(); i++) trees.push_back(h[i].tree);
    return trees;
}

// Trace by weight: 5,4,3,2,1 becomes 4,5,3,2,1, then 3,5,4,2,1, then 2,3,4,5,1, then 1,2,4,5,3,
// which by tree is 5,4,2,1,3.
TEST(Heap, HeapifyLiftsEachEntryInTurn) {
    auto h = heapOf({{5, 1}, {4, 2}, {3, 3}, {2, 4}, {1, 5}});
    quibo::heapify(h.data(), 5);
    // Lifting entries 2..5 one after the other, not sifting from the bottom.
    EXPECT_EQ(treesOf(h), (std::vector<int>{5, 4, 2, 1, 3}));
    EXPECT_EQ(h[0].tree, -99);
}

TEST(Heap, HeapifyOfOneOrNoEntryChangesNothing) {
    auto h = heapOf({{3, 1}, {1, 2}});
    quibo::heapify(h.data(), 1);
    quibo::heapify(h.data(), 0);
    EXPECT_EQ(treesOf(h), (std::vector<int>{1, 2}));
}

TEST(Heap, FixUpNeverPassesAnEqualParent) {
    // Entry 4 (weight 2) has parent entry 2 of weight 2, so nothing moves.
    auto h = heapOf({{1, 10}, {2, 20}, {2, 30}, {2, 40}});
    quibo::fixUp(h.data(), 4);
    EXPECT_EQ(treesOf(h), (std::vector<int>{10, 20, 30, 40}));
    h[4].weight = 1;
    quibo::fixUp(h.data(), 4);
    // Passes the parent of weight 2, stops under the root of weight 1.
    EXPECT_EQ(treesOf(h), (std::vector<int>{10, 40, 30, 20}));
    h[3].weight = 0;
    quibo::fixUp(h.data(), 3);
    EXPECT_EQ(treesOf(h), (std::vector<int>{30, 40, 10, 20}));
}

TEST(Heap, FixDownTakesTheRightChildOnEqualWeights) {
    // Root 5 with two children of weight 3 swaps with the right one, giving trees 3,2,1.
    auto h = heapOf({{5, 1}, {3, 2}, {3, 3}});
    quibo::fixDown(h.data(), 3);
    EXPECT_EQ(treesOf(h), (std::vector<int>{3, 2, 1}));

    // Root 9 swaps with its lighter child, entry 2 (weight 1). There its children are 5 and 5, so
    // it goes right to entry 5, giving trees 2,5,3,4,1.
    auto deep = heapOf({{9, 1}, {1, 2}, {2, 3}, {5, 4}, {5, 5}});
    quibo::fixDown(deep.data(), 5);
    EXPECT_EQ(treesOf(deep), (std::vector<int>{2, 5, 3, 4, 1}));
}

TEST(Heap, FixDownStopsAtAnEqualChild) {
    auto h = heapOf({{3, 1}, {3, 2}, {4, 3}});
    // Root 3's lighter child also weighs 3, so the root stays.
    quibo::fixDown(h.data(), 3);
    EXPECT_EQ(treesOf(h), (std::vector<int>{1, 2, 3}));
}

TEST(Heap, FixDownLooksNoFurtherThanTheCount) {
    // Entry 3 is lighter but lies outside the heap of two entries.
    auto h = heapOf({{5, 1}, {3, 2}, {0, 3}});
    // With a count of 2 only entries 1 and 2 take part: root 5 swaps with 3, and entry 3 of weight
    // 0 is never read.
    quibo::fixDown(h.data(), 2);
    EXPECT_EQ(treesOf(h), (std::vector<int>{2, 1, 3}));
    auto alone = heapOf({{5, 1}, {0, 2}});
    quibo::fixDown(alone.data(), 1);
    EXPECT_EQ(treesOf(alone), (std::vector<int>{1, 2}));
}

// The bound's inputs as the driver leaves them: a dist table with malloc'd rows and a heap of
// numInputTrees entries, which the bound frees.
int boundOf(const std::vector<std::vector<int>>& table) {
    const int k = static_cast<int>(table.size());
    // numInputTrees is set to the table size, since the bound reads the table and heap by that
    // count.
    quibo::numInputTrees = k;
    quibo::dist = static_cast<int**>(std::malloc(sizeof(int*) * k));
    for (int t = 0; t < k; t++) {
        quibo::dist[t] = static_cast<int*>(std::malloc(sizeof(int) * k));
        std::copy(table[t].begin(), table[t].end(), quibo::dist[t]);
    }
    quibo::heap = static_cast<HeapEntry*>(std::malloc(sizeof(HeapEntry) * k));
    int bound = quibo::spanningTreeBound();
    // Only the pointer is cleared here, because the heap's memory is freed by spanningTreeBound.
    quibo::heap = nullptr;
    for (int t = 0; t < k; t++) std::free(quibo::dist[t]);
    std::free(quibo::dist);
    quibo::dist = nullptr;
    return bound;
}

// Kruskal's method with a union-find, independent of the heap.
int minimumSpanningWeight(const std::vector<std::vector<int>>& table) {
    const int k = static_cast<int>(table.size());
    std::vector<std::array<int, 3>> edges;
    for (int f = 0; f < k; f++) {
        for (int m = f + 1; m < k; m++) edges.push_back({table[f][m], f, m});
    }
    // std::array compares its elements in order, so the edges sort by weight first.
    std::sort(edges.begin(), edges.end());
    std::vector<int> root(k);
    std::iota(root.begin(), root.end(), 0);
    auto find = [&](int x) {
        while (root[x] != x) x = root[x] = root[root[x]];
        return x;
    };
    int weight = 0;
    for (const auto& [w, f, m] : edges) {
        int a = find(f);
        int b = find(m);
        // An edge joins two different sets only once, so k-1 edges are added for k trees.
        if (a != b) {
            root[a] = b;
            weight += w;
        }
    }
    return weight;
}

struct BoundCase {
    const char* name;
    std::vector<std::vector<int>> dist;
    int bound;
};

// Gives test output the case's name instead of its bytes.
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class SpanningTreeBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(SpanningTreeBound, IsTheMinimumSpanningTreeWeight) {
    EXPECT_EQ(boundOf(GetParam().dist), GetParam().bound);
}

// Expected weights: "SecondCopyOfTheFirst" costs 0+2+3 = 5 with trees 0 and 2 at distance 0,
// "FarFromTheFirst" costs 5+1+1 = 7, and "Chain" costs four edges of 1.
INSTANTIATE_TEST_SUITE_P(
    HandMade, SpanningTreeBound,
    ::testing::Values(BoundCase{"TwoTrees", {{0, 3}, {3, 0}}, 3},
                      BoundCase{"ThreeDistances", {{0, 2, 3}, {2, 0, 4}, {3, 4, 0}}, 5},
                      BoundCase{"SecondCopyOfTheFirst", {{0, 2, 0, 3}, {2, 0, 2, 3}, {0, 2, 0, 3}, {3, 3, 3, 0}}, 5},
                      // Every tree is far from tree 0 but near the others: the weights must be
                      // lowered as trees join, not left at their distance to tree 0.
                      BoundCase{"FarFromTheFirst", {{0, 5, 5, 5}, {5, 0, 1, 1}, {5, 1, 0, 1}, {5, 1, 1, 0}}, 7},
                      BoundCase{"Chain", {{0, 1, 2, 3, 4}, {1, 0, 1, 2, 3}, {2, 1, 0, 1, 2}, {3, 2, 1, 0, 1},
                                          {4, 3, 2, 1, 0}}, 4},
                      BoundCase{"AllIdentical", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpanningTreeBoundRandom, MatchesKruskalOnRandomTables) {
    std::mt19937 engine(4711);
    for (int round = 0; round < 200; round++) {
        // Between 2 and 10 trees, with symmetric weights 0..6 and a zero diagonal.
        const int k = 2 + static_cast<int>(engine() % 9);
        std::vector<std::vector<int>> table(k, std::vector<int>(k, 0));
        for (int f = 0; f < k; f++) {
            for (int m = f + 1; m < k; m++) table[f][m] = table[m][f] = static_cast<int>(engine() % 7);
        }
        ASSERT_EQ(boundOf(table), minimumSpanningWeight(table)) << "round " << round << ", " << k << " trees";
    }
}

// reorderTrees on hand-made marks; the tree arrays hold stand-in pointers that are only moved.
class Reordering : public ::testing::Test {
protected:
    void set(std::vector<int> marks, int maxI, int maxJ) {
        // identical[p] marks the tree at position p as a copy of an earlier one, and `order`
        // starts as the identity.
        const int k = static_cast<int>(marks.size());
        identicalMarks = std::move(marks);
        orderArray.resize(k);
        std::iota(orderArray.begin(), orderArray.end(), 0);
        // Each position gets three distinct addresses from `stand`, one each for hqq, direct and
        // lca, so the checks can tell which position's entries landed where; they are never
        // dereferenced.
        stand.resize(3 * k);
        hqqArray.clear();
        directArray.clear();
        lcaArray.clear();
        for (int t = 0; t < k; t++) {
            hqqArray.push_back(&stand[t]);
            directArray.push_back(reinterpret_cast<quibo::ForestNode**>(&stand[k + t]));
            lcaArray.push_back(reinterpret_cast<int*>(&stand[2 * k + t]));
        }
        hqqBefore = hqqArray;
        directBefore = directArray;
        lcaBefore = lcaArray;
        // The real globals are saved here and put back in TearDown, since the fixture points them
        // at its own vectors.
        saved = {quibo::hqq, quibo::direct, quibo::lca};
        quibo::hqq = hqqArray.data();
        quibo::direct = directArray.data();
        quibo::lca = lcaArray.data();
        quibo::identical = identicalMarks.data();
        quibo::order = orderArray.data();
        quibo::numInputTrees = k;
        quibo::numTrees = k;
        quibo::maxI = maxI;
        quibo::maxJ = maxJ;
    }

    void TearDown() override {
        quibo::hqq = saved.hqq;
        quibo::direct = saved.direct;
        quibo::lca = saved.lca;
        // These point into vectors the fixture owns, so they are cleared rather than restored.
        quibo::identical = nullptr;
        quibo::order = nullptr;
    }

    // Position p must hold all three entries that were at position orderArray[p], and numTrees
    // must equal the number of trees left once copies are set aside.
    void expectPositions(const std::vector<int>& order, int differentTrees) {
        EXPECT_EQ(quibo::numTrees, differentTrees);
        EXPECT_EQ(orderArray, order);
        for (std::size_t p = 0; p < order.size(); p++) {
            EXPECT_EQ(hqqArray[p], hqqBefore[orderArray[p]]) << "position " << p;
            EXPECT_EQ(directArray[p], directBefore[orderArray[p]]) << "position " << p;
            EXPECT_EQ(lcaArray[p], lcaBefore[orderArray[p]]) << "position " << p;
        }
    }

    struct Saved {
        quibo::ForestNode** hqq;
        quibo::ForestNode*** direct;
        int** lca;
    } saved{};
    std::vector<int> identicalMarks, orderArray;
    std::vector<quibo::ForestNode> stand;
    std::vector<quibo::ForestNode*> hqqArray, hqqBefore;
    std::vector<quibo::ForestNode**> directArray, directBefore;
    std::vector<int*> lcaArray, lcaBefore;
};

struct ReorderCase {
    const char* name;
    std::vector<int> identical;
    int maxI, maxJ;
    std::vector<int> order;
    int differentTrees;
};

void PrintTo(const ReorderCase& c, std::ostream* os) { *os << c.name; }

class ReorderingCases : public Reordering, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(ReorderingCases, LargestPairInFrontCopiesAtTheBack) {
    const auto& c = GetParam();
    set(c.identical, c.maxI, c.maxJ);
    quibo::reorderTrees();
    expectPositions(c.order, c.differentTrees);
}

// Trace of "SecondCopyOfTheFirst": the pair 0 and 3 moves to the front, 1 follows, and the copy at
// 2 goes last, leaving 3 different trees.
INSTANTIATE_TEST_SUITE_P(
    HandMade, ReorderingCases,
    ::testing::Values(ReorderCase{"NoCopies", {0, 0, 0}, 1, 2, {1, 2, 0}, 3},
                      ReorderCase{"SecondCopyOfTheFirst", {0, 0, 1, 0}, 0, 3, {0, 3, 1, 2}, 3},
                      // The last different tree takes the first copy's place, and so on inwards.
                      ReorderCase{"TwoCopiesInTheMiddle", {0, 0, 1, 1, 0, 0}, 0, 1, {0, 1, 5, 4, 3, 2}, 4},
                      ReorderCase{"CopiesApart", {0, 0, 1, 0, 1, 0}, 0, 1, {0, 1, 5, 3, 4, 2}, 4},
                      // The mark of the copy at position 1 moves with it when the largest pair
                      // comes to the front.
                      ReorderCase{"CopyAtOneMovesAway", {0, 1, 0, 0}, 0, 2, {0, 2, 3, 1}, 3},
                      ReorderCase{"LargestPairBehind", {0, 0, 1, 0, 1}, 1, 3, {1, 3, 0, 2, 4}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Reordering, AllCopiesEndTheRun) {
    set({0, 1, 1}, 0, 1);
    EXPECT_EXIT(
        {
            // The message goes to standard output; send it where the death test looks.
            std::fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            quibo::reorderTrees();
        },
        ::testing::ExitedWithCode(1), "^The trees are identical\\.\n$");
}

}  // namespace
