#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "input/input_trees.h"
#include "input/node_pool.h"
#include "search/clusters.h"
#include "search/component_graph.h"
#include "search/extra_bound.h"
#include "search/search_state.h"
#include "test_support.h"

namespace quibo {
namespace {

using test::loadTrees;
using test::unloadTrees;

int leafId(const std::string& label) {
    for (int i = 0; i < numLabels; i++) {
        if (label == wordList[i]) return i + 1;
    }
    ADD_FAILURE() << "no leaf " << label;
    return 1;
}

// The node of the tree at position 0 at which a component of these leaves sits.
ForestNode* originOf(const std::vector<std::string>& component) {
    ForestNode* v = direct[0][leafId(component[0]) - 1];
    for (std::size_t i = 1; i < component.size(); i++) v = lca_f(0, v->id, leafId(component[i]));
    return v;
}

struct ExtraCase {
    const char* name;
    const char* trees;                                // three trees, one per line
    std::vector<std::vector<std::string>> components; // all but the dummy's, in cluster order
    int extra;
};

void PrintTo(const ExtraCase& c, std::ostream* os) { *os << c.name; }

// Scratch values that a call must clear, whatever they held before; debug has to start at 0.
ForestNode staleRecord{};

void dirtyScratch() {
    for (int t = 0; t < numTrees; t++) {
        for (int i = 0; i < total; i++) {
            direct[t][i]->mark = 99;
            direct[t][i]->twin = &staleRecord;
        }
    }
}

std::string scratchLeft() {
    std::ostringstream s;
    for (int t = 0; t < numTrees; t++) {
        for (int i = 0; i < total; i++) {
            const ForestNode* v = direct[t][i];
            if (v->debug != 0 || v->mark != 0 || v->twin != nullptr)
                s << "tree " << t << " node " << v->id << ": debug " << v->debug << " mark " << v->mark
                  << (v->twin != nullptr ? " twin set" : "") << "\n";
        }
    }
    return s.str();
}

class CreateSimpleGraph : public ::testing::TestWithParam<ExtraCase> {};

TEST_P(CreateSimpleGraph, GivesTheExtraValueAndLeavesNoScratch) {
    const ExtraCase& c = GetParam();
    loadTrees(c.trees);
    numTrees = 3;
    dirtyScratch();

    // Newest first: the listed components, then the dummy's, whose origin is the added root.
    std::vector<ForestNode*> entries;
    for (const auto& component : c.components) {
        ForestNode* e = allocateNode("test entry");
        e->origin = originOf(component);
        entries.push_back(e);
    }
    ForestNode* dummyEntry = allocateNode("test entry");
    dummyEntry->origin = hqq[0];
    entries.push_back(dummyEntry);
    for (std::size_t i = 0; i + 1 < entries.size(); i++) entries[i]->next = entries[i + 1];
    isolated = entries[0];

    findClusters();
    int n = -1;
    int extra = -1;
    GraphVertex* graph = createSimpleGraph(&n, &extra);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(n, static_cast<int>(entries.size()));
    for (int v = 0; v < n; v++) EXPECT_EQ(graph[v].list, nullptr) << "vertex " << v;
    clearGraph(graph, n);

    EXPECT_EQ(extra, c.extra);
    EXPECT_EQ(scratchLeft(), "");

    isolated = nullptr;
    for (ForestNode* e : entries) freeNode(e);
    unloadTrees();
}

// Unless said otherwise the dummy's component holds a, b, c and d, shaped ((a,b),(c,d)).
INSTANTIATE_TEST_SUITE_P(
    Forests, CreateSimpleGraph,
    ::testing::Values(
        ExtraCase{"LeafOnThreeEdges",
                  "(((a,x),b),(c,d));\n((a,(b,x)),(c,d));\n((a,b),((c,x),d));\n", {{"x"}}, 1},
        ExtraCase{"LeafOnTwoEdges",
                  "(((a,x),b),(c,d));\n((a,(b,x)),(c,d));\n(((a,x),b),(c,d));\n", {{"x"}}, 0},
        ExtraCase{"CherryOnThreeEdges",
                  "(((a,(x,w)),b),(c,d));\n((a,(b,(x,w))),(c,d));\n((a,b),((c,(x,w)),d));\n",
                  {{"x", "w"}}, 1},
        // x and y share the edge above (a,b) in the first two trees.
        ExtraCase{"SharedEdgeOppositeOrders",
                  "((((a,b),x),y),(c,d));\n((((a,b),y),x),(c,d));\n((a,b),((c,x),(d,y)));\n",
                  {{"x"}, {"y"}}, 1},
        ExtraCase{"SharedEdgeSameOrder",
                  "((((a,b),x),y),(c,d));\n((d,c),(y,(x,(b,a))));\n((a,b),((c,x),(d,y)));\n",
                  {{"x"}, {"y"}}, 0},
        // c over d on b's edge in the first tree, d over c on a's edge in the last: no edge holds
        // both in two trees, so the orders never conflict.
        ExtraCase{"OppositeOrdersOnDifferentEdges",
                  "(a,((b,c),d));\n((a,c),(b,d));\n(((a,d),c),b);\n", {{"c"}, {"d"}}, 0},
        // The shared edge is d's pendant edge; d's number decides whether its id is compared.
        ExtraCase{"SharedLeafEdgeBeyondTheNodeCount",
                  "((a,b),(c,(y,(x,d))));\n((a,b),(c,((d,y),x)));\n(((a,x),(b,y)),(c,d));\n",
                  {{"x"}, {"y"}}, 0},
        ExtraCase{"SharedLeafEdgeWithinTheNodeCount",
                  "((c,((d,x),y)),(a,b));\n((a,b),(c,((d,y),x)));\n(((a,x),(b,y)),(c,d));\n",
                  {{"x"}, {"y"}}, 1},
        // In the last two trees x and y hang as a cherry through a connecting node: whichever
        // tree a pass takes first marks y visited, so the other adds nothing.
        ExtraCase{"ConnectingPathsThroughOneComponent",
                  "(((a,x),b),(c,(d,y)));\n((a,(b,(x,y))),(c,d));\n((a,b),((c,(x,y)),d));\n",
                  {{"x"}, {"y"}}, 0},
        ExtraCase{"ConnectingPathsThroughTwoComponents",
                  "(((a,x),b),((c,z),(d,y)));\n((a,(b,(x,y))),((c,z),d));\n((a,(b,y)),((c,(x,z)),d));\n",
                  {{"x"}, {"y"}, {"z"}}, 1}),
    [](const ::testing::TestParamInfo<ExtraCase>& info) { return std::string(info.param.name); });

TEST(VisitedFlags, StopAtTheFirstComponentRoots) {
    ForestNode records[3]{};
    ForestNode deeper{};   // a root below another root
    ForestNode upper{};
    ForestNode leafRoot{};
    ForestNode top{};
    deeper.debug = 2;
    deeper.twin = &records[2];
    upper.debug = 2;
    upper.twin = &records[0];
    upper.leftChild = &deeper;
    leafRoot.debug = 2;
    leafRoot.twin = &records[1];
    top.debug = 3;
    top.leftChild = &upper;
    top.rightChild = &leafRoot;

    EXPECT_EQ(isVisited(nullptr), 0);
    EXPECT_EQ(isVisited(&top), 0);
    records[2].id = 1;
    EXPECT_EQ(isVisited(&top), 0) << "a root hides the roots below it";
    EXPECT_EQ(isVisited(&deeper), 1);
    records[2].id = 0;

    markVisited(nullptr);
    markVisited(&top);
    EXPECT_NE(records[0].id, 0);
    EXPECT_NE(records[1].id, 0);
    EXPECT_EQ(records[2].id, 0);
    EXPECT_EQ(isVisited(&top), 1);
}

}  // namespace
}  // namespace quibo
