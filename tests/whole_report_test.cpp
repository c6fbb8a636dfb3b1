// Whole reports of the built program: each case a fixture of tests/fixtures, its time bound, and
// its expected standard output in tests/reports/<case>.txt, with the exit status.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "test_support.h"

namespace quibo::test {
namespace {

struct ReportCase {
    const char* name;        // also the expected report's file name, without ".txt"
    const char* fixture;
    const char* timeBound;   // "" for none
    int status;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class WholeReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(WholeReport, MatchesTheExpectedReport) {
    const ReportCase& c = GetParam();
    const std::string expected = expectedReport(std::string(c.name) + ".txt");
    ASSERT_FALSE(expected.empty()) << c.name;
    std::string arguments = fixturePath(c.fixture);
    if (*c.timeBound != '\0') arguments += std::string(" ") + c.timeBound;
    const RunResult r = runForReport(arguments, expected);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, WholeReport,
    ::testing::Values(
        // The pairwise phase: distance lines and the summary block.
        ReportCase{"TwoTrees", "pairwise_one_swap.nwk", "", 0},
        ReportCase{"ReversedCaterpillars", "pairwise_reversed_caterpillar.nwk", "", 0},
        // Tree 2 repeats tree 0: only the different trees count, and the bound ignores the copy.
        ReportCase{"FirstAndLastSame", "pairwise_first_and_last_same.nwk", "", 0},
        // Tree 1 repeats tree 0 and the largest pair is (0,2): the copy leaves the front only
        // if its mark moves along with it, otherwise the run would stop as all identical.
        ReportCase{"FirstTwoSame", "pairwise_first_two_same.nwk", "", 0},
        ReportCase{"TwoIdentical", "pairwise_same_topology.nwk", "", 1},
        ReportCase{"AllIdentical", "pairwise_all_same.nwk", "", 1},
        ReportCase{"ThreeDistances", "pairwise_three_distances.nwk", "", 0},
        ReportCase{"SecondCopyOfTheFirst", "pairwise_second_copy.nwk", "", 0},
        // The search over all trees.
        // Three trees whose common forest needs a cut more than any pair does.
        ReportCase{"AboveMaxD", "multi_above_maxd.nwk", "", 0},
        // Every smallest forest has a component on three different edges.
        ReportCase{"ExtraOne", "multi_extra_one.nwk", "", 0},
        ReportCase{"TwoDifferent", "multi_two_different.nwk", "", 0},
        // Every acyclic forest of the last budget comes from splitting a cyclic one.
        ReportCase{"CutOnlyThree", "multi_cut_only_three.nwk", "", 0},
        // The same with four trees: the RH bound starts from the rMAAF bound of 3.
        ReportCase{"CutOnlyFour", "multi_cut_only_four.nwk", "", 0},
        ReportCase{"SixTrees", "multi_six.nwk", "", 0},
        // Five trees whose bound together ends more than half the branches of the search: the
        // bounds stay those of the search that walks them all.
        ReportCase{"TreesTogether", "multi_trees_together.nwk", "0", 0},
        // The RH bound. Three trees: half the sum of 4, 3 and 2 rounded up, above the rMAAF
        // bound of 4.
        ReportCase{"ThreeTrees432", "multi_rh_432.nwk", "", 0},
        ReportCase{"ThreeTrees432WithTimeBound", "multi_rh_432.nwk", "30", 0},
        ReportCase{"ThreeTrees422", "multi_rh_422.nwk", "", 0},
        ReportCase{"ThreeTrees422WithTimeBound", "multi_rh_422.nwk", "1", 0},
        ReportCase{"ThreeTreesTimeBoundZero", "multi_rh_432.nwk", "0", 0},
        ReportCase{"ThreeTreesTimeBoundText", "multi_rh_432.nwk", "abc", 0},
        // Four trees: R = 2 has no program solution, R = 3 has.
        ReportCase{"FourTrees", "multi_four_rh.nwk", "", 0},
        ReportCase{"FourTreesWithTimeBound", "multi_four_rh.nwk", "30", 0},
        ReportCase{"FourTreesTimeBoundZero", "multi_four_rh.nwk", "0", 0},
        ReportCase{"FourTreesTimeBoundText", "multi_four_rh.nwk", "abc", 0},
        // Five vectors with pairwise differences of 3 need six bits: two candidates fail. These
        // runs may take a second or more, so their reports read N(s).
        ReportCase{"FiveTrees", "multi_five_rh.nwk", "", 0},
        ReportCase{"FiveTreesWithTimeBound", "multi_five_rh.nwk", "30", 0},
        // The largest bound whose milliseconds fit the solver's limit, and bounds beyond it.
        ReportCase{"FiveTreesLargestTimeBound", "multi_five_rh.nwk", "2147483", 0},
        ReportCase{"FiveTreesTimeBoundBeyondTheLimit", "multi_five_rh.nwk", "2147484", 0},
        ReportCase{"FiveTreesTimeBoundBeyondInt", "multi_five_rh.nwk", "99999999999", 0},
        // Distances 1, 1 and 3: the spanning tree weighs 2, every lower bound is 3.
        ReportCase{"AboveTheQuickBound", "multi_above_quick_bound.nwk", "", 0},
        ReportCase{"AboveTheQuickBoundTimeBoundZero", "multi_above_quick_bound.nwk", "0", 0}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quibo::test
