// The walk to a pair's first budget, shared out among the processes of its loop: the fewest cuts
// to an agreement forest are those of one process, whether helpers came or not, and the budgets
// it takes as settled, which may differ from one process's, only ever name the distance. A
// helper of the walk that dies ends the run at once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/cores.h"
#include "search/agreement_bound.h"
#include "search/deepening.h"
#include "test_support.h"

namespace quibo {
namespace {

struct WalkCase {
    int pair;       // lines 2 pair and 2 pair + 1 of walk_pairs.txt
    int cuts;       // the fewest cuts to an agreement forest
    int distance;   // the pair's hybridization number
};

// Pairs of 60 to 150 labels whose walk takes from milliseconds to a tenth of a second on one
// core: most of them long enough for helpers, some settled there, some at the next budget, some
// at neither, and two too short for any helper.
constexpr WalkCase kWalkCases[] = {
    {0, 28, 29}, {1, 26, 28}, {2, 26, 27}, {3, 22, 23}, {4, 30, 30},
    {5, 36, 36}, {6, 22, 22}, {7, 32, 34}, {8, 21, 23},
};

class SharedWalk : public test::PairSearchTest {
protected:
    static std::vector<std::string> lines() {
        std::ifstream in(test::fixturePath("walk_pairs.txt"));
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    }
    static void expectSound(const FirstBudget& first, const WalkCase& c, const char* how) {
        EXPECT_EQ(first.cuts, c.cuts) << how << " pair " << c.pair;
        EXPECT_FALSE(first.settled && first.nextSettled) << how << " pair " << c.pair;
        EXPECT_TRUE(!first.settled || first.cuts == c.distance) << how << " pair " << c.pair;
        EXPECT_TRUE(!first.nextSettled || first.cuts + 1 == c.distance) << how << " pair " << c.pair;
    }
};

TEST_F(SharedWalk, GivesTheFirstBudgetOfOneProcess) {
    if (workerCount() < 2) GTEST_SKIP() << "one core: nothing is forked";
    const std::vector<std::string> text = lines();
    ASSERT_EQ(text.size(), 2 * std::size(kWalkCases));
    int shared = 0;
    for (const WalkCase& c : kWalkCases) {
        loadPair(text[2 * c.pair] + "\n" + text[2 * c.pair + 1] + "\n");
        // With every idle core taken no helper can come.
        int taken = 0;
        while (takeIdleCore()) taken++;
        const FirstBudget alone = firstBudget(&pair);
        EXPECT_EQ(helpersMade(), 0) << "pair " << c.pair;
        for (; taken > 0; taken--) giveBackCore();
        expectSound(alone, c, "alone");
        const FirstBudget together = firstBudget(&pair);
        if (helpersMade() > 0) shared++;
        expectSound(together, c, "shared");
        unloadPair();
    }
    EXPECT_GE(shared, 5);
}

}  // namespace
}  // namespace quibo
