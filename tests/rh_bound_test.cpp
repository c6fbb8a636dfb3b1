#include <gtest/gtest.h>
#include <glpk.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "driver/phases.h"
#include "driver/rh_bound.h"
#include "driver/run_state.h"
#include "search/search_state.h"
#include "rh_tables.h"
#include "test_support.h"

namespace quibo {
namespace {

using test::RunResult;
using test::fixturePath;
using test::runQuibo;
using test::allEqual;
using test::drawnTable;
using test::freeDistances;
using test::identity;
using test::setDistances;
using test::Table;
using test::withoutSeconds;

// The note after the final lower bound where that bound exceeds the quick upper bound.
const std::string kBelowTheFinal =
    "The quick upper bound is below the final lower bound: the spanning tree of the distances does not bound "
    "these trees from above.\n\n";

TEST(RhReport, SwitchedOffRunEndsWithTheTotalTime) {
    for (const char* bound : {"0", "abc", "-5"}) {
        RunResult r = runQuibo(fixturePath("multi_four_rh.nwk") + " " + bound);
        EXPECT_EQ(r.status, 0) << bound;
        EXPECT_EQ(r.out.find("RH bound"), std::string::npos) << bound << "\n" << r.out;
        EXPECT_EQ(r.out.find("Final lower bound"), std::string::npos) << bound << "\n" << r.out;
        std::size_t last = r.out.rfind("Total time: ");
        ASSERT_NE(last, std::string::npos) << bound;
        EXPECT_EQ(r.out.find('\n', last), r.out.size() - 1) << bound;
    }
}

// The RH step as the multi-tree bounds leave it with the given rMAAF bound, under a quick upper
// bound that no lower bound here reaches.
void runRhStep(int rMaafBound, int upperBound = 1000) {
    gBound = rMaafBound + 1;
    globalLB = 0;
    lb = rMaafBound;
    quickUpperBound = upperBound;
    noRH = 0;
    startTime = std::time(nullptr);
    rhBoundAndClose();
}

std::string rhStep(int rMaafBound, int upperBound = 1000) {
    testing::internal::CaptureStdout();
    runRhStep(rMaafBound, upperBound);
    return withoutSeconds(testing::internal::GetCapturedStdout());
}

struct FormulaCase {
    int d01, d02, d12;
    int rMaafBound;
    const char* lines;
};

// "D432R4": the three distances, then the rMAAF bound.
std::string formulaName(const FormulaCase& c) {
    std::string name = "D";
    for (int v : {c.d01, c.d02, c.d12}) name += std::to_string(v);
    name += "R";
    name += std::to_string(c.rMaafBound);
    return name;
}

void PrintTo(const FormulaCase& c, std::ostream* os) { *os << formulaName(c); }

class RhStep : public ::testing::Test {
protected:
    void TearDown() override {
        freeDistances();
        timeBound = 0;
        noRH = 0;
        rhSearchBudget = kBudget;
    }
    const long long kBudget = rhSearchBudget;
};

class RhFormula : public RhStep, public ::testing::WithParamInterface<FormulaCase> {};

// Positions 0, 1, 2 hold trees 2, 0, 1, so a formula that reads the table by position fails.
TEST_P(RhFormula, HalfTheSumRoundedUpOrTheLargestDistance) {
    const FormulaCase& c = GetParam();
    Table byTree(3, std::vector<int>(3, 0));
    byTree[2][0] = byTree[0][2] = c.d01;
    byTree[2][1] = byTree[1][2] = c.d02;
    byTree[0][1] = byTree[1][0] = c.d12;
    setDistances(byTree, {2, 0, 1});
    EXPECT_EQ(rhStep(c.rMaafBound), std::string(c.lines) + "Total time: N(s)\n");
}

INSTANTIATE_TEST_SUITE_P(
    Distances, RhFormula,
    ::testing::Values(FormulaCase{4, 3, 2, 4, "*** RH bound: 5 ***\n\n*** Final lower bound: 5 ***\n\n"},
                      FormulaCase{4, 2, 2, 4, "*** RH bound: 4 ***\n\n*** Final lower bound: 4 ***\n\n"},
                      FormulaCase{5, 1, 1, 5, "*** RH bound: 5 ***\n\n*** Final lower bound: 5 ***\n\n"},
                      FormulaCase{2, 2, 1, 2, "*** RH bound: 3 ***\n\n*** Final lower bound: 3 ***\n\n"},
                      // the rMAAF bound above the RH bound stays the final lower bound
                      FormulaCase{2, 2, 2, 4, "*** RH bound: 3 ***\n\n*** Final lower bound: 4 ***\n\n"}),
    [](const auto& info) { return formulaName(info.param); });

TEST_F(RhStep, ThreeTreesIgnoreTheTimeBound) {
    setDistances(allEqual(3, 3), identity(3));
    timeBound = 1;
    EXPECT_EQ(rhStep(3), "*** RH bound: 5 ***\n\n*** Final lower bound: 5 ***\n\nTotal time: N(s)\n");
}

// The note stands only where a lower bound exceeds the quick upper bound, not where it meets it.
TEST_F(RhStep, SaysWhenTheQuickBoundIsBelowTheFinalBound) {
    setDistances(allEqual(3, 3), identity(3));
    EXPECT_EQ(rhStep(3, 5), "*** RH bound: 5 ***\n\n*** Final lower bound: 5 ***\n\nTotal time: N(s)\n");
    setDistances(allEqual(3, 3), identity(3));
    EXPECT_EQ(rhStep(3, 4), "*** RH bound: 5 ***\n\n*** Final lower bound: 5 ***\n\n" + kBelowTheFinal +
                                "Total time: N(s)\n");
}

TEST_F(RhStep, SwitchedOffPrintsOnlyTheTotalTime) {
    setDistances(allEqual(3, 3), identity(3));
    gBound = 4;
    globalLB = 0;
    lb = 3;
    quickUpperBound = 3;
    noRH = 1;
    startTime = std::time(nullptr);
    testing::internal::CaptureStdout();
    rhBoundAndClose();
    std::string out = withoutSeconds(testing::internal::GetCapturedStdout());
    EXPECT_EQ(out, "Total time: N(s)\n");
}

TEST_F(RhStep, FourTreesCountUpFromTheRMaafBound) {
    setDistances(allEqual(4, 2), identity(4));
    EXPECT_EQ(rhStep(2), "*** RH bound so far: 3 ***\n\n*** Final lower bound: 3 ***\n\nTotal time: N(s)\n");
}

TEST_F(RhStep, FirstCandidateFeasiblePrintsNoRhLine) {
    setDistances(allEqual(4, 2), identity(4));
    EXPECT_EQ(rhStep(3), "\n*** Final lower bound: 3 ***\n\nTotal time: N(s)\n");
}

// Eight vectors at pairwise distance 5 need ten bits; proving that nine are not enough takes the
// solver far longer than a second. The search shows it at once, so only a search without a
// budget leaves the candidate to the solver.
TEST_F(RhStep, TimeOutKeepsTheCandidate) {
    setDistances(allEqual(8, 5), identity(8));
    timeBound = 1;
    rhSearchBudget = 0;
    EXPECT_EQ(rhStep(9),
              "1 seconds ran out for computing the RH bound\n\n*** Final lower bound: 9 ***\n\nTotal time: N(s)\n");
}

TEST_F(RhStep, ACandidateTheSearchDecidesNeverTimesOut) {
    setDistances(allEqual(8, 5), identity(8));
    timeBound = 1;
    EXPECT_EQ(rhStep(9), "*** RH bound so far: 10 ***\n\n*** Final lower bound: 10 ***\n\nTotal time: N(s)\n");
}

struct FallbackCase {
    const char* name;
    Table byTree;
    int rMaafBound;
    const char* lines;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class RhFallback : public RhStep, public ::testing::WithParamInterface<FallbackCase> {};

// With a budget of 0 every candidate goes to the integer program, and the report is the same.
TEST_P(RhFallback, NoBudgetGivesTheSameReport) {
    const FallbackCase& c = GetParam();
    const int k = static_cast<int>(c.byTree.size());
    for (long long budget : {kBudget, 0LL}) {
        rhSearchBudget = budget;
        setDistances(c.byTree, identity(k));
        EXPECT_EQ(rhStep(c.rMaafBound), std::string(c.lines) + "Total time: N(s)\n") << "budget " << budget;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RhFallback,
    ::testing::Values(
        FallbackCase{"FourAtTwo", allEqual(4, 2), 2, "*** RH bound so far: 3 ***\n\n*** Final lower bound: 3 ***\n\n"},
        FallbackCase{"FiveAtThree", allEqual(5, 3), 4,
                     "*** RH bound so far: 5 ***\n*** RH bound so far: 6 ***\n\n*** Final lower bound: 6 ***\n\n"},
        FallbackCase{"FiveAtThreeFeasibleFirst", allEqual(5, 3), 6, "\n*** Final lower bound: 6 ***\n\n"},
        FallbackCase{"SixDrawn", drawnTable(6, 6, 1, 3, 0), 3,
                     "*** RH bound so far: 4 ***\n\n*** Final lower bound: 4 ***\n\n"},
        FallbackCase{"SevenDrawn", drawnTable(7, 7, 1, 2, 0), 2,
                     "*** RH bound so far: 3 ***\n*** RH bound so far: 4 ***\n\n*** Final lower bound: 4 ***\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class RhCandidate : public ::testing::Test {
protected:
    void TearDown() override {
        freeDistances();
        timeBound = 0;
        rhSearchBudget = kBudget;
    }
    const long long kBudget = rhSearchBudget;
};

// Decided by the search, and by the integer program when the search has no budget.
TEST_F(RhCandidate, FourTreesAtDistanceTwoNeedThreeBits) {
    setDistances(allEqual(4, 2), identity(4));
    for (long long budget : {kBudget, 0LL}) {
        rhSearchBudget = budget;
        for (int bound : {0, 5}) {
            timeBound = bound;
            bool timedOut = true;
            EXPECT_FALSE(rhCandidateFeasible(4, 2, &timedOut)) << budget;
            EXPECT_FALSE(timedOut);
            timedOut = true;
            EXPECT_TRUE(rhCandidateFeasible(4, 3, &timedOut)) << budget;
            EXPECT_FALSE(timedOut);
        }
    }
}

TEST_F(RhCandidate, ReportsTheTimeOut) {
    setDistances(allEqual(8, 5), identity(8));
    timeBound = 1;
    rhSearchBudget = 0;
    bool timedOut = false;
    EXPECT_FALSE(rhCandidateFeasible(8, 9, &timedOut));
    EXPECT_TRUE(timedOut);
}

// A limit whose milliseconds overflow would reach the solver as a negative value, which it
// rejects by ending the process; run in a child so that such a failure stays contained.
TEST_F(RhCandidate, TimeBoundsBeyondTheSolverLimitMeanNoLimit) {
    setDistances(allEqual(4, 2), identity(4));
    for (int bound : {2147483, 2147484, INT_MAX}) {
        timeBound = bound;
        EXPECT_EXIT(
            {
                bool timedOut = true;
                bool feasible = rhProgramFeasible(4, 3, &timedOut);
                std::exit(feasible && !timedOut ? 0 : 2);
            },
            ::testing::ExitedWithCode(0), "")
            << bound;
    }
}

struct MatrixRow {
    std::vector<int> columns;
    std::vector<double> values;
};

MatrixRow rowOf(glp_prob* lp, int row) {
    int n = glp_get_num_cols(lp);
    std::vector<int> ind(n + 1);
    std::vector<double> val(n + 1);
    int len = glp_get_mat_row(lp, row, ind.data(), val.data());
    std::vector<std::pair<int, double>> entries;
    for (int i = 1; i <= len; i++) entries.emplace_back(ind[i], val[i]);
    std::sort(entries.begin(), entries.end());
    MatrixRow r;
    for (auto& e : entries) {
        r.columns.push_back(e.first);
        r.values.push_back(e.second);
    }
    return r;
}

// k = 4, R = 2: pairs (0,1) .. (2,3) own agreement columns 1-2 .. 11-12; positions 1 to 3 own
// bit columns 13-14, 15-16 and 17-18. Positions 0..3 hold trees 2, 0, 3, 1.
TEST_F(RhCandidate, ProgramNumbering) {
    // d(p,q) by position: (0,1) 2, (0,2) 1, (0,3) 1, (1,2) 0, (1,3) 2, (2,3) 1
    const int byPosition[4][4] = {{0, 2, 1, 1}, {2, 0, 0, 2}, {1, 0, 0, 1}, {1, 2, 1, 0}};
    const std::vector<int> positions{2, 0, 3, 1};
    Table byTree(4, std::vector<int>(4, 0));
    for (int p = 0; p < 4; p++)
        for (int q = 0; q < 4; q++) byTree[positions[p]][positions[q]] = byPosition[p][q];
    setDistances(byTree, positions);

    glp_prob* lp = buildRhProgram(4, 2);
    ASSERT_NE(lp, nullptr);
    EXPECT_STREQ(glp_get_prob_name(lp), "ILP bound");
    EXPECT_EQ(glp_get_obj_dir(lp), GLP_MIN);
    ASSERT_EQ(glp_get_num_cols(lp), 18);
    ASSERT_EQ(glp_get_num_rows(lp), 30);
    // 3 pairs with position 0 at two entries, 3 at three, per bit and per both-rows group;
    // the distance rows hold R entries each
    EXPECT_EQ(glp_get_num_nz(lp), 2 * (3 * 2 * 2 + 3 * 2 * 3) + 6 * 2);
    for (int c = 1; c <= 18; c++) {
        // the library reports an integer column bounded by 0 and 1 as binary
        EXPECT_EQ(glp_get_col_kind(lp, c), GLP_BV) << c;
        EXPECT_EQ(glp_get_col_type(lp, c), GLP_DB) << c;
        EXPECT_EQ(glp_get_col_lb(lp, c), 0.0) << c;
        EXPECT_EQ(glp_get_col_ub(lp, c), 1.0) << c;
        EXPECT_EQ(glp_get_obj_coef(lp, c), 0.0) << c;
    }
    for (int r = 1; r <= 30; r++) {
        int expectedType = r <= 24 ? GLP_LO : GLP_UP;
        EXPECT_EQ(glp_get_row_type(lp, r), expectedType) << r;
        if (r <= 24) {
            EXPECT_EQ(glp_get_row_lb(lp, r), r <= 12 ? 1.0 : -1.0) << r;
        }
    }
    const int pairDistances[6] = {2, 1, 1, 0, 2, 1};
    for (int pair = 0; pair < 6; pair++) {
        EXPECT_EQ(glp_get_row_ub(lp, 25 + pair), 2.0 - pairDistances[pair]) << "pair " << pair;
    }

    MatrixRow row1 = rowOf(lp, 1);
    EXPECT_EQ(row1.columns, (std::vector<int>{1, 13}));
    EXPECT_EQ(row1.values, (std::vector<double>{1.0, 1.0}));
    MatrixRow row7 = rowOf(lp, 7);
    EXPECT_EQ(row7.columns, (std::vector<int>{7, 13, 15}));
    EXPECT_EQ(row7.values, (std::vector<double>{1.0, 1.0, 1.0}));
    MatrixRow row13 = rowOf(lp, 13);
    EXPECT_EQ(row13.columns, (std::vector<int>{1, 13}));
    EXPECT_EQ(row13.values, (std::vector<double>{1.0, -1.0}));
    MatrixRow row19 = rowOf(lp, 19);
    EXPECT_EQ(row19.columns, (std::vector<int>{7, 13, 15}));
    EXPECT_EQ(row19.values, (std::vector<double>{1.0, -1.0, -1.0}));
    MatrixRow row24 = rowOf(lp, 24);   // both-one, pair (2,3), bit 2
    EXPECT_EQ(row24.columns, (std::vector<int>{12, 16, 18}));
    EXPECT_EQ(row24.values, (std::vector<double>{1.0, -1.0, -1.0}));
    MatrixRow row28 = rowOf(lp, 28);
    EXPECT_EQ(row28.columns, (std::vector<int>{7, 8}));
    EXPECT_EQ(row28.values, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(glp_get_row_ub(lp, 28), 2.0);   // 2 - d(1,2) with d(1,2) = 0
    glp_delete_prob(lp);
}

// The entries of a row or a column in the order the solver keeps them.
std::vector<std::pair<int, double>> listOf(glp_prob* lp, int i, bool row) {
    int n = row ? glp_get_num_cols(lp) : glp_get_num_rows(lp);
    std::vector<int> ind(n + 1);
    std::vector<double> val(n + 1);
    int len = row ? glp_get_mat_row(lp, i, ind.data(), val.data()) : glp_get_mat_col(lp, i, ind.data(), val.data());
    std::vector<std::pair<int, double>> entries;
    for (int e = 1; e <= len; e++) entries.emplace_back(ind[e], val[e]);
    return entries;
}

// Only the non-zero coefficients are loaded, yet the solver holds the program that the full
// matrix, zeros and all, gave it: the same entries in the same row and column lists.
TEST_F(RhCandidate, SameListsAsTheFullMatrix) {
    for (auto [k, R] : {std::pair{4, 2}, std::pair{5, 3}, std::pair{6, 2}}) {
        setDistances(drawnTable(k, k, 1, 2, 0), identity(k));
        glp_prob* lp = buildRhProgram(k, R);
        const int rows = glp_get_num_rows(lp), cols = glp_get_num_cols(lp);
        std::vector<double> full(static_cast<std::size_t>(rows) * cols, 0.0);
        for (int r = 1; r <= rows; r++) {
            for (auto [c, v] : listOf(lp, r, true)) full[(r - 1) * cols + (c - 1)] = v;
        }
        std::vector<int> ia{0}, ja{0};
        std::vector<double> ar{0.0};
        for (int r = 1; r <= rows; r++) {
            for (int c = 1; c <= cols; c++) {
                ia.push_back(r);
                ja.push_back(c);
                ar.push_back(full[(r - 1) * cols + (c - 1)]);
            }
        }
        glp_prob* dense = glp_create_prob();
        glp_add_rows(dense, rows);
        glp_add_cols(dense, cols);
        glp_load_matrix(dense, rows * cols, ia.data(), ja.data(), ar.data());
        EXPECT_EQ(glp_get_num_nz(lp), glp_get_num_nz(dense));
        for (int r = 1; r <= rows; r++) EXPECT_EQ(listOf(lp, r, true), listOf(dense, r, true)) << "row " << r;
        for (int c = 1; c <= cols; c++) EXPECT_EQ(listOf(lp, c, false), listOf(dense, c, false)) << "column " << c;
        glp_delete_prob(dense);
        glp_delete_prob(lp);
        freeDistances();
    }
}

// The solver's limit counts the entries loaded: 25 trees at R = 51 load 104,652 of the 510,591,600
// positions of the full matrix. Beyond the limit the candidate ends the run with the RH bound's
// out-of-memory line.
TEST_F(RhCandidate, TheEntryLimitCountsTheLoadedEntries) {
    setDistances(allEqual(100, 1), identity(100));
    test::ChildResult loads = test::inChild([] {
        glp_prob* lp = buildRhProgram(25, 51);
        std::printf("%d\n", glp_get_num_nz(lp));
        glp_delete_prob(lp);
    });
    EXPECT_EQ(loads.status, 0);
    EXPECT_EQ(loads.out, "104652\n");
    // 100 trees at R = 20000: about 693 million entries
    test::ChildResult refused = test::inChild([] { buildRhProgram(100, 20000); });
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "Out of memory for ILP(38).\n");
}

// The solver's own allocations failing (here by its memory limit) end the run as the RH bound's
// arrays failing do: the one line, status 1, none of the solver's text and no later line.
TEST_F(RhStep, TheSolverRunningOutOfMemoryEndsTheRun) {
    setDistances(allEqual(20, 8), identity(20));
    rhSearchBudget = 0;
    test::ChildResult r = test::inChild([] {
        glp_mem_limit(1);
        runRhStep(30);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Out of memory for ILP(38).\n");
}

// What the solver prints when nothing fails still reaches standard output.
TEST_F(RhCandidate, SolverTextPassesWhenNothingFails) {
    setDistances(allEqual(4, 2), identity(4));
    test::ChildResult r = test::inChild([] {
        glp_delete_prob(buildRhProgram(4, 2));
        glp_printf("from the solver\n");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "from the solver\n");
}

}  // namespace
}  // namespace quibo
