// The forests the searches have searched in vain, and each search ending there when it meets one
// again.
#include "search/dead_ends.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "input/input_trees.h"
#include "search/branching.h"
#include "search/cuts.h"
#include "search/multi_tree_search.h"
#include "search/two_tree_search.h"
#include "search/search_state.h"
#include "search/undo_log.h"
#include "test_support.h"

namespace quibo {
namespace {

class DeadEnds : public test::AllTreesSearchTest {
protected:
    // Cuts the leaves of tree 0 with these ids off in Forest 2, in this order; each node of tree 0
    // leads through its twin to the node of Forest 2 that stands for it.
    void cutLeaves(std::initializer_list<int> ids) {
        for (int id : ids) cutNodeInTree2(pair[1], direct[0][id - 1]->twin);
    }
};

TEST_F(DeadEnds, KnowAForestWhateverTheOrderOfItsCuts) {
    std::mt19937 rnd(3);
    loadFirstLevel(test::randomTreesText(rnd, 12, {4, 4}));
    searchInPlace([&] {
        std::size_t mark = undoMark();
        cutLeaves({3, 7});
        noteDeadEnd(&pair, 3);
        undoTo(mark);
        EXPECT_FALSE(knownDeadEnd(&pair, 0)) << "the forest before the cuts";
        cutLeaves({7, 3});
        EXPECT_TRUE(knownDeadEnd(&pair, 3));
        EXPECT_TRUE(knownDeadEnd(&pair, 1));
        EXPECT_FALSE(knownDeadEnd(&pair, 4)) << "more cuts left than it was searched with";
        undoTo(mark);
        cutLeaves({7});
        EXPECT_FALSE(knownDeadEnd(&pair, 0));
        cutLeaves({3, 5});
        EXPECT_FALSE(knownDeadEnd(&pair, 0));
        undoTo(mark);
    });
}

// Enough forests to make the table grow several times: each keeps what it was noted with.
TEST_F(DeadEnds, KeepEveryForestAsTheTableGrows) {
    std::mt19937 rnd(4);
    loadFirstLevel(test::randomTreesText(rnd, 100, {10, 10}));
    const int n = leaves - 1;
    auto cutsOf = [](int x, int y) { return (x * 7 + y) % 5; };
    searchInPlace([&] {
        for (int pass = 0; pass < 2; pass++) {
            for (int x = 1; x <= n; x++) {
                for (int y = x + 1; y <= n; y++) {
                    const std::size_t mark = undoMark();
                    cutLeaves({x, y});
                    if (pass == 0) {
                        noteDeadEnd(&pair, cutsOf(x, y));
                    } else {
                        ASSERT_TRUE(knownDeadEnd(&pair, cutsOf(x, y))) << x << " " << y;
                        ASSERT_FALSE(knownDeadEnd(&pair, cutsOf(x, y) + 1)) << x << " " << y;
                    }
                    undoTo(mark);
                }
            }
        }
    });
}

// The processes of a deepening loop share one table: what one of them notes, another knows in the
// same budget, and nothing of it in the next.
TEST_F(DeadEnds, ANoteOfOneProcessIsKnownToTheOthersInItsBudgetAlone) {
    std::mt19937 rnd(5);
    loadFirstLevel(test::randomTreesText(rnd, 12, {4, 4}));
    shareDeadEnds();
    searchInPlace([&] {
        const std::size_t mark = undoMark();
        cutLeaves({3, 7});
        const pid_t pid = fork();
        if (pid == 0) {
            noteDeadEnd(&pair, 3);
            _exit(0);
        }
        int status = 1;
        waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(knownDeadEnd(&pair, 3));
        EXPECT_FALSE(knownDeadEnd(&pair, 4));
        undoTo(mark);
        cutLeaves({3});
        EXPECT_FALSE(knownDeadEnd(&pair, 0)) << "another forest";
        undoTo(mark);
        cutLeaves({7, 3});
        nextBudgetOfDeadEnds(1);
        EXPECT_FALSE(knownDeadEnd(&pair, 0)) << "a note of the budget before";
        undoTo(mark);
    });
    stopSharingDeadEnds();
}

// Two processes noting at once: every forest is known with what it was noted with, none with
// more, whichever process wrote it.
TEST_F(DeadEnds, TwoProcessesNotingAtOnceKeepEveryForestWhole) {
    std::mt19937 rnd(6);
    loadFirstLevel(test::randomTreesText(rnd, 60, {10, 10}));
    const int n = leaves - 1;
    auto cutsOf = [](int x, int y) { return (x * 5 + y) % 7; };
    auto noteHalf = [&](int half) {
        for (int x = 1; x <= n; x++) {
            for (int y = x + 1; y <= n; y++) {
                if ((x + y) % 2 != half) continue;
                const std::size_t mark = undoMark();
                cutLeaves({x, y});
                noteDeadEnd(&pair, cutsOf(x, y));
                undoTo(mark);
            }
        }
    };
    shareDeadEnds();
    // Room for every forest, so that none gives its slot up.
    nextBudgetOfDeadEnds(n * n);
    searchInPlace([&] {
        const pid_t pid = fork();
        if (pid == 0) {
            noteHalf(1);
            _exit(0);
        }
        noteHalf(0);
        int status = 1;
        waitpid(pid, &status, 0);
        ASSERT_EQ(status, 0);
        for (int x = 1; x <= n; x++) {
            for (int y = x + 1; y <= n; y++) {
                const std::size_t mark = undoMark();
                cutLeaves({x, y});
                ASSERT_TRUE(knownDeadEnd(&pair, cutsOf(x, y))) << x << " " << y;
                ASSERT_FALSE(knownDeadEnd(&pair, cutsOf(x, y) + 1)) << x << " " << y;
                undoTo(mark);
            }
        }
    });
    stopSharingDeadEnds();
}

// A forest that another process shows it is searching below is put off where that is allowed,
// entered where not, and known once that process has searched it in vain.
TEST_F(DeadEnds, AForestAnotherProcessSearchesIsPutOffUntilItIsKnown) {
    std::mt19937 rnd(7);
    loadFirstLevel(test::randomTreesText(rnd, 12, {4, 4}));
    shareDeadEnds();
    searchInPlace([&] {
        cutLeaves({2, 5});
        int toParent[2];
        int toChild[2];
        ASSERT_EQ(pipe(toParent), 0);
        ASSERT_EQ(pipe(toChild), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            const Visit visit = visitForest(&pair, 2, false, true);
            char c = 'v';
            if (write(toParent[1], &c, 1) != 1 || read(toChild[0], &c, 1) != 1) _exit(2);
            leaveForest(&pair, 2, visit, true);
            _exit(visit == Visit::enteredAndShown ? 0 : 3);
        }
        char c = 0;
        ASSERT_EQ(read(toParent[0], &c, 1), 1);
        EXPECT_EQ(visitForest(&pair, 2, true, false), Visit::putOff);
        EXPECT_EQ(visitForest(&pair, 2, false, false), Visit::entered);
        EXPECT_EQ(write(toChild[1], &c, 1), 1);
        int status = 1;
        waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(visitForest(&pair, 2, true, false), Visit::deadEnd);
        EXPECT_EQ(visitForest(&pair, 3, true, false), Visit::entered) << "more cuts left";
        for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
    });
    stopSharingDeadEnds();
}

// Within one search, a budget searched in vain ends at its first node the second time, while one
// more cut, or a budget that succeeds, is searched again.
TEST_F(DeadEnds, ASearchInVainIsNotRepeated) {
    std::mt19937 rnd(8);
    int cases = 0;
    for (int round = 0; round < 20 && cases < 4; round++) {
        loadFirstLevel(test::randomTreesText(rnd, 12 + round % 6, {3 + round % 3, 4}));
        int least = 0;
        for (nodesOfOneCall(least); found == 0; nodesOfOneCall(least)) least++;
        if (least >= 2) {
            searchInPlace([&] {
                if (nodesOfOneCall(least - 1) == 1) return;
                cases++;
                EXPECT_EQ(found, 0);
                EXPECT_EQ(nodesOfOneCall(least - 1), 1) << "round " << round;
                EXPECT_EQ(found, 0);
                EXPECT_GT(nodesOfOneCall(least), 1);
                EXPECT_EQ(found, 1);
                EXPECT_GT(nodesOfOneCall(least), 1) << "round " << round;
                EXPECT_EQ(found, 1);
            });
        }
        unloadFirstLevel();
    }
    EXPECT_EQ(cases, 4);
}

class PairDeadEnds : public test::PairSearchTest {};

// The pairwise search notes its forests searched in vain too.
TEST_F(PairDeadEnds, ASearchInVainIsNotRepeated) {
    std::mt19937 rnd(2);
    int cases = 0;
    for (int round = 0; round < 20 && cases < 4; round++) {
        loadPair(test::randomTreesText(rnd, 14 + round % 6, {4 + round % 3}));
        const int d = distanceOfPair();
        if (d >= 2) {
            searchInPlace([&] {
                if (nodesOfOneCall(d - 1) == 1) return;
                cases++;
                EXPECT_EQ(found, 0);
                EXPECT_EQ(nodesOfOneCall(d - 1), 1) << "round " << round;
                EXPECT_GT(nodesOfOneCall(d), 1);
                EXPECT_EQ(found, 1);
            });
        }
        unloadPair();
    }
    EXPECT_EQ(cases, 4);
}

}  // namespace
}  // namespace quibo
