// The pairwise part of the report (distance lines, summary block) as the built program prints it,
// beside the whole reports of whole_report_test.cpp, and the driver's bookkeeping of the same
// phase checked in this process.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/input_trees.h"
#include "search/search_state.h"
#include "test_support.h"

namespace {

using quibo::test::fileText;
using quibo::test::loadTrees;
using quibo::test::runOnTrees;
using quibo::test::unloadTrees;

// Path of a pairwise fixture: for example, "tied_largest" gives the QUIBO_FIXTURES folder followed
// by /pairwise_tied_largest.nwk.
std::string fixture(const std::string& name) { return std::string(QUIBO_FIXTURES) + "/pairwise_" + name + ".nwk"; }

TEST(PairwiseReportLabels, DummyCountsAsALeaf) {
    // Three labels A, B and C are reported as four leaves, so the printed count includes the dummy
    // leaf.
    auto r = runOnTrees("((A,B),C);\n((A,C),B);\n");
    EXPECT_NE(r.out.find("\n#leaves: 4\n#trees: 2.  #different trees: 2.\n\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

// The driver's values after the pairwise distances, the bound and the reordering.
struct PhaseCase {
    const char* name;
    const char* fixture;
    // The full symmetric table with zeros on the diagonal; identical[f] is 1 where tree f is at
    // distance 0 from an earlier tree, as tree 2 is from tree 0 in SecondCopyOfTheFirst.
    std::vector<std::vector<int>> dist;
    std::vector<int> identical;
    // maxD is the largest distance, and maxI < maxJ is the first pair that reaches it.
    int maxD, maxI, maxJ;
    int bound;
    std::vector<int> order;   // tree number at each position
    // How many trees numTrees still counts after reorderTrees: four input trees with one repeat
    // leave 3.
    int differentTrees;
};

// Makes gtest print only the case name when a case fails, rather than the whole struct.
void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }

class PairwisePhase : public ::testing::TestWithParam<PhaseCase> {
protected:
    // Unloading here runs even when an ASSERT ends the test early, so the next case starts with no
    // trees loaded.
    void TearDown() override { unloadTrees(); }
};

TEST_P(PairwisePhase, TableMarksBoundAndPositions) {
    const auto& c = GetParam();
    loadTrees(fileText(fixture(c.fixture)));
    const int k = static_cast<int>(c.dist.size());
    ASSERT_EQ(quibo::numTrees, k);
    // The per-tree arrays are snapshotted so that, after reordering, position p can be checked
    // against what tree order[p] held before.
    std::vector<quibo::ForestNode*> hqqBefore(quibo::hqq, quibo::hqq + k);
    std::vector<quibo::ForestNode**> directBefore(quibo::direct, quibo::direct + k);
    std::vector<int*> lcaBefore(quibo::lca, quibo::lca + k);

    // Only the distance lines may be printed, one per pair f < m, in the order 0-1, 0-2, 1-2 for
    // three trees.
    testing::internal::CaptureStdout();
    quibo::pairwiseDistances();
    std::string printed = testing::internal::GetCapturedStdout();

    std::string lines;
    for (int f = 0; f < k; f++) {
        for (int m = f + 1; m < k; m++) {
            lines += "The distance between tree " + std::to_string(f) + " and tree " + std::to_string(m) + " is " +
                     std::to_string(c.dist[f][m]) + "\n";
        }
    }
    EXPECT_EQ(printed, lines);
    EXPECT_EQ(quibo::isolated, nullptr);
    EXPECT_EQ(quibo::flag, 0);
    EXPECT_EQ(quibo::numInputTrees, k);
    for (int f = 0; f < k; f++) {
        for (int m = 0; m < k; m++) EXPECT_EQ(quibo::dist[f][m], c.dist[f][m]) << f << "," << m;
        EXPECT_EQ(quibo::identical[f], c.identical[f]) << "tree " << f;
    }
    EXPECT_EQ(quibo::maxD, c.maxD);
    EXPECT_EQ(quibo::maxI, c.maxI);
    EXPECT_EQ(quibo::maxJ, c.maxJ);

    EXPECT_EQ(quibo::spanningTreeBound(), c.bound);
    quibo::heap = nullptr;
    quibo::reorderTrees();
    // Repeated trees are dropped from the count, while order still lists all k positions.
    EXPECT_EQ(quibo::numTrees, c.differentTrees);
    for (int p = 0; p < k; p++) {
        EXPECT_EQ(quibo::order[p], c.order[p]) << "position " << p;
        // The tree arrays move together with `order`.
        EXPECT_EQ(quibo::hqq[p], hqqBefore[quibo::order[p]]) << "position " << p;
        EXPECT_EQ(quibo::direct[p], directBefore[quibo::order[p]]) << "position " << p;
        EXPECT_EQ(quibo::lca[p], lcaBefore[quibo::order[p]]) << "position " << p;
    }
}

// In ThreeDistances, the largest distance, 4, is between trees 1 and 2; those two lead the order,
// and tree 0 follows. In FirstTwoSame, the repeated tree 1 goes last.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, PairwisePhase,
    ::testing::Values(
        PhaseCase{"ThreeDistances", "three_distances", {{0, 2, 3}, {2, 0, 4}, {3, 4, 0}}, {0, 0, 0}, 4, 1, 2, 5,
                  {1, 2, 0}, 3},
        PhaseCase{"SecondCopyOfTheFirst",
                  "second_copy",
                  {{0, 2, 0, 3}, {2, 0, 2, 3}, {0, 2, 0, 3}, {3, 3, 3, 0}},
                  {0, 0, 1, 0},
                  3,
                  0,
                  3,
                  5,
                  {0, 3, 1, 2},
                  3},
        // Distances 3, 2, 3: the first pair of largest distance, (0,1), wins the tie.
        PhaseCase{"TiedLargest", "tied_largest", {{0, 3, 2}, {3, 0, 3}, {2, 3, 0}}, {0, 0, 0}, 3, 0, 1, 5,
                  {0, 1, 2}, 3},
        PhaseCase{"FirstAndLastSame", "first_and_last_same", {{0, 2, 0}, {2, 0, 2}, {0, 2, 0}}, {0, 0, 1}, 2, 0, 1, 2,
                  {0, 1, 2}, 2},
        PhaseCase{"FirstTwoSame", "first_two_same", {{0, 0, 2}, {0, 0, 2}, {2, 2, 0}}, {0, 1, 0}, 2, 0, 2, 2,
                  {0, 2, 1}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PairwisePhaseIdentical, EveryTreeTheSameKeepsTheFirstPair) {
    loadTrees(fileText(fixture("all_same")));
    testing::internal::CaptureStdout();
    quibo::pairwiseDistances();
    // The distance lines are captured only to keep them out of the test output.
    testing::internal::GetCapturedStdout();
    // With every distance 0, the first pair (0,1) stays as the maximum, later trees are marked
    // identical, and the bound is 0.
    EXPECT_EQ(quibo::maxD, 0);
    EXPECT_EQ(quibo::maxI, 0);
    EXPECT_EQ(quibo::maxJ, 1);
    EXPECT_EQ(quibo::identical[0], 0);
    EXPECT_EQ(quibo::identical[1], 1);
    EXPECT_EQ(quibo::identical[2], 1);
    EXPECT_EQ(quibo::spanningTreeBound(), 0);
    quibo::heap = nullptr;
    // This test has no fixture, so it unloads the trees itself.
    unloadTrees();
}

}  // namespace
