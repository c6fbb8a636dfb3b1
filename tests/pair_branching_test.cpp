// The two-way branch of the two-tree search where the lone leaf is a collapsed subtree: where it
// is a whole cluster of both input trees it is taken, elsewhere all three branches stay, and the
// distances stay the brute force's.
#include <gtest/gtest.h>

#include <string>

#include "search/branching.h"
#include "search/cuts.h"
#include "search/forest_pair.h"
#include "search/pair_branching.h"
#include "search/search_state.h"
#include "search/undo_log.h"
#include "test_support.h"

namespace {

using namespace quibo;

class PairBranching : public test::PairSearchTest {
protected:
    // The branch left out at the first cherry of the pair reduced as the search's first level
    // reduces it, with the leaves of Tree 1 named in cut cut in both trees first.
    int leftOutAfterCutting(const std::string& text, const char* cut) {
        loadPair(text);
        int leftOut = -1;
        searchInPlace([&] {
            if (cut != nullptr) {
                for (ForestNode* v : test::nodesOf(pair[0])) {
                    if (isLeaf(v) && v->origin->id < leaves && wordList[v->origin->id - 1] == std::string(cut)) {
                        ForestNode* mate = v->mate;
                        cutLeafInTree1(v);
                        cutLeafInTree2(mate);
                        break;
                    }
                }
            }
            ASSERT_TRUE(reduceInPlace(&pair, true));
            ASSERT_FALSE(agrees(pair));
            leftOut = leafBranchLeftOut(&pair, firstCherry(pair[0]));
        });
        return leftOut;
    }
};

// (x,y) collapses into one leaf S. Tree 1 has the cherry of a and S, Forest 2 holds ((a,b),S):
// b hangs alone next to a.
TEST_F(PairBranching, LeavesOutTheLeafBranchOfAWholeCommonCluster) {
    EXPECT_NE(leftOutAfterCutting("(((a,(x,y)),b),d);\n(((a,b),(x,y)),d);\n", nullptr), 0);
    // The same with the lone leaf an input leaf, as before.
    EXPECT_NE(leftOutAfterCutting("(((a,c),b),d);\n(((a,b),c),d);\n", nullptr), 0);
}

// z sits inside (x,y)'s clusters of both input trees, in different places, so (x,y) collapses
// only once z is cut, and z's component roots below S's root: an arc may leave {S}.
TEST_F(PairBranching, KeepsAllThreeWhereLeavesWereCutFromBelowTheCollapsedRoot) {
    EXPECT_EQ(leftOutAfterCutting("(((a,(x,(y,z))),b),d);\n(((a,b),((x,y),z)),d);\n", "z"), 0);
}

}  // namespace
