#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>

#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/input_trees.h"
#include "search/forest_pair.h"
#include "search/multi_tree_search.h"
#include "search/search_state.h"
#include "test_support.h"

namespace quibo {
namespace {

using test::RunResult;
using test::fixturePath;
using test::runQuibo;
using test::runQuick;
using test::withoutSeconds;


std::string readFixture(const std::string& name) {
    std::ifstream in(fixturePath(name));
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}


struct ReportCase {
    const char* fixture;
    const char* report;
    bool quick;   // time lines compared as 0(s); otherwise not compared
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.fixture; }

class MultiTreeReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(MultiTreeReport, MatchesLineForLine) {
    const ReportCase& c = GetParam();
    if (c.quick) {
        RunResult r = runQuick(fixturePath(c.fixture));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.report);
    } else {
        RunResult r = runQuibo(fixturePath(c.fixture));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(withoutSeconds(r.out), withoutSeconds(c.report));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MultiTreeReport,
    ::testing::Values(
        // Three trees whose common forest needs a cut more than any pair does.
        ReportCase{"multi_above_maxd.nwk",
                   "The distance between tree 0 and tree 1 is 1\n"
                   "The distance between tree 0 and tree 2 is 1\n"
                   "The distance between tree 1 and tree 2 is 1\n"
                   "#leaves: 5\n"
                   "#trees: 3.  #different trees: 3.\n\n"
                   "A quick upper bound on the reticulation number: 2\n\n"
                   "MAAF bound: 2\n"
                   "Extra bound: 0\n"
                   "*** rMAAF bound: 2 ***\n"
                   "Time spent on computing the rMAAF bound: 0(s)\n\n"
                   "*** RH bound: 2 ***\n\n"
                   "*** Final lower bound: 2 ***\n\n"
                   "Total time: 0(s)\n",
                   true},
        // Every smallest forest has a component on three different edges.
        ReportCase{"multi_extra_one.nwk",
                   "The distance between tree 0 and tree 1 is 1\n"
                   "The distance between tree 0 and tree 2 is 1\n"
                   "The distance between tree 1 and tree 2 is 1\n"
                   "#leaves: 5\n"
                   "#trees: 3.  #different trees: 3.\n\n"
                   "A quick upper bound on the reticulation number: 2\n\n"
                   "MAAF bound: 1\n"
                   "Extra bound: 1\n"
                   "*** rMAAF bound: 2 ***\n"
                   "Time spent on computing the rMAAF bound: 0(s)\n\n"
                   "*** RH bound: 2 ***\n\n"
                   "*** Final lower bound: 2 ***\n\n"
                   "Total time: 0(s)\n",
                   true},
        ReportCase{"multi_two_different.nwk",
                   "The distance between tree 0 and tree 1 is 1\n"
                   "The distance between tree 0 and tree 2 is 0\n"
                   "The distance between tree 1 and tree 2 is 1\n"
                   "#leaves: 6\n"
                   "#trees: 3.  #different trees: 2.\n\n"
                   "A quick upper bound on the reticulation number: 1\n\n"
                   "*** MAAF bound: 1 ***\n"
                   "Time spent on computing the rMAAF bound: 0(s)\n\n"
                   "Total time: 0(s)\n",
                   true},
        // Every acyclic forest of the last budget comes from splitting a cyclic one.
        ReportCase{"multi_cut_only_three.nwk",
                   "The distance between tree 0 and tree 1 is 2\n"
                   "The distance between tree 0 and tree 2 is 2\n"
                   "The distance between tree 1 and tree 2 is 2\n"
                   "#leaves: 8\n"
                   "#trees: 3.  #different trees: 3.\n\n"
                   "A quick upper bound on the reticulation number: 4\n\n"
                   "MAAF bound: 3\n"
                   "Extra bound: 0\n"
                   "*** rMAAF bound: 3 ***\n"
                   "Time spent on computing the rMAAF bound: 0(s)\n\n"
                   "*** RH bound: 3 ***\n\n"
                   "*** Final lower bound: 3 ***\n\n"
                   "Total time: 0(s)\n",
                   true},
        // The same with four trees: the RH bound starts from the rMAAF bound of 3.
        ReportCase{"multi_cut_only_four.nwk",
                   "The distance between tree 0 and tree 1 is 2\n"
                   "The distance between tree 0 and tree 2 is 2\n"
                   "The distance between tree 0 and tree 3 is 1\n"
                   "The distance between tree 1 and tree 2 is 2\n"
                   "The distance between tree 1 and tree 3 is 2\n"
                   "The distance between tree 2 and tree 3 is 2\n"
                   "#leaves: 8\n"
                   "#trees: 4.  #different trees: 4.\n\n"
                   "A quick upper bound on the reticulation number: 5\n\n"
                   "MAAF bound: 3\n"
                   "Extra bound: 0\n"
                   "*** rMAAF bound: 3 ***\n"
                   "Time spent on computing the rMAAF bound: 0(s)\n\n"
                   "\n*** Final lower bound: 3 ***\n\n"
                   "Total time: 0(s)\n",
                   true},
        ReportCase{"multi_six.nwk",
                   "The distance between tree 0 and tree 1 is 2\n"
                   "The distance between tree 0 and tree 2 is 1\n"
                   "The distance between tree 0 and tree 3 is 2\n"
                   "The distance between tree 0 and tree 4 is 1\n"
                   "The distance between tree 0 and tree 5 is 1\n"
                   "The distance between tree 1 and tree 2 is 2\n"
                   "The distance between tree 1 and tree 3 is 3\n"
                   "The distance between tree 1 and tree 4 is 2\n"
                   "The distance between tree 1 and tree 5 is 2\n"
                   "The distance between tree 2 and tree 3 is 3\n"
                   "The distance between tree 2 and tree 4 is 2\n"
                   "The distance between tree 2 and tree 5 is 1\n"
                   "The distance between tree 3 and tree 4 is 2\n"
                   "The distance between tree 3 and tree 5 is 2\n"
                   "The distance between tree 4 and tree 5 is 2\n"
                   "#leaves: 7\n"
                   "#trees: 6.  #different trees: 6.\n\n"
                   "A quick upper bound on the reticulation number: 7\n\n"
                   "MAAF bound: 3\n"
                   "Extra bound: 1\n"
                   "*** rMAAF bound: 4 ***\n"
                   "Time spent on computing the rMAAF bound: 0(s)\n\n"
                   "\n*** Final lower bound: 4 ***\n\n"
                   "Total time: 0(s)\n",
                   true}),
    [](const ::testing::TestParamInfo<ReportCase>& info) {
        return test::caseName(info.param.fixture);
    });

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
class MultiTreeSearch : public ::testing::Test {
protected:
    ForestPair pair{nullptr, nullptr};

    void prepare(const std::string& fixture) {
        test::loadTrees(readFixture(fixture));
        testing::internal::CaptureStdout();
        pairwiseDistances();
        spanningTreeBound();
        reorderTrees();
        testing::internal::GetCapturedStdout();
        for (int i = 0; i < leaves; i++) {
            direct[0][i]->mate = direct[1][i];
            direct[1][i]->mate = direct[0][i];
        }
        pair = copyForestPair(hqq[1], hqq[0]);
        flag = 1;
        isolated = nullptr;
        found = 0;
        globalLB = INT_MAX;
    }

    void call(int budget) {
        gBound = budget;
        distance(&pair, budget, 2);
        EXPECT_EQ(isolated, nullptr) << "budget " << budget;
    }

    // The deepening loop of the driver; gives the budget that succeeded.
    int deepen() {
        int budget = maxD;
        for (;; budget++) {
            call(budget);
            if (found != 0) return budget;
        }
    }

    void TearDown() override {
        cleanUp(&pair);
        test::unloadTrees();
    }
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

TEST_F(MultiTreeSearch, NegativeBudgetReturnsAtOnce) {
    prepare("multi_extra_one.nwk");
    call(-1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(globalLB, INT_MAX);
    EXPECT_EQ(deepen(), 1);
    EXPECT_EQ(globalLB, 1);
}

TEST_F(MultiTreeSearch, TooSmallBudgetFindsNothing) {
    prepare("multi_above_maxd.nwk");
    call(1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(globalLB, INT_MAX);
}

// The search never reads found: a call made after success still explores its whole budget.
TEST_F(MultiTreeSearch, RunsInFullWhenFoundIsAlreadySet) {
    prepare("multi_extra_one.nwk");
    found = 1;
    call(0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(globalLB, INT_MAX);
    call(1);
    EXPECT_EQ(globalLB, 1);
}

// With no budget left a level that would branch makes no copy, which shows in `tip`, set by
// every branch copy.
TEST_F(MultiTreeSearch, BudgetZeroMakesNoBranchCopy) {
    prepare("multi_above_maxd.nwk");
    ForestNode marker{};
    tip = &marker;
    call(0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(tip, &marker);
    EXPECT_EQ(deepen(), 2);
}

// An acyclic forest of extra value 0 leaves nothing for the rest of the budget to lower.
TEST_F(MultiTreeSearch, ExtraValueZeroEndsTheSearch) {
    prepare("multi_above_maxd.nwk");
    found = 1;
    globalLB = 0;
    ForestNode marker{};
    tip = &marker;
    call(3);
    EXPECT_EQ(tip, &marker);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(globalLB, 0);
    // An extra value of 1 does not settle it.
    globalLB = 1;
    call(2);
    EXPECT_NE(tip, &marker);
    EXPECT_EQ(globalLB, 0);
}

}  // namespace
}  // namespace quibo
