// The exact search of the RH bound's candidates: against codes whose largest sizes are known,
// against every set of vectors where that is small, and against the integer program on the same
// candidates. The vectors of every feasible verdict are checked on their own.
#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "driver/rh_bound.h"
#include "driver/run_state.h"
#include "search/rh_search.h"
#include "rh_tables.h"

namespace quibo {
namespace {

using test::allEqual;
using test::drawnTable;
using test::freeDistances;
using test::identity;
using test::randomTable;
using test::setDistances;
using test::Table;

constexpr long long kUnlimited = 1LL << 40;

int largest(const Table& d) {
    int most = 0;
    for (const auto& row : d) {
        for (int x : row) most = x > most ? x : most;
    }
    return most;
}

// The search on a table by position; a feasible verdict must come with vectors that differ
// pairwise by at least the distances.
RhSearchVerdict search(const Table& d, int R, long long budget = kUnlimited) {
    const int k = static_cast<int>(d.size());
    std::vector<int> table;
    for (const auto& row : d) table.insert(table.end(), row.begin(), row.end());
    std::vector<unsigned char> bits(static_cast<std::size_t>(k) * R, 2);
    RhSearchVerdict verdict = searchBitVectors(k, R, table.data(), budget, bits.data());
    if (verdict == RhSearchVerdict::feasible) {
        for (int p = 0; p < k; p++) {
            for (int q = p + 1; q < k; q++) {
                int differ = 0;
                for (int h = 0; h < R; h++) {
                    EXPECT_LE(bits[p * R + h], 1);
                    differ += bits[p * R + h] != bits[q * R + h];
                }
                EXPECT_GE(differ, d[p][q]) << "positions " << p << ", " << q << " at R = " << R;
            }
        }
    }
    return verdict;
}

// Every vector for each tree in turn, the first all zeros.
bool anyVectors(const Table& d, int R, std::vector<unsigned>& v, int t) {
    if (t == static_cast<int>(v.size())) return true;
    for (unsigned x = 0; x < (1u << R); x++) {
        bool fits = true;
        for (int j = 0; j < t && fits; j++) fits = __builtin_popcount(x ^ v[j]) >= d[j][t];
        v[t] = x;
        if (fits && anyVectors(d, R, v, t + 1)) return true;
    }
    return false;
}

struct CodeCase {
    const char* name;
    int k, d, R;
    bool feasible;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

// A(n, d), the most words of length n at pairwise distance d or more: A(2,2) = 2, A(3,2) = 4,
// A(5,3) = 4, A(6,3) = 8, A(9,5) = 6, A(10,5) = 12, A(10,6) = 6, A(11,6) = 12, A(14,8) = 8,
// A(15,8) = 16, A(16,8) = 32.
const CodeCase kCodes[] = {
    {"FourAtTwoInTwoBits", 4, 2, 2, false},      {"FourAtTwoInThreeBits", 4, 2, 3, true},
    {"FiveAtThreeInFiveBits", 5, 3, 5, false},   {"FiveAtThreeInSixBits", 5, 3, 6, true},
    {"EightAtFiveInNineBits", 8, 5, 9, false},   {"EightAtFiveInTenBits", 8, 5, 10, true},
    {"TwelveAtSixInTenBits", 12, 6, 10, false},  {"TwelveAtSixInElevenBits", 12, 6, 11, true},
    {"NineAtEightIn14Bits", 9, 8, 14, false},    {"NineAtEightIn15Bits", 9, 8, 15, true},
    {"SixteenAtEightIn15Bits", 16, 8, 15, true}, {"TwentyAtEightIn16Bits", 20, 8, 16, true},
};

class RhSearchCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(RhSearchCodes, KnowsTheLargestCodes) {
    const CodeCase& c = GetParam();
    EXPECT_EQ(search(allEqual(c.k, c.d), c.R),
              c.feasible ? RhSearchVerdict::feasible : RhSearchVerdict::infeasible);
}

INSTANTIATE_TEST_SUITE_P(AllEqual, RhSearchCodes, ::testing::ValuesIn(kCodes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RhSearch, AgreesWithEverySetOfVectors) {
    std::mt19937 rng(15);
    int feasible = 0, infeasible = 0;
    for (int i = 0; i < 1500; i++) {
        const int k = 2 + static_cast<int>(rng() % 5);
        const int R = 1 + static_cast<int>(rng() % 6);
        Table d = randomTable(rng, k, 0, 1 + static_cast<int>(rng() % R));
        std::vector<unsigned> v(k, 0);
        const bool expected = anyVectors(d, R, v, 1);
        ASSERT_EQ(search(d, R), expected ? RhSearchVerdict::feasible : RhSearchVerdict::infeasible)
            << "table " << i << ", k = " << k << ", R = " << R;
        (expected ? feasible : infeasible)++;
    }
    EXPECT_GT(feasible, 250);
    EXPECT_GT(infeasible, 250);
}

class RhSearchAgainstProgram : public ::testing::Test {
protected:
    void TearDown() override {
        freeDistances();
        timeBound = 0;
    }
};

struct DrawnTables {
    int k;
    unsigned seed;
    int count;
};

// Seeds whose tables the integer program decides in well under a second; at the threshold of 8
// or 9 trees most tables take it many seconds.
const DrawnTables kAgainstProgram[] = {{4, 1, 8}, {5, 1, 8}, {6, 1, 8}, {7, 2, 8}, {8, 13, 3},
                                       {9, 1, 1}, {9, 4, 1}, {9, 53, 1}, {9, 54, 1}, {9, 61, 1}};

// Random tables of 4 to 9 trees at the smallest R the search finds feasible and at the one
// below it (when that is not below the largest distance), so that both verdicts meet the integer
// program.
TEST_F(RhSearchAgainstProgram, SameVerdicts) {
    timeBound = 60;
    int compared[2][10] = {};
    for (const DrawnTables& drawn : kAgainstProgram) {
        std::mt19937 rng(drawn.seed);
        const int k = drawn.k;
        for (int i = 0; i < drawn.count; i++) {
            Table d = randomTable(rng, k, 1, k <= 5 && i % 2 == 0 ? 3 : 2);
            // k-1 blocks of the largest distance, one block of ones per tree but the first, always suffice
            int R = largest(d);
            while (R < (k - 1) * largest(d) && search(d, R) == RhSearchVerdict::infeasible) R++;
            for (int candidate : {R - 1, R}) {
                if (candidate < largest(d)) continue;
                const bool feasible = search(d, candidate) == RhSearchVerdict::feasible;
                setDistances(d, identity(k));
                bool timedOut = false;
                const bool solver = rhProgramFeasible(k, candidate, &timedOut);
                freeDistances();
                ASSERT_FALSE(timedOut) << "k = " << k << ", seed " << drawn.seed << ", table " << i;
                EXPECT_EQ(feasible, solver) << "k = " << k << ", seed " << drawn.seed << ", table " << i
                                            << ", R = " << candidate;
                compared[feasible][k]++;
            }
        }
    }
    const int infeasible[10] = {0, 0, 0, 0, 6, 8, 8, 8, 3, 5};
    for (int k = 4; k <= 9; k++) {
        EXPECT_EQ(compared[0][k], infeasible[k]) << "infeasible candidates of " << k << " trees";
        EXPECT_EQ(compared[1][k], k <= 7 ? 8 : k == 8 ? 3 : 5) << "feasible candidates of " << k << " trees";
    }
}

// This table has no solution in 11 bits, but showing it takes some tens of thousands of choices.
TEST(RhSearch, UndecidedWhenTheBudgetRunsOut) {
    const Table d = drawnTable(12, 12, 2, 8, 2);
    EXPECT_EQ(search(d, 11, 1000), RhSearchVerdict::undecided);
    EXPECT_EQ(search(d, 11), RhSearchVerdict::infeasible);
    EXPECT_EQ(search(allEqual(4, 2), 3, 0), RhSearchVerdict::undecided);
}

double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// This table has no solution in 12 bits either, but showing it takes tens of millions of
// choices: the search gives up quickly and leaves the candidate to the integer program. The
// time is this thread's processor time. Within its budget the search takes about 0.07 s in a
// release build and 0.5 s under the sanitizers; deciding the table takes 3.4 s and 54 s. The
// limit leaves room for a busy machine and still fails a search that overruns its budget.
TEST(RhSearch, AnUndecidedCandidateIsCheap) {
    const Table d = drawnTable(20, 20, 2, 8, 2);
    const double start = threadSeconds();
    EXPECT_EQ(search(d, 12, rhSearchBudget), RhSearchVerdict::undecided);
    EXPECT_LT(threadSeconds() - start, 5.0);
}

// A column's pattern holds one bit per tree.
TEST(RhSearch, LeavesMoreThan64TreesUndecided) {
    EXPECT_EQ(search(allEqual(65, 1), 7), RhSearchVerdict::undecided);
    EXPECT_EQ(search(allEqual(64, 1), 7), RhSearchVerdict::feasible);
}

}  // namespace
}  // namespace quibo
