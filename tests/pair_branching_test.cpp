// The two-way branch of the two-tree search where the lone leaf is a collapsed subtree, also one
// with leaves cut out from below its root (the distances it gives are the brute force's in
// hybridization_oracle_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "input/input_trees.h"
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
    // The leaf whose branch is left out at the first cherry of the pair reduced as the search's
    // first level reduces it, after the leaf named cut is cut in both trees: its label, "" for
    // none, "collapsed" for a collapsed subtree.
    std::string leftOutAfterCutting(const std::string& text, const char* cut) {
        loadPair(text);
        std::string leftOut = "?";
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
            ForestNode* cherry = firstCherry(pair[0]);
            const int side = leafBranchLeftOut(cherry);
            ForestNode* leaf = side == 1 ? cherry->leftChild : cherry->rightChild;
            leftOut = side == 0 ? "" : leaf->origin->id < leaves ? wordList[leaf->origin->id - 1] : "collapsed";
        });
        unloadPair();
        return leftOut;
    }
};

// Tree 1 has the cherry of a and the lone leaf, Forest 2 holds ((a,b),lone): b hangs alone next
// to a, and the branch that cuts a is left out.
TEST_F(PairBranching, LeavesOutTheBranchOfTheLeafNextToTheLoneSubtree) {
    struct Case {
        const char* trees;
        const char* cut;
    };
    const Case cases[] = {
        // An input leaf c.
        {"(((a,c),b),d);\n(((a,b),c),d);\n", nullptr},
        // (x,y) collapses into one leaf, a whole cluster of both input trees.
        {"(((a,(x,y)),b),d);\n(((a,b),(x,y)),d);\n", nullptr},
        // z sits inside (x,y)'s clusters of both input trees, in different places, so (x,y)
        // collapses only once z is cut, and z's component roots below the collapsed root.
        {"(((a,(x,(y,z))),b),d);\n(((a,b),((x,y),z)),d);\n", "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trees);
        EXPECT_EQ(leftOutAfterCutting(c.trees, c.cut), "a");
    }
}

// Two subtrees hang off the path between a and c: all three branches stay.
TEST_F(PairBranching, KeepsAllThreeWhereTwoSubtreesHangOffThePath) {
    EXPECT_EQ(leftOutAfterCutting("((((a,c),b),e),d);\n((((a,b),e),c),d);\n", nullptr), "");
}

}  // namespace
