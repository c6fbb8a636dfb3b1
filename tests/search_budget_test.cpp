// What both searches do alike at the edges of the budget, each called in this process on its first
// level's pair as the driver calls it.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "driver/run_state.h"
#include "input/forest_node.h"
#include "search/search_state.h"
#include "test_support.h"

namespace quibo::test {
namespace {

int nodesBelow(const ForestNode* v) {
    if (v == nullptr) return 0;
    return 1 + nodesBelow(v->leftChild) + nodesBelow(v->rightChild);
}

// Nodes of every component of a circular component list.
int nodesInList(ForestNode* head) {
    int count = 0;
    for (ForestNode* c : listAlongNext(head)) count += nodesBelow(c);
    return count;
}

struct BudgetCase {
    const char* name;
    bool allTrees;        // the search over all trees; otherwise the two-tree search
    const char* trees;    // a tree text, or a file of tests/fixtures
    int budget;           // below 1: the search may not branch
    int distance;         // the budget at which the driver's loop succeeds
    int globalLB;         // the search over all trees: globalLB after that budget
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class SearchBudget : public SearchTest, public ::testing::WithParamInterface<BudgetCase> {
protected:
    void SetUp() override {
        const BudgetCase& c = GetParam();
        const std::string trees = c.trees;
        const bool isFile = trees.size() > 4 && trees.compare(trees.size() - 4, 4, ".nwk") == 0;
        const std::string text = isFile ? fileText(fixturePath(trees)) : trees;
        if (c.allTrees) {
            loadFirstLevel(text, true);
        } else {
            loadPair(text);
        }
    }
};

// A negative budget returns before the pair is reduced; with budget zero only a base case can
// succeed, and a level that would branch does not, which shows in `tip`, set by every branch on
// a cherry. Either way the search finds nothing, leaves the pair as it was given, and the
// driver's loop goes on to succeed at the distance: the two-tree one from budget 0 up, the one
// over all trees from the largest distance.
TEST_P(SearchBudget, FindsNothingBranchesNowhereAndTheLoopGoesOn) {
    const BudgetCase& c = GetParam();
    const std::string before = pairText(pair);
    const int nodes0 = nodesInList(pair[0]);
    const int nodes1 = nodesInList(pair[1]);
    ForestNode marker{};
    tip = &marker;
    search(c.budget);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(tip, &marker);
    if (c.allTrees) {
        EXPECT_EQ(globalLB, INT_MAX);
    }
    EXPECT_EQ(pairText(pair), before);
    EXPECT_EQ(nodesInList(pair[0]), nodes0);
    EXPECT_EQ(nodesInList(pair[1]), nodes1);
    EXPECT_EQ(deepenFrom(c.allTrees ? maxD : 0, c.distance + 2), c.distance);
    if (c.allTrees) {
        EXPECT_EQ(globalLB, c.globalLB);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothSearches, SearchBudget,
    ::testing::Values(BudgetCase{"PairNegativeBudget", false, "((a,b),c);\n((a,b),c);\n", -1, 0, 0},
                      BudgetCase{"PairBudgetZero", false, "((a,b),c);\n((a,c),b);\n", 0, 1, 0},
                      BudgetCase{"AllTreesNegativeBudget", true, "multi_extra_one.nwk", -1, 1, 1},
                      BudgetCase{"AllTreesBudgetZero", true, "multi_above_maxd.nwk", 0, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quibo::test
