// The bound on the cuts a pair still needs, and the searches ending the branches it rules out.
#include "search/cut_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>

#include "input/input_trees.h"
#include "search/branching.h"
#include "search/search_state.h"
#include "search/multi_tree_search.h"
#include "search/trees_ahead.h"
#include "search/two_tree_search.h"
#include "test_support.h"

namespace quibo {
namespace {

class TwoTreeBound : public test::PairSearchTest {};

// The bound never exceeds the distance, so a search never ends a branch that holds a base
// case; and it is no mere 0 or 1: often it is the distance itself.
TEST_F(TwoTreeBound, NeverAboveTheDistanceAndOftenEqualToIt) {
    std::mt19937 rnd(7);
    int tight = 0;
    int aboveOne = 0;
    for (int round = 0; round < 80; round++) {
        const int n = 6 + round % 25;
        loadPair(test::randomTreesText(rnd, n, {1 + round % 6}));
        const int bound = boundAtFirstLevel();
        const int d = distanceOfPair();
        EXPECT_LE(bound, d) << "round " << round;
        if (d > 0) {
            EXPECT_GE(bound, 1) << "round " << round;
        }
        if (bound == d) tight++;
        if (bound > 1) aboveOne++;
        unloadPair();
    }
    EXPECT_GT(tight, 10);
    EXPECT_GT(aboveOne, 20);
}

// The bound changes the pair while it counts and puts every link back before it returns.
TEST_F(TwoTreeBound, LeavesThePairAsItWas) {
    std::mt19937 rnd(3);
    for (int round = 0; round < 30; round++) {
        loadPair(test::randomTreesText(rnd, 8 + round, {1 + round % 7}));
        searchInPlace([&] {
            if (!reduceInPlace(&pair, true)) return;
            const std::string before = test::pairText(pair);
            for (int limit : {0, 1, 3, INT_MAX - 1}) {
                cutsStillNeeded(&pair, limit);
                EXPECT_EQ(test::pairText(pair), before) << "round " << round << ", limit " << limit;
            }
        });
        unloadPair();
    }
}

// Where the bound at the first level is the distance d, the call with budget d - 1 ends there,
// after one node; the call with budget d, whose cuts left equal the bound, goes on and succeeds.
TEST_F(TwoTreeBound, EndsTheFirstLevelBelowTheBoundAndGoesOnAtIt) {
    std::mt19937 rnd(11);
    int cases = 0;
    for (int round = 0; round < 200 && cases < 10; round++) {
        loadPair(test::randomTreesText(rnd, 10 + round % 15, {2 + round % 4}));
        const int bound = boundAtFirstLevel();
        const int d = distanceOfPair();
        if (bound == d && d >= 2) {
            cases++;
            EXPECT_EQ(nodesOfOneCall(d - 1), 1) << "round " << round;
            EXPECT_EQ(found, 0);
            EXPECT_GT(nodesOfOneCall(d), 1) << "round " << round;
            EXPECT_EQ(found, 1);
        }
        unloadPair();
    }
    EXPECT_EQ(cases, 10);
}

// The multi-tree search ends its levels by the same bound: three trees, the first level's pair
// (tree 1 against tree 0) set up as the driver sets it up.
class MultiTreeBound : public test::AllTreesSearchTest {
protected:
    int boundAtFirstLevel() {
        int bound = 0;
        searchInPlace([&] {
            if (reduceInPlace(&pair, true) && !agrees(pair)) bound = cutsStillNeeded(&pair, INT_MAX - 1);
        });
        return bound;
    }
    // The count of the trees together at the first level, its own pair leading the chain.
    int boundTogether() {
        int bound = 0;
        searchInPlace([&] {
            if (reduceInPlace(&pair, true) && !agrees(pair)) {
                startPairsAhead(2);
                bound = cutsNeededTogether(&pair, true, INT_MAX - 1, 2);
            }
        });
        releasePairsAhead();
        return bound;
    }
    // One cut below the bound the search stops at its first node; at the bound it goes on.
    void expectEndsBelowAndGoesOnAt(int bound, int round) {
        EXPECT_EQ(nodesOfOneCall(bound - 1), 1) << "round " << round;
        EXPECT_EQ(found, 0);
        EXPECT_GT(nodesOfOneCall(bound), 1) << "round " << round;
    }
};

// The bound of tree 2 against tree 0, as the search keeps that pair where it starts.
int boundOfTreeAhead(int t = 2) {
    linkMates(0, t);
    ForestPair ahead = copyForestPair(hqq[t], hqq[0]);
    int bound = 0;
    searchInPlace([&] {
        if (reduceInPlace(&ahead, true) && !agrees(ahead)) bound = cutsStillNeeded(&ahead, INT_MAX - 1);
    });
    cleanUp(&ahead);
    return bound;
}

// Tree 2, far from tree 0, ends the first level where the level's own pair would go on: with
// one cut fewer than its bound the search stops at its first node, and with its bound it goes on.
TEST_F(MultiTreeBound, TheTreeAheadEndsTheFirstLevelBelowItsBound) {
    std::mt19937 rnd(9);
    int cases = 0;
    for (int round = 0; round < 60 && cases < 8; round++) {
        loadFirstLevel(test::randomTreesText(rnd, 14 + round % 10, {1, 5 + round % 3}));
        const int own = boundAtFirstLevel();
        const int ahead = boundOfTreeAhead();
        // Where the trees together need more, they end the level at the tree's bound too.
        if (ahead - 1 >= own && ahead >= 2 && boundTogether() <= ahead) {
            cases++;
            expectEndsBelowAndGoesOnAt(ahead, round);
        }
        unloadFirstLevel();
    }
    EXPECT_EQ(cases, 8);
}

// The trees together end the first level where each pair alone would go on: one cut below their
// count the search stops at its first node, and with the count it goes on.
TEST_F(MultiTreeBound, TheTreesTogetherEndTheFirstLevelBelowTheirCount) {
    std::mt19937 rnd(11);
    int cases = 0;
    for (int round = 0; round < 200 && cases < 6; round++) {
        loadFirstLevel(test::randomTreesText(rnd, 20 + round % 10, {2, 3 + round % 3, 4}));
        int alone = boundAtFirstLevel();
        for (int t = 2; t < numTrees; t++) alone = std::max(alone, boundOfTreeAhead(t));
        const int together = boundTogether();
        // The count is left out where the budget comes near the leaves.
        if (together > alone && 2 * (together - 1) <= leaves) {
            cases++;
            expectEndsBelowAndGoesOnAt(together, round);
        }
        unloadFirstLevel();
    }
    EXPECT_EQ(cases, 6);
}

TEST_F(MultiTreeBound, EndsTheFirstLevelBelowTheBoundAndGoesOnAtIt) {
    std::mt19937 rnd(5);
    int cases = 0;
    for (int round = 0; round < 40 && cases < 8; round++) {
        loadFirstLevel(test::randomTreesText(rnd, 12 + round % 8, {3 + round % 3, 1}));
        const int bound = boundAtFirstLevel();
        if (bound >= 2 && boundTogether() <= bound && boundOfTreeAhead() <= bound) {
            cases++;
            expectEndsBelowAndGoesOnAt(bound, round);
        }
        unloadFirstLevel();
    }
    EXPECT_EQ(cases, 8);
}

}  // namespace
}  // namespace quibo
