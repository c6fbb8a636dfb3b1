// The pairwise part of the report (distance lines, summary block) as the built program prints it,
// and the driver's bookkeeping of the same phase checked in this process.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/input_trees.h"
#include "search/search_state.h"
#include "test_support.h"

namespace {

using quibo::test::loadTrees;
using quibo::test::runQuibo;
using quibo::test::runOnTrees;
using quibo::test::unloadTrees;

std::string fixture(const std::string& name) { return std::string(QUIBO_FIXTURES) + "/pairwise_" + name + ".nwk"; }

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The whole output against an expected text in which each "%T" stands for a count of whole
// seconds, the only part of these reports that depends on the clock.
bool matchesReport(const std::string& actual, const std::string& expected) {
    std::size_t a = 0;
    std::size_t e = 0;
    while (e < expected.size()) {
        if (expected.compare(e, 2, "%T") == 0) {
            std::size_t start = a;
            while (a < actual.size() && std::isdigit(static_cast<unsigned char>(actual[a]))) a++;
            if (a == start) return false;
            e += 2;
        } else {
            if (a >= actual.size() || actual[a] != expected[e]) return false;
            a++;
            e++;
        }
    }
    return a == actual.size();
}

const char* const kTwoTreeTail =
    "Time spent on computing the rMAAF bound: %T(s)\n"
    "\n"
    "Total time: %T(s)\n";

struct ReportCase {
    const char* name;
    const char* fixture;
    int status;
    std::string report;   // the whole standard output
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class PairwiseReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(PairwiseReport, WholeOutputAndStatus) {
    const auto& c = GetParam();
    auto r = runQuibo(fixture(c.fixture));
    EXPECT_TRUE(matchesReport(r.out, c.report)) << "got:\n" << r.out << "expected:\n" << c.report;
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PairwiseReport,
    ::testing::Values(
        ReportCase{"TwoTrees", "one_swap", 0,
                   std::string("The distance between tree 0 and tree 1 is 1\n"
                               "#leaves: 4\n"
                               "#trees: 2.  #different trees: 2.\n\n"
                               "A quick upper bound on the reticulation number: 1\n\n"
                               "*** MAAF bound: 1 ***\n") +
                       kTwoTreeTail},
        ReportCase{"ReversedCaterpillars", "reversed_caterpillar", 0,
                   std::string("The distance between tree 0 and tree 1 is 3\n"
                               "#leaves: 6\n"
                               "#trees: 2.  #different trees: 2.\n\n"
                               "A quick upper bound on the reticulation number: 3\n\n"
                               "*** MAAF bound: 3 ***\n") +
                       kTwoTreeTail},
        // Tree 2 repeats tree 0: only the different trees count, and the bound ignores the copy.
        ReportCase{"FirstAndLastSame", "first_and_last_same", 0,
                   std::string("The distance between tree 0 and tree 1 is 2\n"
                               "The distance between tree 0 and tree 2 is 0\n"
                               "The distance between tree 1 and tree 2 is 2\n"
                               "#leaves: 7\n"
                               "#trees: 3.  #different trees: 2.\n\n"
                               "A quick upper bound on the reticulation number: 2\n\n"
                               "*** MAAF bound: 2 ***\n") +
                       kTwoTreeTail},
        // Tree 1 repeats tree 0 and the largest pair is (0,2): the copy leaves the front only
        // if its mark moves along with it, otherwise the run would stop as all identical.
        ReportCase{"FirstTwoSame", "first_two_same", 0,
                   std::string("The distance between tree 0 and tree 1 is 0\n"
                               "The distance between tree 0 and tree 2 is 2\n"
                               "The distance between tree 1 and tree 2 is 2\n"
                               "#leaves: 7\n"
                               "#trees: 3.  #different trees: 2.\n\n"
                               "A quick upper bound on the reticulation number: 2\n\n"
                               "*** MAAF bound: 2 ***\n") +
                       kTwoTreeTail},
        ReportCase{"TwoIdentical", "same_topology", 1,
                   "The distance between tree 0 and tree 1 is 0\n"
                   "The trees are identical.\n"},
        ReportCase{"AllIdentical", "all_same", 1,
                   "The distance between tree 0 and tree 1 is 0\n"
                   "The distance between tree 0 and tree 2 is 0\n"
                   "The distance between tree 1 and tree 2 is 0\n"
                   "The trees are identical.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// With three or more different trees the multi-tree bounds follow the summary block; only the
// part up to it is this phase's.
struct PrefixCase {
    const char* name;
    const char* fixture;
    const char* prefix;
};

void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }

class PairwiseReportPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(PairwiseReportPrefix, DistancesAndSummaryBlock) {
    const auto& c = GetParam();
    auto r = runQuibo(fixture(c.fixture));
    const std::string prefix = c.prefix;
    EXPECT_EQ(r.out.substr(0, prefix.size()), prefix) << r.out;
    EXPECT_EQ(r.out.compare(prefix.size(), 12, "MAAF bound: "), 0) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PairwiseReportPrefix,
    ::testing::Values(PrefixCase{"ThreeDistances", "three_distances",
                                 "The distance between tree 0 and tree 1 is 2\n"
                                 "The distance between tree 0 and tree 2 is 3\n"
                                 "The distance between tree 1 and tree 2 is 4\n"
                                 "#leaves: 7\n"
                                 "#trees: 3.  #different trees: 3.\n\n"
                                 "A quick upper bound on the reticulation number: 5\n\n"},
                      PrefixCase{"SecondCopyOfTheFirst", "second_copy",
                                 "The distance between tree 0 and tree 1 is 2\n"
                                 "The distance between tree 0 and tree 2 is 0\n"
                                 "The distance between tree 0 and tree 3 is 3\n"
                                 "The distance between tree 1 and tree 2 is 2\n"
                                 "The distance between tree 1 and tree 3 is 3\n"
                                 "The distance between tree 2 and tree 3 is 3\n"
                                 "#leaves: 7\n"
                                 "#trees: 4.  #different trees: 3.\n\n"
                                 "A quick upper bound on the reticulation number: 5\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PairwiseReportLabels, DummyCountsAsALeaf) {
    auto r = runOnTrees("((A,B),C);\n((A,C),B);\n");
    EXPECT_NE(r.out.find("\n#leaves: 4\n#trees: 2.  #different trees: 2.\n\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

// The driver's values after the pairwise distances, the bound and the reordering.
struct PhaseCase {
    const char* name;
    const char* fixture;
    std::vector<std::vector<int>> dist;
    std::vector<int> identical;
    int maxD, maxI, maxJ;
    int bound;
    std::vector<int> order;   // tree number at each position
    int differentTrees;
};

void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }

class PairwisePhase : public ::testing::TestWithParam<PhaseCase> {
protected:
    void TearDown() override { unloadTrees(); }
};

TEST_P(PairwisePhase, TableMarksBoundAndPositions) {
    const auto& c = GetParam();
    loadTrees(readFile(fixture(c.fixture)));
    const int k = static_cast<int>(c.dist.size());
    ASSERT_EQ(quibo::numTrees, k);
    std::vector<quibo::ForestNode*> hqqBefore(quibo::hqq, quibo::hqq + k);
    std::vector<quibo::ForestNode**> directBefore(quibo::direct, quibo::direct + k);
    std::vector<int*> lcaBefore(quibo::lca, quibo::lca + k);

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
    EXPECT_EQ(quibo::numTrees, c.differentTrees);
    for (int p = 0; p < k; p++) {
        EXPECT_EQ(quibo::order[p], c.order[p]) << "position " << p;
        // The tree arrays move together with `order`.
        EXPECT_EQ(quibo::hqq[p], hqqBefore[quibo::order[p]]) << "position " << p;
        EXPECT_EQ(quibo::direct[p], directBefore[quibo::order[p]]) << "position " << p;
        EXPECT_EQ(quibo::lca[p], lcaBefore[quibo::order[p]]) << "position " << p;
    }
}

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
    loadTrees(readFile(fixture("all_same")));
    testing::internal::CaptureStdout();
    quibo::pairwiseDistances();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(quibo::maxD, 0);
    EXPECT_EQ(quibo::maxI, 0);
    EXPECT_EQ(quibo::maxJ, 1);
    EXPECT_EQ(quibo::identical[0], 0);
    EXPECT_EQ(quibo::identical[1], 1);
    EXPECT_EQ(quibo::identical[2], 1);
    EXPECT_EQ(quibo::spanningTreeBound(), 0);
    quibo::heap = nullptr;
    unloadTrees();
}

}  // namespace
