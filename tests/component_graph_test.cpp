// The component graph, its cycle search and the extra cuts that try to break a cycle.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/fatal.h"
#include "driver/run_state.h"
#include "input/input_trees.h"
#include "input/node_pool.h"
#include "search/clusters.h"
#include "search/component_graph.h"
#include "search/search_state.h"
#include "test_support.h"

namespace {

using namespace quibo;
using quibo::test::loadTrees;
using quibo::test::unloadTrees;

using Edges = std::vector<std::pair<int, int>>;

// Inserts at the head while taking the targets in ascending order, as the builders do.
GraphVertex* makeGraph(int n, const Edges& edges) {
    GraphVertex* g = allocate<GraphVertex>(n, "test graph");
    for (int i = 0; i < n; i++) {
        g[i].list = nullptr;
        for (int j = 0; j < n; j++) {
            if (std::find(edges.begin(), edges.end(), std::make_pair(i, j)) == edges.end()) continue;
            AdjNode* a = allocate<AdjNode>(1, "test edge");
            a->vertex = j;
            a->nextAdj = g[i].list;
            g[i].list = a;
        }
    }
    return g;
}

std::vector<int> listOf(const GraphVertex* g, int v) {
    std::vector<int> out;
    for (AdjNode* a = g[v].list; a != nullptr; a = a->nextAdj) out.push_back(a->vertex);
    return out;
}

std::vector<std::vector<int>> listsOf(const GraphVertex* g, int n) {
    std::vector<std::vector<int>> out;
    for (int v = 0; v < n; v++) out.push_back(listOf(g, v));
    return out;
}

// Runs DFS and hands back the cycle as a vector (empty for none), freeing the array.
std::vector<int> runDFS(GraphVertex* g, int n) {
    int length = -1;
    int* cycle = DFS(g, n, &length);
    if (cycle == nullptr) return {};
    std::vector<int> out(cycle, cycle + length);
    std::free(cycle);
    return out;
}

// ---------------------------------------------------------------------------------------------
// DFS on graphs built by hand.

struct DfsCase {
    const char* name;
    int n;
    Edges edges;
    std::vector<int> cycle;   // as returned: empty for no cycle
};

void PrintTo(const DfsCase& c, std::ostream* os) { *os << c.name; }

class CycleSearch : public ::testing::TestWithParam<DfsCase> {};

TEST_P(CycleSearch, FindsAndShortensOneCycle) {
    const DfsCase& c = GetParam();
    GraphVertex* g = makeGraph(c.n, c.edges);
    EXPECT_EQ(runDFS(g, c.n), c.cycle);
    clearGraph(g, c.n);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, CycleSearch,
    ::testing::Values(
        DfsCase{"OneVertex", 1, {}, {}},
        DfsCase{"TwoCycle", 2, {{0, 1}, {1, 0}}, {1, 0}},
        // Found as 2 1 0; the chord 1->0 cuts it to two vertices.
        DfsCase{"ThreeCycleWithChord", 3, {{0, 1}, {1, 2}, {2, 0}, {1, 0}}, {1, 0}},
        // Found as 1 2 0; the chord 0->1 runs from the last entry round to the first.
        DfsCase{"ChordAcrossTheEnd", 3, {{0, 2}, {0, 1}, {2, 1}, {1, 0}}, {1, 0}},
        // Found as 1 2 3 0; only 0->2 (offset 2, from the last entry) is a chord.
        DfsCase{"LongerChordAcrossTheEnd", 4, {{0, 3}, {0, 2}, {3, 2}, {2, 1}, {1, 0}}, {1, 2, 0}},
        // Found as 4 3 2 1 0; 3->1 and 2->0 both skip one vertex, 3->0 skips two: the least
        // offset and then the least start wins.
        DfsCase{"ShortestChordFirst", 5,
                {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {3, 1}, {2, 0}, {3, 0}}, {3, 2, 1}},
        // Found as 4 3 2 1 5; 4->1 starts at the first entry but skips two vertices, 3->1
        // starts later and skips one: the least offset wins before the least start.
        DfsCase{"LeastOffsetBeforeLeastStart", 6,
                {{0, 5}, {5, 1}, {1, 2}, {2, 3}, {3, 4}, {3, 1}, {4, 5}, {4, 1}}, {3, 2, 1}},
        // The highest-numbered target is taken first.
        DfsCase{"HighestTargetFirst", 3, {{0, 1}, {0, 2}, {1, 0}, {2, 0}}, {2, 0}},
        // 0 and 3 finish; the search starts again at 1, passes over the finished 3.
        DfsCase{"RestartsAtLeastUnvisited", 4, {{0, 3}, {1, 3}, {1, 2}, {2, 1}}, {2, 1}},
        DfsCase{"CycleOutOfReachOfVertex0", 4, {{0, 1}, {2, 3}, {3, 2}}, {3, 2}},
        DfsCase{"TransitiveEdgesNoCycle", 4, {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {0, 3}, {1, 3}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CycleSearchGraph, NoVerticesNoCycle) {
    int length = 7;
    // An empty graph is not even looked at.
    EXPECT_EQ(DFS(nullptr, 0, &length), nullptr);
}

TEST(CycleSearchGraph, ConsumesThePassedEntriesOnly) {
    GraphVertex* g = makeGraph(4, {{0, 3}, {1, 3}, {1, 2}, {2, 1}});
    EXPECT_EQ(runDFS(g, 4), (std::vector<int>{2, 1}));
    // The closing edge 2->1 stays; everything passed over is gone.
    EXPECT_EQ(listsOf(g, 4), (std::vector<std::vector<int>>{{}, {}, {1}, {}}));
    std::string visited, onStack;
    for (int v = 0; v < 4; v++) {
        visited += g[v].visited;
        onStack += g[v].onStack;
    }
    EXPECT_EQ(visited, "yyyy");
    EXPECT_EQ(onStack, "nyyn");
    clearGraph(g, 4);

    g = makeGraph(3, {{0, 1}, {1, 2}, {2, 0}, {1, 0}});
    for (int v = 0; v < 3; v++) g[v].visited = g[v].onStack = 'y';   // DFS sets them itself
    EXPECT_EQ(runDFS(g, 3), (std::vector<int>{1, 0}));
    EXPECT_EQ(listsOf(g, 3), (std::vector<std::vector<int>>{{}, {0}, {0}}));
    clearGraph(g, 3);
}

TEST(CycleSearchGraph, AcyclicGraphIsUsedUp) {
    GraphVertex* g = makeGraph(4, {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {3, 1}});
    // 3->1 closes 2 3 1 above vertex 0 on the stack; without it the graph is acyclic.
    EXPECT_EQ(runDFS(g, 4), (std::vector<int>{1, 3, 2}));
    clearGraph(g, 4);

    g = makeGraph(4, {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {1, 3}});
    EXPECT_EQ(runDFS(g, 4), std::vector<int>{});
    for (int v = 0; v < 4; v++) {
        EXPECT_EQ(listOf(g, v), std::vector<int>{}) << v;
        EXPECT_EQ(g[v].visited, 'y') << v;
        EXPECT_EQ(g[v].onStack, 'n') << v;
    }
    clearGraph(g, 4);
}

// ---------------------------------------------------------------------------------------------
// The sort of a cycle.

TEST(CycleSort, QuickSort2SortsEveryOrder) {
    for (std::vector<int> values : {std::vector<int>{0, 2, 3, 5, 8, 9}, std::vector<int>{1, 1, 2, 4, 4}}) {
        std::vector<int> expected = values;
        do {
            std::vector<int> a = {-100};
            a.insert(a.end(), values.begin(), values.end());
            a.push_back(-200);
            quickSort2(a.data(), 1, static_cast<int>(values.size()));
            ASSERT_EQ(std::vector<int>(a.begin() + 1, a.end() - 1), expected);
            ASSERT_EQ(a.front(), -100);
            ASSERT_EQ(a.back(), -200);
        } while (std::next_permutation(values.begin(), values.end()));
    }
    int one = 4;
    quickSort2(&one, 0, 0);
    quickSort2(&one, 1, 0);
    EXPECT_EQ(one, 4);
}

// A cycle may come in order already; the sort must not recurse once per vertex there.
TEST(CycleSort, QuickSort2OfOrderedVerticesRunsOnASmallStack) {
    EXPECT_EQ(test::statusOnSmallStack([] {
                  constexpr int n = 200000;
                  std::vector<int> inOrder(n), reversed(n);
                  for (int i = 0; i < n; i++) {
                      inOrder[i] = i;
                      reversed[i] = n - 1 - i;
                  }
                  std::vector<int> a = inOrder, b = reversed;
                  quickSort2(a.data(), 0, n - 1);
                  quickSort2(b.data(), 0, n - 1);
                  return a == inOrder && b == inOrder ? 0 : 2;
              }),
              0);
}

TEST(CycleSort, Partition2PlacesThePivot) {
    std::vector<int> values = {0, 1, 2, 3, 4, 5};
    do {
        std::vector<int> a = values;
        int p = partition2(a.data(), 0, 5);
        ASSERT_EQ(a[p], values.back());
        ASSERT_EQ(p, values.back());   // the values are 0..5
        for (int i = 0; i < p; i++) ASSERT_LT(a[i], a[p]);
        for (int i = p + 1; i < 6; i++) ASSERT_GT(a[i], a[p]);
    } while (std::next_permutation(values.begin(), values.end()));
    std::vector<int> a = {3, 1, 2};
    EXPECT_EQ(partition2(a.data(), 0, 2), 1);
    EXPECT_EQ(a, (std::vector<int>{1, 2, 3}));
}

// ---------------------------------------------------------------------------------------------
// Graphs of real forests: matrices built from the input trees.

// A forest: two trees (tree 0 and tree 1 below), the origins of its components in tree 0
// (pushed in this order, the added root last) and a third tree on the same labels that the
// pairwise variant puts between them, out of play.
struct Forest {
    const char* name;
    const char* tree0;
    const char* tree1;
    const char* spare;
    std::vector<int> origins;
};

// {a,b} and {c,d} lie each above the other: a cycle of two; the dummy is alone.
// Ids a1 c2 d3 b4, dummy 5; tree 0: (c,d)=6 (a,(c,d))=7 top=8 root=9.
const Forest kTwoCycle{"TwoCycle", "((a,(c,d)),b);", "((c,(a,b)),d);", "(((a,b),c),d);", {6, 8}};

// Two such pairs side by side, {e,f} with {g,h} and {a,b} with {c,d}: one split leaves a cycle.
// Ids a1 c2 d3 b4 e5 g6 h7 f8, dummy 9; tree 0: (c,d)=10 ((a,(c,d)),b)=12 (g,h)=13
// ((e,(g,h)),f)=15 root=17. Columns: dummy, {e,f}, {g,h}, {a,b}, {c,d}.
const Forest kTwoPairs{"TwoPairs", "(((a,(c,d)),b),((e,(g,h)),f));", "(((c,(a,b)),d),((g,(e,f)),h));",
                       "(((((((a,b),c),d),e),f),g),h);", {10, 12, 13, 15}};

// {a,e,b} with {c,d}: splitting {a,e,b} keeps {a,e} above {c,d} in tree 0 and below it in
// tree 1; splitting {c,d} ends the cycle. Ids a1 c2 d3 e4 b5, dummy 6; tree 0: (c,d)=7 top=10.
const Forest kSplitSecond{"SplitSecond", "(((a,(c,d)),e),b);", "((c,((a,e),b)),d);",
                          "((((a,b),c),d),e);", {7, 10}};

// {dummy,d} above {a,c} above {b}: edges only downwards, the lower ones transitive.
// Ids a1 b2 c3 d4, dummy 5; tree 0: (a,b)=6 ((a,b),c)=7 top=8 root=9.
const Forest kChain{"Chain", "(((a,b),c),d);", "(d,(c,(b,a)));", "(((a,c),b),d);", {2, 7}};

enum class Mode { AllTrees, Pair };

void PrintTo(Mode m, std::ostream* os) { *os << (m == Mode::Pair ? "Pair" : "AllTrees"); }

struct NodeState {
    ForestNode *parent, *left, *right, *origin, *next, *prev;
    int id, leafRank, type, mark, debug;
    bool operator==(const NodeState&) const = default;
};

std::vector<NodeState> stateOf(int t) {
    std::vector<NodeState> s;
    for (int i = 0; i < total; i++) {
        ForestNode* v = direct[t][i];
        s.push_back({v->parent, v->leftChild, v->rightChild, v->origin, v->next, v->prev, v->id, v->leafRank,
                     v->type, v->mark, v->debug});
    }
    return s;
}

class ComponentGraphTest : public ::testing::Test {
protected:
    // AllTrees: the file holds tree 0 and tree 1, both in play (flag 1). Pair: the file holds
    // tree 0, the spare and tree 1; the pair is b = {2, 0} (flag 0).
    void load(const Forest& f, Mode mode) {
        pairwise = mode == Mode::Pair;
        std::string text = std::string(f.tree0) + "\n";
        if (pairwise) text += std::string(f.spare) + "\n";
        text += std::string(f.tree1) + "\n";
        loadTrees(text);
        enterMode();
        for (int id : f.origins) push(id);
        push(total);
    }

    // The trees just loaded, in the mode's positions.
    void enterMode() {
        loaded = true;
        flag = pairwise ? 0 : 1;
        b[0] = pairwise ? 2 : 0;
        b[1] = pairwise ? 0 : 1;
        rows = pairwise ? 2 : numTrees;
    }

    void push(int originId) {
        ForestNode* e = allocateNode("test entry");
        e->origin = direct[0][originId - 1];
        e->next = isolated;
        isolated = e;
    }

    int treeOfRow(int r) const { return pairwise ? b[r] : r; }

    void buildMatrix() {
        findClusters();
        matrix = pairwise ? createMatrix2(intArray, &columns) : createMatrix(intArray, &columns);
    }

    GraphVertex* buildGraph() { return pairwise ? createGraph2(matrix, columns) : createGraph(matrix, columns); }

    // The base case after the matrix: graph, cycle search and, on a cycle, the extra cuts.
    // Gives back the cycle as the search found it.
    std::vector<int> acyclicityTest(int budget) {
        GraphVertex* g = buildGraph();
        int length = 0;
        int* cycle = DFS(g, columns, &length);
        clearGraph(g, columns);
        if (cycle == nullptr) return {};
        std::vector<int> asFound(cycle, cycle + length);
        quickSort2(cycle, 0, length - 1);
        cutMore(matrix, columns, rows, budget, cycle, length);
        std::free(cycle);
        return asFound;
    }

    void TearDown() override {
        if (matrix != nullptr) freeMatrix(matrix, rows);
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

    bool loaded = false;
    bool pairwise = false;
    int rows = 0;
    int columns = 0;
    Matrix matrix = nullptr;
};

TEST_F(ComponentGraphTest, FixtureNumbering) {
    load(kTwoPairs, Mode::AllTrees);
    ASSERT_EQ(leaves, 9);
    EXPECT_EQ(lca_f(0, 2, 3), direct[0][9]);
    EXPECT_EQ(lca_f(0, 1, 4), direct[0][11]);
    EXPECT_EQ(lca_f(0, 6, 7), direct[0][12]);
    EXPECT_EQ(lca_f(0, 5, 8), direct[0][14]);
    findClusters();
    const std::vector<int> expected = {9, 0, 8, 5, 0, 7, 6, 0, 4, 1, 0, 3, 2, 0, -1};
    EXPECT_EQ(std::vector<int>(intArray, intArray + 15), expected);
}

struct GraphCase {
    const Forest* forest;
    Mode mode;
    std::vector<std::vector<int>> lists;   // per vertex, as built
    std::vector<int> cycle;                // as DFS returns it
};

void PrintTo(const GraphCase& c, std::ostream* os) { *os << c.forest->name; }

class ComponentGraphOfForest : public ComponentGraphTest, public ::testing::WithParamInterface<GraphCase> {};

TEST_P(ComponentGraphOfForest, EdgesFromEveryTreeInPlay) {
    const GraphCase& c = GetParam();
    load(*c.forest, c.mode);
    buildMatrix();
    GraphVertex* g = buildGraph();
    EXPECT_EQ(listsOf(g, columns), c.lists);
    EXPECT_EQ(runDFS(g, columns), c.cycle);
    clearGraph(g, columns);
}

INSTANTIATE_TEST_SUITE_P(
    Forests, ComponentGraphOfForest,
    ::testing::Values(
        GraphCase{&kTwoCycle, Mode::AllTrees, {{}, {2}, {1}}, {2, 1}},
        GraphCase{&kTwoCycle, Mode::Pair, {{}, {2}, {1}}, {2, 1}},
        GraphCase{&kTwoPairs, Mode::AllTrees, {{}, {2}, {1}, {4}, {3}}, {2, 1}},
        GraphCase{&kTwoPairs, Mode::Pair, {{}, {2}, {1}, {4}, {3}}, {2, 1}},
        GraphCase{&kChain, Mode::AllTrees, {{2, 1}, {2}, {}}, {}},
        GraphCase{&kChain, Mode::Pair, {{2, 1}, {2}, {}}, {}}),
    [](const auto& info) {
        return std::string(info.param.forest->name) + (info.param.mode == Mode::Pair ? "Pair" : "AllTrees");
    });

// With three trees in play, only the last of them shows {c,d} above {a,b}.
TEST_F(ComponentGraphTest, LastTreeAloneCanCloseTheCycle) {
    loadTrees(std::string(kTwoCycle.tree0) + "\n" + kTwoCycle.tree0 + "\n" + kTwoCycle.tree1 + "\n");
    loaded = true;
    flag = 1;
    rows = numTrees;
    ASSERT_EQ(rows, 3);
    for (int id : kTwoCycle.origins) push(id);
    push(total);
    buildMatrix();
    GraphVertex* g = buildGraph();
    EXPECT_EQ(listsOf(g, columns), (std::vector<std::vector<int>>{{}, {2}, {1}}));
    clearGraph(g, columns);
    acyclicityTest(1);
    EXPECT_EQ(found, 1);
}

struct CutCase {
    const Forest* forest;
    int budget;
    int foundBefore;
    int foundAfter;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.forest->name << " budget " << c.budget << " found before " << c.foundBefore;
}

class ExtraCuts : public ComponentGraphTest, public ::testing::WithParamInterface<std::tuple<CutCase, Mode>> {};

TEST_P(ExtraCuts, FoundWhenSplitsWithinTheBudgetEndTheCycle) {
    const auto& [c, mode] = GetParam();
    load(*c.forest, mode);
    buildMatrix();
    found = c.foundBefore;
    EXPECT_FALSE(acyclicityTest(c.budget).empty());
    EXPECT_EQ(found, c.foundAfter);
}

std::string cutCaseName(const testing::TestParamInfo<std::tuple<CutCase, Mode>>& info) {
    const auto& [c, mode] = info.param;
    std::string budget = c.budget < 0 ? "Minus" + std::to_string(-c.budget) : std::to_string(c.budget);
    return std::string(c.forest->name) + "Budget" + budget + (c.foundBefore ? "FoundBefore" : "") +
           (mode == Mode::Pair ? "Pair" : "AllTrees");
}

INSTANTIATE_TEST_SUITE_P(
    Budgets, ExtraCuts,
    ::testing::Combine(::testing::Values(CutCase{&kTwoCycle, 0, 0, 0}, CutCase{&kTwoCycle, -1, 0, 0},
                                         CutCase{&kTwoCycle, 1, 0, 1}, CutCase{&kSplitSecond, 0, 0, 0},
                                         // The first vertex's split leaves a cycle; the second's ends it.
                                         CutCase{&kSplitSecond, 1, 0, 1}, CutCase{&kSplitSecond, 2, 0, 1},
                                         // One split leaves the other pair's cycle.
                                         CutCase{&kTwoPairs, 1, 0, 0}, CutCase{&kTwoPairs, 2, 0, 1},
                                         CutCase{&kTwoPairs, 3, 0, 1},
                                         // A spent budget or a failed search never clears found.
                                         CutCase{&kTwoPairs, 0, 1, 1}, CutCase{&kTwoPairs, 1, 1, 1}),
                       ::testing::Values(Mode::AllTrees, Mode::Pair)),
    cutCaseName);

// A base case and its restore: the trees in play come back to the rest state with their shape
// untouched, and a tree out of play is not touched at all.
class BaseCaseRestore : public ComponentGraphTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(BaseCaseRestore, TreesBackInTheRestState) {
    load(kTwoPairs, GetParam());
    std::vector<std::vector<NodeState>> before;
    for (int t = 0; t < numTrees; t++) before.push_back(stateOf(t));
    buildMatrix();
    acyclicityTest(2);
    EXPECT_EQ(found, 1);
    freeMatrix(matrix, rows);
    matrix = nullptr;
    for (int r = 0; r < rows; r++) resetScratch(treeOfRow(r));

    for (int t = 0; t < numTrees; t++) {
        SCOPED_TRACE(testing::Message() << "tree " << t);
        bool inPlay = !pairwise || t == b[0] || t == b[1];
        if (!inPlay) {
            EXPECT_EQ(stateOf(t), before[t]);
            continue;
        }
        std::vector<NodeState> now = stateOf(t);
        for (int i = 0; i < total; i++) {
            ForestNode* self = i == total - 1 ? direct[t][i] : nullptr;
            NodeState expected = before[t][i];
            expected.mark = 0;
            expected.debug = 0;
            expected.next = self;
            expected.prev = self;
            EXPECT_EQ(now[i], expected) << "node " << i + 1;
        }
        EXPECT_EQ(hqq[t]->parent, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BaseCaseRestore, ::testing::Values(Mode::AllTrees, Mode::Pair),
                         [](const auto& info) { return info.param == Mode::Pair ? "Pair" : "AllTrees"; });

// Columns of the chain forest: 0 the dummy's component (its root the added root, whose
// leftChild is the dummy), 1 {a,c}, 2 the single leaf b. Only column 1 can be split; the
// cycles handed in here are made up, since no real cycle passes through such components.
struct SkipCase {
    const char* name;
    std::vector<int> cycle;
    int foundAfter;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class ExtraCutsSkip : public ComponentGraphTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(ExtraCutsSkip, LeavesAndTheDummysComponentAreNeverSplit) {
    const SkipCase& c = GetParam();
    load(kChain, Mode::AllTrees);
    buildMatrix();
    ASSERT_EQ(matrix[0][0], hqq[0]);
    ASSERT_EQ(matrix[0][2], direct[0][1]);
    std::vector<std::vector<NodeState>> before;
    for (int t = 0; t < numTrees; t++) before.push_back(stateOf(t));
    std::vector<int> cycle = c.cycle;
    cutMore(matrix, columns, rows, 3, cycle.data(), static_cast<int>(cycle.size()));
    EXPECT_EQ(found, c.foundAfter);
    for (int t = 0; t < numTrees; t++) EXPECT_EQ(stateOf(t), before[t]) << "tree " << t;
}

INSTANTIATE_TEST_SUITE_P(Cycles, ExtraCutsSkip,
                         ::testing::Values(SkipCase{"DummysComponent", {0}, 0}, SkipCase{"SingleLeaf", {2}, 0},
                                           SkipCase{"BothUnsplittable", {0, 2}, 0},
                                           SkipCase{"SplittableBetween", {0, 1, 2}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The only trace of a try is what it reads, so the second vertex's split part is put on a page
// that faults: reaching it after the first vertex has set found would show that the loop goes on.
ForestNode* faultingNode() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : static_cast<ForestNode*>(page);
}

extern "C" void onFault(int) { _exit(found == 1 ? 3 : 4); }

// Runs in the child: ends with 3 when the second vertex is reached after found was set, with 6
// when the search stopped at the first vertex that made the forest acyclic.
void trySecondVertexAfterFound(Matrix matrix, int columns, int rows) {
    ForestNode* trap = faultingNode();
    if (trap == nullptr) _exit(5);
    struct sigaction action = {};
    action.sa_handler = onFault;
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
    for (int r = 0; r < rows; r++) matrix[r][2]->prev = trap;
    int cycle[] = {1, 2};
    cutMore(matrix, columns, rows, 1, cycle, 2);
    _exit(found == 1 ? 6 : 7);
}

TEST_F(ComponentGraphTest, NoVertexIsTriedAfterFound) {
    load(kTwoCycle, Mode::AllTrees);
    buildMatrix();
    ASSERT_EQ(columns, 3);
    EXPECT_EXIT(trySecondVertexAfterFound(matrix, columns, rows), ::testing::ExitedWithCode(6), "");
}

// Runs in the child: with found already set, no vertex is split; a split would fault.
void tryWithFoundSet(Matrix matrix, int columns, int rows) {
    found = 1;
    ForestNode* trap = faultingNode();
    if (trap == nullptr) _exit(5);
    for (int r = 0; r < rows; r++) matrix[r][1]->prev = matrix[r][2]->prev = trap;
    int cycle[] = {1, 2};
    cutMore(matrix, columns, rows, 1, cycle, 2);
    _exit(6);
}

TEST_F(ComponentGraphTest, NothingIsTriedWhenFoundAlready) {
    load(kTwoCycle, Mode::AllTrees);
    buildMatrix();
    ASSERT_EQ(columns, 3);
    EXPECT_EXIT(tryWithFoundSet(matrix, columns, rows), ::testing::ExitedWithCode(6), "");
}

// The base case's test against the graph drawn by hand: the roots of the matrix, an edge where one
// lies on the other's way up in some tree in play, and a cycle looked for by removing vertices
// without an edge in. Random trees and random origins, on forests of few and of more than 64
// clusters, and on trees of more than 2048 nodes.
std::string randomNewick(int labels, std::mt19937& rng) {
    std::vector<std::string> parts;
    for (int i = 1; i <= labels; i++) {
        std::string name(1, 't');
        name.append(std::to_string(i));
        parts.push_back(name);
    }
    while (parts.size() > 1) {
        auto take = [&] {
            std::size_t i = rng() % parts.size();
            std::string part = parts[i];
            parts[i] = parts.back();
            parts.pop_back();
            return part;
        };
        std::string joined = "(";
        joined.append(take());
        joined.push_back(',');
        joined.append(take());
        joined.push_back(')');
        parts.push_back(joined);
    }
    return parts[0] + ";";
}

bool cyclicByHand(Matrix m, int n, int rows) {
    auto below = [](ForestNode* low, ForestNode* high) {
        for (ForestNode* v = low->parent; v != nullptr; v = v->parent) {
            if (v == high) return true;
        }
        return false;
    };
    std::vector<std::vector<bool>> edge(n, std::vector<bool>(n, false));
    for (int r = 0; r < rows; r++) {
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) {
                if (below(m[r][j], m[r][i])) edge[i][j] = true;
            }
        }
    }
    std::vector<bool> gone(n, false);
    for (int removed = 0; removed < n;) {
        int source = -1;
        for (int j = 0; j < n && source < 0; j++) {
            if (gone[j]) continue;
            bool entered = false;
            for (int i = 0; i < n && !entered; i++) entered = !gone[i] && edge[i][j];
            if (!entered) source = j;
        }
        if (source < 0) return true;
        gone[source] = true;
        removed++;
    }
    return false;
}

struct RandomCase {
    int labels;
    int origins;   // drawn among the inner nodes of tree 0
    int forests;
};

void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.labels << " labels, " << c.origins << " origins"; }

class BaseCaseTest : public ComponentGraphTest, public ::testing::WithParamInterface<std::tuple<RandomCase, Mode>> {};

TEST_P(BaseCaseTest, CyclicExactlyAsTheGraphByHand) {
    const RandomCase c = std::get<0>(GetParam());
    pairwise = std::get<1>(GetParam()) == Mode::Pair;
    std::mt19937 rng(static_cast<unsigned>(c.labels * 31 + c.origins));
    int cyclic = 0;
    int acyclic = 0;
    for (int round = 0; round < 4; round++) {
        // One tree three times draws only tree 0's edges, which never close a cycle.
        std::string text;
        const std::string same = randomNewick(c.labels, rng);
        for (int t = 0; t < 3; t++) {
            text.append(round % 2 == 0 ? same : randomNewick(c.labels, rng));
            text.push_back('\n');
        }
        loadTrees(text);
        enterMode();
        std::vector<std::vector<NodeState>> before;
        for (int t = 0; t < numTrees; t++) before.push_back(stateOf(t));
        for (int f = 0; f < c.forests; f++) {
            // Origins at leaves and inner nodes of tree 0; a cluster left without leaves is drawn again.
            std::vector<int> ids;
            for (int k = 0; k < c.origins; k++) ids.push_back(1 + static_cast<int>(rng() % (total - 1)));
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            for (int id : ids) push(id);
            push(total);
            findClusters();
            bool empty = intArray[0] == 0;
            for (int i = 1; intArray[i] != -1; i++) empty = empty || (intArray[i] == 0 && intArray[i - 1] == 0);
            if (!empty) {
                matrix = pairwise ? createMatrix2(intArray, &columns) : createMatrix(intArray, &columns);
                const bool expected = !cyclicByHand(matrix, columns, rows);
                freeMatrix(matrix, rows);
                matrix = nullptr;
                for (int r = 0; r < rows; r++) resetScratch(treeOfRow(r));
                // No cuts left: the test answers without a matrix of its own.
                const bool answer = acyclicOrCutMore(0);
                EXPECT_EQ(answer, expected) << "round " << round << ", forest " << f;
                (answer ? acyclic : cyclic)++;
                for (int t = 0; t < numTrees; t++) ASSERT_EQ(stateOf(t), before[t]) << "tree " << t;
            }
            while (isolated != nullptr) {
                ForestNode* e = isolated;
                isolated = e->next;
                freeNode(e);
            }
        }
        for (int t = 0; t < numInputTrees; t++) resetScratch(t);
        unloadTrees();
        loaded = false;
    }
    // Both answers are met, so that a test always answering one way would fail.
    EXPECT_GT(cyclic, 0);
    EXPECT_GT(acyclic, 0);
}

INSTANTIATE_TEST_SUITE_P(Forests, BaseCaseTest,
                         ::testing::Combine(::testing::Values(RandomCase{12, 5, 40}, RandomCase{40, 6, 40},
                                                              RandomCase{300, 90, 6}, RandomCase{1100, 40, 6}),
                                            ::testing::Values(Mode::AllTrees, Mode::Pair)),
                         [](const auto& info) {
                             const RandomCase& c = std::get<0>(info.param);
                             return std::to_string(c.labels) + "Labels" + std::to_string(c.origins) + "Origins" +
                                    (std::get<1>(info.param) == Mode::Pair ? "Pair" : "AllTrees");
                         });

}  // namespace
