// The bound on the cuts a pair still needs, and the searches ending the branches it rules out.
#include "search/cut_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "input/input_trees.h"
#include "search/branching.h"
#include "search/reduction.h"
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

// The rounds as cut_bound.h states them, written the plain way: every link they change is
// written and put back, and the meeting node of a cherry's mates is found afresh each time it is
// asked for, from the sets of their ancestors.
class PlainRounds {
public:
    int count(ForestPair* pair, int limit, bool chained, std::vector<ForestNode*>& origins, int& finished) {
        ForestNode* root = (*pair)[0];
        int rounds = 0;
        bool forced = false;
        noteBelow(root);
        while (!isLeaf(root->leftChild) || !isLeaf(root->rightChild)) {
            if (cherries_.empty() && !deferred_.empty()) {
                while (!deferred_.empty()) {
                    cherries_.push_back(deferred_.back());
                    deferred_.pop_back();
                }
                forced = true;
            }
            if (cherries_.empty()) break;
            ForestNode* v = cherries_.back();
            cherries_.pop_back();
            ForestNode* p = v->parent;
            if ((p->leftChild != v && p->rightChild != v) || !isCherry(v)) continue;
            ForestNode* a = v->leftChild;
            ForestNode* c = v->rightChild;
            ForestNode* mateOfA = a->mate;
            ForestNode* mateOfC = c->mate;
            if (mateOfA->parent == nullptr) {
                drop(a);
                continue;
            }
            if (mateOfC->parent == nullptr) {
                drop(c);
                continue;
            }
            if (mateOfA->parent == mateOfC->parent) {
                ForestNode* q = mateOfA->parent;
                write(v->leftChild, nullptr);
                write(v->rightChild, nullptr);
                write(q->leftChild, nullptr);
                write(q->rightChild, nullptr);
                write(v->mate, q);
                write(q->mate, v);
                note(v->parent);
                continue;
            }
            if (v->parent == root) {
                rounds++;
                break;
            }
            ForestNode* meeting = meetingBySets(mateOfA, mateOfC);
            int side = 0;
            if (meeting != nullptr && !chained) {
                ForestNode* aboveA = mateOfA->parent;
                ForestNode* aboveC = mateOfC->parent;
                if (aboveA != meeting && aboveA->parent == meeting && aboveC == meeting) side = 1;
                if (aboveC != meeting && aboveC->parent == meeting && aboveA == meeting) side = 2;
            }
            if (meeting != nullptr && side == 0 && !forced && !chained) {
                deferred_.push_back(v);
                continue;
            }
            rounds++;
            if (rounds > limit) break;
            if (side != 0) {
                ForestNode* kept = side == 1 ? mateOfA : mateOfC;
                detach(siblingOf(kept));
                detach(side == 1 ? mateOfC : mateOfA);
                drop(side == 1 ? c : a);
                continue;
            }
            ForestNode* offPath = nullptr;
            if (meeting != nullptr) {
                forced = false;
                offPath = mateOfA->parent != meeting ? siblingOf(mateOfA) : siblingOf(mateOfC);
                detach(offPath);
            }
            if (siblingOf(mateOfA)->id == leaves) break;
            detach(mateOfA);
            const bool cutC = mateOfC->parent != nullptr;
            if (cutC) {
                if (siblingOf(mateOfC)->id == leaves) break;
                detach(mateOfC);
            }
            if (chained) {
                if (offPath != nullptr) origins.push_back(offPath->origin);
                origins.push_back(mateOfA->origin);
                if (cutC) origins.push_back(mateOfC->origin);
                finished = rounds;
            }
            drop(a);
            drop(c);
        }
        while (!log_.empty()) {
            *log_.back().first = log_.back().second;
            log_.pop_back();
        }
        cherries_.clear();
        deferred_.clear();
        return rounds;
    }

private:
    static bool isCherry(ForestNode* v) {
        return v->parent != nullptr && !isLeaf(v) && isLeaf(v->leftChild) && isLeaf(v->rightChild);
    }
    static ForestNode* meetingBySets(ForestNode* a, ForestNode* c) {
        std::set<ForestNode*> above;
        for (ForestNode* x = a->parent; x != nullptr; x = x->parent) above.insert(x);
        for (ForestNode* y = c->parent; y != nullptr; y = y->parent) {
            if (above.count(y) != 0) return y;
        }
        return nullptr;
    }
    void write(ForestNode*& field, ForestNode* value) {
        log_.emplace_back(&field, field);
        field = value;
    }
    void detach(ForestNode* x) {
        ForestNode* p = x->parent;
        ForestNode* s = siblingOf(x);
        ForestNode* g = p->parent;
        write(s->parent, g);
        if (g != nullptr) write(g->leftChild == p ? g->leftChild : g->rightChild, s);
        write(x->parent, nullptr);
    }
    void note(ForestNode* v) {
        if (isCherry(v)) cherries_.push_back(v);
    }
    void noteBelow(ForestNode* v) {
        if (isLeaf(v)) return;
        noteBelow(v->leftChild);
        noteBelow(v->rightChild);
        note(v);
    }
    void drop(ForestNode* x) {
        ForestNode* g = x->parent->parent;
        detach(x);
        note(g);
    }

    std::vector<std::pair<ForestNode**, ForestNode*>> log_;
    std::vector<ForestNode*> cherries_;
    std::vector<ForestNode*> deferred_;
};

// One branch of the walk on the first cherry (tip), the first that runs from a random one: the
// cuts it spent, or -1 where none runs.
int cutOnRandomBranch(std::mt19937& rnd, ForestPair& pair) {
    int spent = -1;
    const int first = static_cast<int>(rnd() % 3);
    for (int k = 0; k < 3 && spent < 0; k++) {
        const int branch = (first + k) % 3;
        spent = branch < 2 ? cutCherryLeaf(branch == 0) : cutCherryPath(pair[1]);
    }
    return spent;
}

// Down random branches of the walk, from random pairs and deep caterpillars: at every level the
// bound and what its rounds cut are those of the plain rounds, for every limit, and with the
// origins noted.
TEST_F(TwoTreeBound, CountsAsThePlainRoundsDownRandomBranches) {
    std::mt19937 rnd(17);
    PlainRounds plain;
    int levels = 0;
    int deep = 0;
    for (int round = 0; round < 60; round++) {
        const int n = 8 + (round * 7) % 60;
        const std::string text =
            round % 10 == 9 ? test::caterpillarPair(n) : test::randomTreesText(rnd, n, {2 + round % 9});
        loadPair(text);
        searchInPlace([&] {
            if (!reduceInPlace(&pair, true)) return;
            while (!agrees(pair)) {
                levels++;
                std::vector<ForestNode*> none;
                int unfinished = 0;
                const int full = plain.count(&pair, INT_MAX - 1, false, none, unfinished);
                if (full > 5) deep++;
                for (int limit : {0, full / 2, full - 1, full, INT_MAX - 1}) {
                    if (limit < 0) continue;
                    const int expected = plain.count(&pair, limit, false, none, unfinished);
                    ASSERT_EQ(cutsStillNeeded(&pair, limit), expected) << text << "limit " << limit;
                }
                std::vector<ForestNode*> expectedOrigins;
                int expectedFinished = 0;
                const int chained = plain.count(&pair, INT_MAX - 1, true, expectedOrigins, expectedFinished);
                CutOrigins noted;
                ASSERT_EQ(cutsStillNeeded(&pair, INT_MAX - 1, noted), chained) << text;
                EXPECT_EQ(noted.finishedRounds, expectedFinished) << text;
                EXPECT_EQ(std::vector<ForestNode*>(noted.origins, noted.origins + noted.count), expectedOrigins)
                    << text;
                releaseCutOrigins(noted);
                // One branch of the walk on its first cherry, the first that runs from a random one.
                tip = firstCherry(pair[0]);
                if (tip == nullptr) break;
                const int spent = cutOnRandomBranch(rnd, pair);
                if (spent < 0 || !reduceInPlace(&pair, false)) break;
            }
        });
        unloadPair();
    }
    EXPECT_GT(levels, 300);
    EXPECT_GT(deep, 30);
}

// Down random branches, a pair that reduceInPlace gives back has no lone leaf left among its
// components but the head, however many rounds of collapses and moves it took: the reduction is
// done, and the count above reads a pair whose finished leaves have left Tree 1.
TEST_F(TwoTreeBound, AReducedPairKeepsNoLoneLeafComponent) {
    std::mt19937 rnd(29);
    int levels = 0;
    int finished = 0;
    for (int round = 0; round < 60; round++) {
        const int n = 6 + (round * 11) % 50;
        const std::string text =
            round % 10 == 9 ? test::caterpillarPair(n) : test::randomTreesText(rnd, n, {1 + round % 7});
        loadPair(text);
        searchInPlace([&] {
            if (!reduceInPlace(&pair, true)) return;
            for (;;) {
                levels++;
                for (ForestNode* c = pair[1]->next; c != pair[1]; c = c->next)
                    ASSERT_FALSE(isLeaf(c)) << text << "leaf " << c->id << " level " << levels;
                if (agrees(pair)) break;
                tip = firstCherry(pair[0]);
                if (tip == nullptr) break;
                const int spent = cutOnRandomBranch(rnd, pair);
                ForestNode* const before = isolated;
                if (spent < 0 || !reduceInPlace(&pair, false)) break;
                if (isolated != before) finished++;
            }
        });
        unloadPair();
    }
    EXPECT_GT(levels, 300);
    EXPECT_GT(finished, 100);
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
