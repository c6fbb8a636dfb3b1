#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <ostream>
#include <string>
#include <thread>

#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/input_trees.h"
#include "search/agreement_bound.h"
#include "search/branching.h"
#include "search/forest_pair.h"
#include "search/multi_tree_search.h"
#include "search/search_state.h"
#include "search/trees_ahead.h"
#include "test_support.h"

namespace quibo {
namespace {

using test::RunResult;
using test::fixturePath;
using test::runQuibo;
using test::withoutSeconds;


TEST(MultiTreeReport, TwoDifferentTreesRunNoSearch) {
    RunResult r = runQuibo(fixturePath("multi_two_different.nwk"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Extra bound"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("*** rMAAF bound"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("RH bound"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Final lower bound"), std::string::npos) << r.out;
}

// Up to five trees the extra bound tries every order, so the seed taken from the clock does not
// show in the report. The second run starts in a later second than the first has ended in.
TEST(MultiTreeReport, FiveTreesGiveTheSameReportAtAnotherSecond) {
    RunResult first = runQuibo(fixturePath("multi_five_rh.nwk"));
    std::time_t ended = std::time(nullptr);
    while (std::time(nullptr) <= ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    RunResult second = runQuibo(fixturePath("multi_five_rh.nwk"));
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(first.out.find("Extra bound: 1\n"), std::string::npos) << first.out;
    EXPECT_EQ(withoutSeconds(first.out), withoutSeconds(second.out));
}

// The multi-tree search run in this process as the driver runs it, so that globalLB can be read
// before the driver turns it into the Extra bound.
class MultiTreeSearch : public test::AllTreesSearchTest {
protected:
    void prepare(const std::string& fixture) { loadFirstLevel(test::fileText(fixturePath(fixture)), true); }
    // The deepening loop of the driver; gives the budget that succeeded.
    int deepen() { return deepenFrom(maxD, INT_MAX - 1); }
};

struct SearchCase {
    const char* fixture;
    int maafBound;
    int globalLB;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.fixture; }

class MultiTreeSearchResult : public MultiTreeSearch, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(MultiTreeSearchResult, EndsAtTheLeastExtraValueOfTheLastBudget) {
    prepare(GetParam().fixture);
    EXPECT_EQ(deepen(), GetParam().maafBound);
    EXPECT_EQ(globalLB, GetParam().globalLB);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MultiTreeSearchResult,
    ::testing::Values(SearchCase{"multi_above_maxd.nwk", 2, 0}, SearchCase{"multi_extra_one.nwk", 1, 1},
                      // smallest forests with extra values 0 and 1 both
                      SearchCase{"multi_rh_432.nwk", 4, 0},
                      // only the extra cuts reach acyclic forests: globalLB keeps its start value
                      SearchCase{"multi_cut_only_three.nwk", 3, INT_MAX},
                      SearchCase{"multi_cut_only_four.nwk", 3, INT_MAX}),
    [](const auto& info) { return test::caseName(info.param.fixture); });

// The walk on the first level's own pair says yes exactly from the fewest cuts to an agreement
// forest of the pair on, as the pair's own walk finds them, and its notes of the budgets it
// said no to never turn a later answer: asked upwards, again, and downwards after the yeses.
class LevelPairWalk : public MultiTreeSearch, public ::testing::WithParamInterface<const char*> {};

TEST_P(LevelPairWalk, SaysYesFromTheFewestCutsOn) {
    prepare(GetParam());
    flag = 0;
    b[0] = 1;
    b[1] = 0;
    const int fewest = firstBudget(&pair).cuts;
    flag = 1;
    ASSERT_GT(fewest, 0);
    const int most = fewest + 3;
    std::string answers;
    searchInPlace([&] {
        ASSERT_TRUE(reduceInPlace(&pair, true));
        for (int r = 0; r <= most; r++) answers += levelPairReaches(&pair, r, 2) ? 'y' : 'n';
        for (int r = 0; r <= most; r++) answers += levelPairReaches(&pair, r, 2) ? 'y' : 'n';
        for (int r = most; r >= 0; r--) answers += levelPairReaches(&pair, r, 2) ? 'y' : 'n';
    });
    releasePairsAhead();
    std::string upwards = std::string(fewest, 'n') + std::string(most + 1 - fewest, 'y');
    std::string downwards(upwards.rbegin(), upwards.rend());
    EXPECT_EQ(answers, upwards + upwards + downwards);
    EXPECT_EQ(isolated, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, LevelPairWalk,
                         ::testing::Values("multi_rh_432.nwk", "multi_extra_one.nwk", "multi_cut_only_four.nwk",
                                           "multi_five_rh.nwk"),
                         [](const auto& info) { return test::caseName(info.param); });

TEST_F(MultiTreeSearch, TooSmallBudgetFindsNothing) {
    prepare("multi_above_maxd.nwk");
    search(1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(globalLB, INT_MAX);
}

// The search never reads found: a call made after success still explores its whole budget.
TEST_F(MultiTreeSearch, RunsInFullWhenFoundIsAlreadySet) {
    prepare("multi_extra_one.nwk");
    found = 1;
    search(0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(globalLB, INT_MAX);
    search(1);
    EXPECT_EQ(globalLB, 1);
}

// Where found is already set, the extra cuts are still tried, for the dead-end table, and found
// is given back: a budget whose base cases are all cyclic, the extra cuts failing too, leaves it
// set, and one where only the extra cuts succeed leaves globalLB as it was.
TEST_F(MultiTreeSearch, FoundSurvivesTheExtraCutsTriedForTheTable) {
    prepare("multi_cut_only_three.nwk");
    search(2);
    EXPECT_EQ(found, 0);
    found = 1;
    search(2);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(globalLB, INT_MAX);
    search(3);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(globalLB, INT_MAX);
}

// What a budget finds does not depend on found being set before it: the forests below which
// every base case failed the cycle test are noted alike, and the least extra value comes out the
// same, on sets where acyclic forests of both extra values, or of the extra cuts alone, lie.
class SameWithFoundSet : public MultiTreeSearch, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SameWithFoundSet, LeastExtraValueOfTheBudget) {
    prepare(GetParam().fixture);
    found = 1;
    search(GetParam().maafBound);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(globalLB, GetParam().globalLB);
}

INSTANTIATE_TEST_SUITE_P(Files, SameWithFoundSet,
                         ::testing::Values(SearchCase{"multi_extra_one.nwk", 1, 1}, SearchCase{"multi_rh_432.nwk", 4, 0},
                                           SearchCase{"multi_cut_only_four.nwk", 3, INT_MAX}),
                         [](const auto& info) { return test::caseName(info.param.fixture); });

// An acyclic forest of extra value 0 leaves nothing for the rest of the budget to lower.
TEST_F(MultiTreeSearch, ExtraValueZeroEndsTheSearch) {
    prepare("multi_above_maxd.nwk");
    found = 1;
    globalLB = 0;
    ForestNode marker{};
    tip = &marker;
    search(3);
    EXPECT_EQ(tip, &marker);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(globalLB, 0);
    // An extra value of 1 does not settle it.
    globalLB = 1;
    search(2);
    EXPECT_NE(tip, &marker);
    EXPECT_EQ(globalLB, 0);
}

}  // namespace
}  // namespace quibo
