// The cycles of finished components (the two-tree search's bound that sees cycles) and the table
// of forests whose agreement forests within their cuts are all cyclic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "input/input_trees.h"
#include "input/node_pool.h"
#include "search/clusters.h"
#include "search/dead_ends.h"
#include "search/finished_cycle.h"
#include "search/search_state.h"
#include "test_support.h"

namespace {

using namespace quibo;

// Components {a,b} and {c,d}: in tree 0 the root of {a,b} lies above (c,d), in tree 1 the root of
// {c,d} lies above (a,b), a cycle of two.
const char* const kOneCycle = "((a,(c,d)),b);\n((c,(a,b)),d);\n";
const char* const kNoCycle = "((a,(c,d)),b);\n((a,(c,d)),b);\n";
// Two such cycles side by side, on {a,b},{c,d} and {e,f},{g,h}.
const char* const kTwoCycles = "(((a,(c,d)),b),((e,(g,h)),f));\n(((c,(a,b)),d),((g,(e,f)),h));\n";

class FinishedComponentsTest : public ::testing::Test {
protected:
    void load(const char* text) {
        test::loadTrees(text);
        loaded = true;
        b[0] = 0;
        b[1] = 1;
        // Forest 2's head: the component of the dummy, rooted at tree 1's added root.
        head = allocateNode("test head");
        head->origin = hqq[1];
        head->next = head;
        head->prev = head;
        pair = ForestPair{nullptr, head};
    }

    int id(const char* label) {
        for (int i = 0; i < leaves - 1; i++) {
            if (std::strcmp(wordList[i], label) == 0) return i + 1;
        }
        ADD_FAILURE() << "no leaf " << label;
        return 1;
    }

    // A finished component of two leaves, rooted where they meet in tree 1, pushed as the search
    // pushes them, newest first.
    void finish(const char* x, const char* y) {
        ForestNode* e = allocateNode("test entry");
        e->origin = lca_f(1, id(x), id(y));
        e->next = isolated;
        isolated = e;
    }
    void finishLeaf(const char* x) {
        ForestNode* e = allocateNode("test entry");
        e->origin = direct[1][id(x) - 1];
        e->next = isolated;
        isolated = e;
    }

    void expectScratchClear() {
        for (int t = 0; t < 2; t++)
            for (int i = 0; i < total; i++) EXPECT_EQ(direct[t][i]->debug, 0) << "tree " << t << " node " << i + 1;
    }

    void TearDown() override {
        while (isolated != nullptr) {
            ForestNode* e = isolated;
            isolated = e->next;
            freeNode(e);
        }
        releaseCyclicEnds();
        releaseFinishedCycle();
        if (head != nullptr) freeNode(head);
        if (loaded) {
            for (int t = 0; t < numInputTrees; t++) resetScratch(t);
            test::unloadTrees();
        }
    }

    bool loaded = false;
    ForestNode* head = nullptr;
    ForestPair pair{nullptr, nullptr};
};

struct CycleCase {
    const char* trees;
    std::vector<std::pair<const char*, const char*>> finished;
    int limit;
    int cycles;
};

TEST_F(FinishedComponentsTest, CountsCyclesWithNoComponentInCommon) {
    const CycleCase cases[] = {
        {kOneCycle, {{"a", "b"}, {"c", "d"}}, 3, 1},
        {kNoCycle, {{"a", "b"}, {"c", "d"}}, 3, 0},
        {kTwoCycles, {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}}, 5, 2},
        {kTwoCycles, {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}}, 1, 1},
        // One side's cycle only: {e,f} finished alone closes none.
        {kTwoCycles, {{"a", "b"}, {"c", "d"}, {"e", "f"}}, 5, 1},
        {kOneCycle, {{"a", "b"}, {"c", "d"}}, 0, 0},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trees << " limit " << c.limit);
        load(c.trees);
        for (const auto& [x, y] : c.finished) finish(x, y);
        EXPECT_EQ(disjointFinishedCycles(&pair, c.limit), c.cycles);
        expectScratchClear();
        TearDown();
        loaded = false;
        head = nullptr;
    }
}

// A component of one leaf roots at that leaf, above nothing: it is on no cycle, and it bounds the
// walk of the component above it, which would otherwise take its leaf in.
TEST_F(FinishedComponentsTest, LeavesAloneCloseNoCycleAndBoundTheOthers) {
    load(kOneCycle);
    finishLeaf("a");
    finish("a", "b");   // its walk from where a and b meet in tree 1 stops at a: {b}
    finish("c", "d");
    // {b} and {c,d} alone: b is a leaf of both trees, so no cycle.
    EXPECT_EQ(disjointFinishedCycles(&pair, 3), 0);
    expectScratchClear();
}

TEST_F(FinishedComponentsTest, CyclicEndsHoldForTheForestWithAsManyCutsOrFewer) {
    load(kOneCycle);
    finish("a", "b");
    noteCyclicEnd(&pair, 3);
    EXPECT_TRUE(knownCyclicEnd(&pair, 3));
    EXPECT_TRUE(knownCyclicEnd(&pair, 1));
    EXPECT_FALSE(knownCyclicEnd(&pair, 4));
    // Another forest is not known, and a larger note replaces a smaller one.
    finish("c", "d");
    EXPECT_FALSE(knownCyclicEnd(&pair, 0));
    noteCyclicEnd(&pair, 2);
    noteCyclicEnd(&pair, 5);
    noteCyclicEnd(&pair, 4);
    EXPECT_TRUE(knownCyclicEnd(&pair, 5));
    releaseCyclicEnds();
    EXPECT_FALSE(knownCyclicEnd(&pair, 0));
}

}  // namespace
