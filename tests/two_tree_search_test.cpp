// The two-tree search, called in this process as the driver calls it, and the distances that the
// built program prints for hand-worked pairs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "input/input_trees.h"
#include "search/branching.h"
#include "search/cuts.h"
#include "search/forest_pair.h"
#include "search/search_state.h"
#include "search/two_tree_search.h"
#include "test_support.h"

namespace {

using quibo::ForestNode;
using quibo::ForestPair;
using quibo::test::pairText;
using quibo::test::runQuibo;

int nodesBelow(const ForestNode* v) {
    if (v == nullptr) return 0;
    return 1 + nodesBelow(v->leftChild) + nodesBelow(v->rightChild);
}

// Nodes of every component of a circular component list.
int nodesInList(const ForestNode* head) {
    int count = 0;
    const ForestNode* c = head;
    do {
        count += nodesBelow(c);
        c = c->next;
    } while (c != head);
    return count;
}

// The pair of trees 0 and 1 of a tree text, set up as the driver does before a deepening loop.
class TwoTreeSearch : public quibo::test::PairSearchTest {
protected:
    // Between searches the scratch fields of an input tree are at rest and its added root is
    // again a one-element component list.
    void expectAtRest(int t) {
        for (int i = 0; i < quibo::total; i++) {
            ForestNode* v = quibo::direct[t][i];
            EXPECT_EQ(v->mark, 0) << "tree " << t << " node " << v->id;
            EXPECT_EQ(v->debug, 0) << "tree " << t << " node " << v->id;
            if (v->id == quibo::total) {
                EXPECT_EQ(v->parent, nullptr);
                EXPECT_EQ(v->next, v);
                EXPECT_EQ(v->prev, v);
            } else {
                EXPECT_EQ(v->next, nullptr) << "tree " << t << " node " << v->id;
                EXPECT_EQ(v->prev, nullptr) << "tree " << t << " node " << v->id;
            }
        }
    }
};

TEST_F(TwoTreeSearch, CallAfterSuccessReturnsBeforeReducing) {
    loadPair("((a,b),c);\n((a,b),c);\n");
    quibo::found = 1;
    quibo::distance2(&pair, 4);
    EXPECT_EQ(quibo::found, 1);
    EXPECT_EQ(quibo::isolated, nullptr);
    EXPECT_EQ(nodesInList(pair[0]), 7);
    EXPECT_EQ(nodesInList(pair[1]), 7);
}

// The search reduces and cuts the pair in place and takes every change back, so the driver's
// pair is the same before and after every budget, however far the search went.
TEST_F(TwoTreeSearch, IdenticalTreesSucceedAtBudgetZeroAndLeaveThePairAsGiven) {
    loadPair("(((a,b),c),(d,e));\n((e,d),(c,(b,a)));\n");
    const std::string before = pairText(pair);
    quibo::distance2(&pair, 0);
    EXPECT_EQ(quibo::found, 1);
    EXPECT_EQ(quibo::isolated, nullptr);
    EXPECT_EQ(nodesInList(pair[0]), 2 * 5 + 1);
    EXPECT_EQ(nodesInList(pair[1]), 2 * 5 + 1);
    EXPECT_EQ(pairText(pair), before);
    expectAtRest(0);
    expectAtRest(1);
}

TEST_F(TwoTreeSearch, EveryBudgetLeavesThePairAsGiven) {
    loadPair("((((a,b),c),(d,e)),((f,g),h));\n((((h,b),c),(g,e)),((f,a),d));\n");
    const std::string before = pairText(pair);
    for (int budget = 0; quibo::found == 0 && budget <= 8; budget++) {
        quibo::distance2(&pair, budget);
        EXPECT_EQ(pairText(pair), before) << "budget " << budget;
        for (ForestNode* v : quibo::test::nodesOf(pair[0])) EXPECT_EQ(v->mark, 0) << "budget " << budget;
    }
    EXPECT_EQ(quibo::found, 1);
}

// The leaf of a component list whose label is name (ids move with contractions, labels do not).
ForestNode* leafNamed(ForestNode* head, const std::string& name) {
    auto find = [&](auto&& self, ForestNode* v) -> ForestNode* {
        if (v == nullptr) return nullptr;
        if (quibo::isLeaf(v)) return v->id < quibo::leaves && name == quibo::wordList[v->id - 1] ? v : nullptr;
        ForestNode* l = self(self, v->leftChild);
        return l != nullptr ? l : self(self, v->rightChild);
    };
    ForestNode* c = head;
    do {
        if (ForestNode* v = find(find, c)) return v;
        c = c->next;
    } while (c != head);
    return nullptr;
}

int componentCount(const ForestNode* head) {
    int count = 0;
    const ForestNode* c = head;
    do {
        count++;
        c = c->next;
    } while (c != head);
    return count;
}

// The cherry (a,b) of Tree 1 against ((a,c),b) in Forest 2: the path between the mates has one
// hanging subtree, c, which the third branch cuts off as a component of its own.
TEST_F(TwoTreeSearch, PathBranchCutsTheHangingSubtree) {
    loadPair("((a,b),c);\n((a,c),b);\n");
    ASSERT_NE(quibo::tip, nullptr);
    ForestNode* a = leafNamed(pair[1], "a");
    ForestNode* b = leafNamed(pair[1], "b");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(quibo::cutCherryPath(pair[1]), 1);
    EXPECT_EQ(componentCount(pair[1]), 2);
    EXPECT_EQ(pair[1]->next, leafNamed(pair[1], "c"));
    EXPECT_EQ(leafNamed(pair[1], "a")->parent, leafNamed(pair[1], "b")->parent);
    EXPECT_EQ(quibo::isolated, nullptr);
}

// Once (a,c) is a component of its own, b hangs beside the dummy: cutting b would leave the
// dummy alone, so that branch does not run, and the path branch finds the mates apart.
TEST_F(TwoTreeSearch, BranchesThatCannotRunChangeNothing) {
    loadPair("((a,b),c);\n((a,c),b);\n");
    ASSERT_NE(quibo::tip, nullptr);
    quibo::cutNodeInTree2(pair[1], leafNamed(pair[1], "a")->parent);
    ASSERT_EQ(componentCount(pair[1]), 2);
    const bool bIsLeft = quibo::tip->leftChild->id == leafNamed(pair[1], "b")->id;
    const int before0 = nodesInList(pair[0]);
    const int before1 = nodesInList(pair[1]);

    EXPECT_EQ(quibo::cutCherryLeaf(bIsLeft), -1);
    EXPECT_EQ(quibo::cutCherryPath(pair[1]), -1);
    EXPECT_EQ(nodesInList(pair[0]), before0);
    EXPECT_EQ(nodesInList(pair[1]), before1);
    EXPECT_EQ(quibo::isolated, nullptr);

    // The other leaf, a, can go: it leaves both sides and its Forest-2 copy is isolated.
    EXPECT_EQ(quibo::cutCherryLeaf(!bIsLeft), 1);
    EXPECT_EQ(leafNamed(pair[0], "a"), nullptr);
    EXPECT_EQ(leafNamed(pair[1], "a"), nullptr);
    ASSERT_NE(quibo::isolated, nullptr);
    EXPECT_STREQ(quibo::wordList[quibo::isolated->id - 1], "a");
    quibo::freeIsolatedBackTo(nullptr);
}

struct SearchCase {
    const char* name;
    const char* text;
    int distance;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class TwoTreeDeepening : public TwoTreeSearch, public ::testing::WithParamInterface<SearchCase> {};

// Every budget below the distance fails, the cyclic agreement forests with fewer cuts included;
// the distance itself succeeds, and the isolated list is empty after every call.
TEST_P(TwoTreeDeepening, SucceedsFirstAtTheDistance) {
    loadPair(GetParam().text);
    quibo::distance2(&pair, 0);
    EXPECT_EQ(quibo::found, 0);
    EXPECT_EQ(quibo::isolated, nullptr);
    EXPECT_EQ(deepenFrom(0, GetParam().distance + 2), GetParam().distance);
    expectAtRest(0);
    expectAtRest(1);
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, TwoTreeDeepening,
    ::testing::Values(SearchCase{"ThreeLeavesOneMove", "((a,b),c);\n((a,c),b);\n", 1},
                      SearchCase{"CyclicPair", "(a,(b,(c,(d,(e,f)))));\n((a,b),(((c,d),e),f));\n", 3},
                      SearchCase{"CyclicPairSwapped", "((a,b),(((c,d),e),f));\n(a,(b,(c,(d,(e,f)))));\n", 3},
                      SearchCase{"ReversedCaterpillars", "((((a,b),c),d),e);\n((((e,d),c),b),a);\n", 3},
                      SearchCase{"SixLeavesThreeMoves", "((c,a),((b,(d,f)),e));\n(((((e,b),f),d),a),c);\n", 3},
                      // A leaf hanging right under the root in one tree and deep in the other.
                      SearchCase{"LeafUnderTheRoot", "(a,((b,c),d));\n(((a,b),c),d);\n", 1},
                      SearchCase{"SixLeavesTwoMoves", "(f,((b,a),(e,(d,c))));\n(f,(e,((b,(d,a)),c)));\n", 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct DistanceCase {
    const char* fixture;
    int distance;
};

void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.fixture; }

class TwoTreeDistance : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(TwoTreeDistance, ProgramPrintsTheHybridizationNumber) {
    const auto& c = GetParam();
    auto r = runQuibo(std::string(QUIBO_FIXTURES) + "/pairwise_" + c.fixture + ".nwk");
    std::string line = "The distance between tree 0 and tree 1 is " + std::to_string(c.distance) + "\n";
    EXPECT_EQ(r.out.substr(0, line.size()), line) << r.out;
    EXPECT_EQ(r.status, c.distance == 0 ? 1 : 0) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TwoTreeDistance,
                         ::testing::Values(DistanceCase{"one_swap", 1}, DistanceCase{"same_topology", 0},
                                           DistanceCase{"cyclic_forest", 3},
                                           DistanceCase{"reversed_caterpillar", 3},
                                           DistanceCase{"cyclic_forest_2", 3}),
                         [](const auto& info) { return std::string(info.param.fixture); });

}  // namespace
