#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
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

// The finished components as the search leaves them, newest first: the listed ones, then the
// dummy's, whose origin is the added root.
std::vector<ForestNode*> isolateComponents(const std::vector<std::vector<std::string>>& components) {
    std::vector<ForestNode*> entries;
    for (const auto& component : components) {
        ForestNode* e = allocateNode("test entry");
        e->origin = originOf(component);
        entries.push_back(e);
    }
    ForestNode* dummyEntry = allocateNode("test entry");
    dummyEntry->origin = hqq[0];
    entries.push_back(dummyEntry);
    for (std::size_t i = 0; i + 1 < entries.size(); i++) entries[i]->next = entries[i + 1];
    isolated = entries[0];
    return entries;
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

    const std::vector<ForestNode*> entries = isolateComponents(c.components);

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

// The computation as first written: every pass walks each tree's connecting path and asks the
// visited flags below it, 200 passes in full for six or more trees. *draws counts its rand calls,
// *widest gets the largest count of any pass.
namespace reference {

bool contains(const int* list, int value) {
    for (int i = 0; list[i] != 0; i++) {
        if (list[i] == value) return true;
    }
    return false;
}

int lengthOf(const int* list) {
    int i = 0;
    while (list[i] != 0) i++;
    return i;
}

ForestNode* otherChild(ForestNode* v, ForestNode* child) {
    return v->leftChild == child ? v->rightChild : v->leftChild;
}

int extraValue(int* draws, int* widest) {
    int n = 0;
    int used = 0;
    for (; intArray[used] != -1; used++) {
        if (intArray[used] == 0) n++;
    }
    const int K = used;
    std::vector<std::vector<ForestNode*>> roots(numTrees, std::vector<ForestNode*>(n));
    std::vector<ForestNode> records(n);
    std::vector<int> attachments(numTrees + 1);
    std::vector<int> trees(numTrees);
    std::vector<int> candidates;
    for (int j = 0, c = 0; intArray[j] != -1; j++) {
        int a = intArray[j];
        if (a == 0) {
            c++;
            continue;
        }
        bool first = j == 0 || intArray[j - 1] == 0;
        for (int t = 0; t < numTrees; t++) {
            if (first) {
                roots[t][c] = direct[t][a - 1];
            } else {
                roots[t][c] = lca_f(t, roots[t][c]->id, a);
                ForestNode* induced = lca_f(t, a, intArray[j - 1]);
                induced->debug = 1;
                induced->mark = j;
            }
        }
    }
    for (int i = 1; i <= leaves; i++) {
        for (int t = 0; t < numTrees; t++) {
            direct[t][i - 1]->debug = 1;
            direct[t][i - 1]->mark = K + i - 1;
        }
    }
    for (int c = 0; c < n; c++) {
        for (int t = 0; t < numTrees; t++) {
            roots[t][c]->debug = 2;
            roots[t][c]->twin = &records[c];
        }
    }
    for (int t = 0; t < numTrees; t++) {
        for (int i = 0; i < total; i++) {
            ForestNode* start = direct[t][i];
            if (start->debug != 1) continue;
            for (ForestNode* v = start; v->parent != nullptr && v->parent->debug <= 0; v = v->parent) {
                v->parent->debug = 3;
                v->parent->mark = start->mark;
            }
        }
    }
    auto pass = [&](int p, int direct, int m) {
        for (ForestNode& r : records) r.id = 0;
        for (int i = direct; i <= numTrees; i++) attachments[i] = 0;
        int count = 0;
        for (int q = 0; q < m; q++) {
            ForestNode* previous = roots[trees[q]][p];
            ForestNode* current = previous->parent;
            bool skip = false;
            for (; current->debug <= 0; previous = current, current = current->parent) {
                if (isVisited(otherChild(current, previous)) == 1) skip = true;
            }
            if (skip || contains(attachments.data(), current->mark)) continue;
            attachments[lengthOf(attachments.data())] = current->mark;
            count++;
            previous = roots[trees[q]][p];
            for (ForestNode* v = previous->parent; v->debug <= 0; previous = v, v = v->parent)
                markVisited(otherChild(v, previous));
        }
        return count;
    };
    int extra = 0;
    for (int p = 0; p < n && extra == 0; p++) {
        for (int& a : attachments) a = 0;
        int added = 0;
        for (int t = 0; t < numTrees; t++) {
            ForestNode* up = roots[t][p]->parent;
            if (up != nullptr && up->debug == 3 && !contains(attachments.data(), up->mark))
                attachments[added++] = up->mark;
        }
        int m = 0;
        for (int t = 0; t < numTrees; t++) {
            ForestNode* up = roots[t][p]->parent;
            if (up == nullptr || up->debug > 0) continue;
            while (up->debug <= 0) up = up->parent;
            if (!contains(attachments.data(), up->mark)) trees[m++] = t;
        }
        int best = 0;
        if (m <= 5) {
            do best = std::max(best, pass(p, added, m));
            while (std::next_permutation(trees.begin(), trees.begin() + m));
        } else {
            for (int round = 0; round < 200; round++) {
                for (int i = 0; round > 0 && i <= m - 2; i++) {
                    std::swap(trees[i], trees[i + std::rand() % (m - i)]);
                    ++*draws;
                }
                best = std::max(best, pass(p, added, m));
            }
        }
        *widest = std::max(*widest, best);
        if (added + best > 2) extra = 1;
        if (added + best == 2) candidates.push_back(p);
    }
    for (int F = 0; F <= total && extra == 0; F++) {
        for (std::size_t i = 0; i < candidates.size(); i++) {
            for (std::size_t j = i + 1; j < candidates.size(); j++) {
                int sign = 0;
                for (int t = 0; t < numTrees; t++) {
                    ForestNode* a = roots[t][candidates[i]]->parent;
                    ForestNode* o = roots[t][candidates[j]]->parent;
                    if (a == nullptr || o == nullptr || a->debug <= 0 || o->debug <= 0) continue;
                    if (a->mark != F || o->mark != F) continue;
                    int s = a->id < o->id ? -1 : 1;
                    if (sign == 0) sign = s;
                    if (sign == -s) extra = 1;
                }
            }
        }
    }
    for (int t = 0; t < numTrees; t++) {
        for (int i = 0; i < total; i++) {
            direct[t][i]->debug = 0;
            direct[t][i]->mark = 0;
            direct[t][i]->twin = nullptr;
        }
    }
    return extra;
}

}  // namespace reference

// A forest that agrees in every tree by construction: the dummy's component ((a,b),(c,d)) and
// small components, each tree hanging them one by one on an edge of what it has built so far
// (edges of components and of connecting paths alike), mostly where the others do, with the
// children of every node in a random order.
struct RandomForest {
    std::string text;
    std::vector<std::vector<std::string>> components;
};

RandomForest randomForest(std::mt19937& gen, int numTrees, int numComponents, int movePercent) {
    RandomForest f;
    for (int c = 0; c < numComponents; c++) {
        const int size = 1 + static_cast<int>(gen() % 3);
        std::vector<std::string> leaves;
        for (int k = 0; k < size; k++) {
            std::string label = "x";
            label.append(std::to_string(c)).append("_").append(std::to_string(k));
            leaves.push_back(label);
        }
        f.components.push_back(leaves);
    }
    std::vector<int> common(numComponents);
    for (int c = 0, placed = 7; c < numComponents; c++) {
        common[c] = static_cast<int>(gen() % placed);
        placed += 2 * static_cast<int>(f.components[c].size());
    }
    struct Node {
        int parent = -1, left = -1, right = -1;
        std::string label;
    };
    for (int t = 0; t < numTrees; t++) {
        std::vector<Node> nodes;
        auto leaf = [&](const std::string& label) {
            nodes.push_back(Node{-1, -1, -1, label});
            return static_cast<int>(nodes.size()) - 1;
        };
        auto join = [&](int l, int r) {
            nodes.push_back(Node{-1, l, r, ""});
            const int v = static_cast<int>(nodes.size()) - 1;
            nodes[l].parent = v;
            nodes[r].parent = v;
            return v;
        };
        // Shapes fixed per component: (x0), (x0,x1), ((x0,x1),x2).
        auto shape = [&](const std::vector<std::string>& l) {
            int v = leaf(l[0]);
            for (std::size_t k = 1; k < l.size(); k++) v = join(v, leaf(l[k]));
            return v;
        };
        int top = join(join(leaf("a"), leaf("b")), join(leaf("c"), leaf("d")));
        std::vector<int> hangs;
        for (int c = 0; c < numComponents; c++) {
            // Every tree builds its nodes in one order, so a node number means the same place in
            // each tree: most trees keep the common place, the others move the component, half
            // of those just above an earlier component, where connecting paths grow.
            int at = common[c];
            if (static_cast<int>(gen() % 100) < movePercent) {
                at = static_cast<int>(gen() % nodes.size());
                if (!hangs.empty() && gen() % 3 != 0) at = hangs[gen() % hangs.size()];
            }
            const int part = shape(f.components[c]);
            const int above = nodes[at].parent;
            const int w = join(at, part);
            hangs.push_back(part);
            hangs.push_back(w);
            nodes[w].parent = above;
            if (above < 0) {
                top = w;
            } else if (nodes[above].left == at) {
                nodes[above].left = w;
            } else {
                nodes[above].right = w;
            }
        }
        std::function<std::string(int)> write = [&](int v) -> std::string {
            if (nodes[v].left < 0) return nodes[v].label;
            std::string l = write(nodes[v].left), r = write(nodes[v].right);
            if (gen() % 2 == 0) l.swap(r);
            std::string s = "(";
            s.append(l).append(",").append(r).append(")");
            return s;
        };
        f.text += write(top) + ";\n";
    }
    return f;
}

// The same value and the same draws as the straightforward walk, on forests of 3 to 10 trees:
// the later draws of the generator must stay where they were, since later base cases read them.
TEST(CreateSimpleGraph, AgreesWithEveryPassWalkedAndDrawsAlike) {
    std::mt19937 gen(20261216);
    int ones = 0, zeros = 0, drawingCases = 0, widePasses = 0;
    for (int round = 0; round < 400; round++) {
        const int trees = 3 + round % 8;
        const int components = round % 2 == 0 ? 2 + static_cast<int>(gen() % 10)
                                              : 1 + static_cast<int>(gen() % 4);
        RandomForest forest = randomForest(gen, trees, components, 10 * (round % 6));
        loadTrees(forest.text);
        const std::vector<ForestNode*> entries = isolateComponents(forest.components);
        findClusters();

        const unsigned seed = 1000u + static_cast<unsigned>(round);
        std::srand(seed);
        int draws = 0;
        int widest = 0;
        const int expected = reference::extraValue(&draws, &widest);
        const int after[2] = {std::rand(), std::rand()};
        std::srand(seed);
        dirtyScratch();
        int n = -1;
        int extra = -1;
        clearGraph(createSimpleGraph(&n, &extra), n);
        const int afterNew[2] = {std::rand(), std::rand()};

        SCOPED_TRACE(forest.text);
        EXPECT_EQ(extra, expected);
        EXPECT_EQ(afterNew[0], after[0]) << "the draws differ (" << draws << " expected)";
        EXPECT_EQ(afterNew[1], after[1]);
        EXPECT_EQ(scratchLeft(), "");
        (expected == 1 ? ones : zeros)++;
        if (draws > 0) drawingCases++;
        if (widest > 1) widePasses++;

        isolated = nullptr;
        for (ForestNode* e : entries) freeNode(e);
        unloadTrees();
    }
    // The cases must reach both values and the random orders, or they prove little.
    EXPECT_GT(ones, 50);
    EXPECT_GT(zeros, 50);
    EXPECT_GT(drawingCases, 20);
    EXPECT_GT(widePasses, 5);
}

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
