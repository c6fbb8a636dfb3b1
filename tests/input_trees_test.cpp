#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "driver/run_state.h"
#include "input/input_trees.h"
#include "test_support.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace quibo;

namespace {

class InputTrees : public ::testing::Test {
protected:
    void TearDown() override {
        if (loaded) test::unloadTrees();
    }
    void load(const std::string& text) {
        test::loadTrees(text);
        loaded = true;
    }
    static ForestNode* node(int t, int id) { return direct[t][id - 1]; }
    static int idOf(const ForestNode* v) { return v == nullptr ? 0 : v->id; }
    bool loaded = false;
};

// Independent of the table: climb from a to the root, then from b to the first node on that path.
ForestNode* climbLca(ForestNode* a, ForestNode* b) {
    std::vector<ForestNode*> path;
    for (ForestNode* v = a; v != nullptr; v = v->parent) path.push_back(v);
    for (ForestNode* v = b; v != nullptr; v = v->parent) {
        for (ForestNode* w : path) {
            if (w == v) return v;
        }
    }
    return nullptr;
}

TEST_F(InputTrees, BuildsTheNodesOfTheFirstTree) {
    load("((A,B),C);\n((A,C),B);\n");
    EXPECT_EQ(leaves, 4);
    EXPECT_EQ(total, 7);
    EXPECT_EQ(arraySize, 9);
    ASSERT_EQ(numLabels, 3);
    EXPECT_STREQ(wordList[0], "A");
    EXPECT_STREQ(wordList[1], "B");
    EXPECT_STREQ(wordList[2], "C");

    struct Row {
        int id, left, right, parent, leafRank;   // 0 for null; leafRank -1 where none is given
    };
    const Row tree0[] = {
        {1, 0, 0, 5, 4}, {2, 0, 0, 5, 3}, {3, 0, 0, 6, 2}, {4, 0, 0, 7, 1},
        {5, 2, 1, 6, -1}, {6, 3, 5, 7, -1}, {7, 4, 6, 0, -1},
    };
    // ((1,3),2): 5 joins 1 and 3, 6 joins 5 and 2; the later subtree is the left child.
    const Row tree1[] = {
        {1, 0, 0, 5, 4}, {2, 0, 0, 6, 2}, {3, 0, 0, 5, 3}, {4, 0, 0, 7, 1},
        {5, 3, 1, 6, -1}, {6, 2, 5, 7, -1}, {7, 4, 6, 0, -1},
    };
    const Row* trees[] = {tree0, tree1};
    for (int t = 0; t < 2; t++) {
        for (int i = 0; i < 7; i++) {
            const Row& r = trees[t][i];
            ForestNode* v = node(t, r.id);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->id, r.id);
            EXPECT_EQ(idOf(v->leftChild), r.left) << "tree " << t << " node " << r.id;
            EXPECT_EQ(idOf(v->rightChild), r.right) << "tree " << t << " node " << r.id;
            EXPECT_EQ(idOf(v->parent), r.parent) << "tree " << t << " node " << r.id;
            if (r.leafRank > 0) {
                EXPECT_EQ(v->leafRank, r.leafRank) << "tree " << t << " node " << r.id;
            }
            EXPECT_EQ(v->origin, v);
            EXPECT_EQ(v->type, r.id == 7 ? -1 : 0);
        }
        ForestNode* root = node(t, 7);
        EXPECT_EQ(hqq[t], root);
        EXPECT_EQ(root->next, root);
        EXPECT_EQ(root->prev, root);
    }
}

TEST_F(InputTrees, LcaAnswersForTheFirstTree) {
    load("((A,B),C);\n((A,C),B);\n");
    struct Pair {
        int a, b, lca;
    };
    const Pair pairs[] = {{1, 2, 5}, {1, 3, 6}, {2, 3, 6}, {1, 4, 7}, {4, 3, 7},
                          {5, 1, 5}, {2, 6, 6}, {6, 7, 7}, {5, 4, 7}, {3, 5, 6}};
    for (const auto& p : pairs) {
        EXPECT_EQ(idOf(lca_f(0, p.a, p.b)), p.lca) << p.a << "," << p.b;
        EXPECT_EQ(idOf(lca_f(0, p.b, p.a)), p.lca) << p.b << "," << p.a;
    }
    EXPECT_EQ(idOf(lca_f(1, 1, 3)), 5);
    EXPECT_EQ(idOf(lca_f(1, 1, 2)), 6);
}

TEST_F(InputTrees, LcaTableMatchesClimbingForEveryPair) {
    load("((((a,b),c),d),(e,f));\n((((e,d),c),b),(a,f));\n(((a,c),(b,d)),(e,f));\n"
         "((a,(b,(c,d))),(e,f));\n(((f,b),c),((d,a),e));\n(a,(b,(c,(d,(e,f)))));\n");
    for (int t = 0; t < numTrees; t++) {
        for (int a = 1; a <= total; a++) {
            for (int b = 1; b <= total; b++) {
                if (a == b) continue;
                ASSERT_EQ(lca_f(t, a, b), climbLca(node(t, a), node(t, b)))
                    << "tree " << t << " nodes " << a << "," << b;
            }
        }
    }
}

TEST_F(InputTrees, LcaOfANodeWithItselfIsNull) {
    load("((((a,b),c),d),(e,f));\n((((e,d),c),b),(a,f));\n");
    for (int t = 0; t < numTrees; t++) {
        for (int a = 1; a <= total; a++) EXPECT_EQ(lca_f(t, a, a), nullptr) << "tree " << t << " node " << a;
    }
}

// Caterpillars are as high as they have leaves: the build, the ranks and the table must not
// recurse once per level.
TEST(InputTreesHigh, CaterpillarsAreBuiltOnASmallStack) {
    EXPECT_EQ(test::statusOnSmallStack([] {
                  const int n = 100000;
                  test::loadTrees(test::caterpillarPair(n));
                  bool right = leaves == n + 1 && postOrder2(hqq[0], 1) == n + 2;
                  // The later subtree is the left child: ranks run against the text order.
                  for (int i = 1; i <= n; i++) right = right && direct[0][i - 1]->leafRank == n + 2 - i;
                  right = right && direct[1][0]->leafRank == 3 && direct[1][n - 1]->leafRank == 2;
                  for (int i = 2; i < n; i++) right = right && direct[1][i - 1]->leafRank == n + 3 - i;
                  // Joins are numbered from the innermost pair out.
                  right = right && lca_f(0, n - 1, n)->id == n + 2 && lca_f(0, 1, n)->id == 2 * n &&
                          lca_f(0, 1, leaves)->id == total && lca_f(1, 1, n)->id == n + 2 &&
                          lca_f(1, 1, 2)->id == 2 * n;
                  return right ? 0 : 2;
              }),
              0);
}

TEST_F(InputTrees, EveryNodeIsNumberedAboveItsDescendantsAndScratchIsClear) {
    load("((((a,b),c),d),(e,f));\n((((e,d),c),b),(a,f));\n(((a,c),(b,d)),(e,f));\n");
    for (int t = 0; t < numTrees; t++) {
        for (int i = 1; i <= total; i++) {
            ForestNode* v = node(t, i);
            EXPECT_EQ(v->mark, 0) << "tree " << t << " node " << i;
            EXPECT_EQ(v->debug, 0) << "tree " << t << " node " << i;
            bool leaf = i <= leaves;
            EXPECT_EQ(v->leftChild == nullptr, leaf) << "tree " << t << " node " << i;
            EXPECT_EQ(v->rightChild == nullptr, leaf) << "tree " << t << " node " << i;
            if (i < total) {
                ASSERT_NE(v->parent, nullptr) << "tree " << t << " node " << i;
                EXPECT_GT(v->parent->id, i);
            }
        }
        EXPECT_EQ(node(t, total)->leftChild, node(t, leaves)) << "the dummy is the root's left child";
    }
}

TEST_F(InputTrees, LeafRanksFollowTheWalkFromTheAddedRoot) {
    load("((((a,b),c),d),(e,f));\n((((e,d),c),b),(a,f));\n");
    // First tree: the later subtree comes first, so the leaves rank in reverse text order.
    const int ranks[] = {7, 6, 5, 4, 3, 2, 1};   // a..f, then the dummy
    for (int i = 1; i <= leaves; i++) EXPECT_EQ(node(0, i)->leafRank, ranks[i - 1]) << "leaf " << i;
    for (int t = 0; t < numTrees; t++) EXPECT_EQ(postOrder2(hqq[t], 1), leaves + 1);
    EXPECT_EQ(postOrder2(nullptr, 5), 5);
}

TEST_F(InputTrees, InitialMatesWithTwoTreesRunBothWays) {
    load("((A,B),C);\n((A,C),B);\n");
    for (int i = 1; i <= leaves; i++) {
        EXPECT_EQ(node(0, i)->mate, node(1, i)) << "leaf " << i;
        EXPECT_EQ(node(1, i)->mate, node(0, i)) << "leaf " << i;
    }
    for (int t = 0; t < 2; t++) {
        for (int i = leaves + 1; i <= total; i++) EXPECT_EQ(node(t, i)->mate, nullptr) << "inner node " << i;
    }
}

TEST_F(InputTrees, InitialMatesWithThreeTreesRunInACircle) {
    load("((A,B),C);\n((A,C),B);\n((B,C),A);\n");
    for (int t = 0; t < 3; t++) {
        for (int i = 1; i <= leaves; i++) EXPECT_EQ(node(t, i)->mate, node((t + 1) % 3, i)) << t << "/" << i;
        for (int i = leaves + 1; i <= total; i++) EXPECT_EQ(node(t, i)->mate, nullptr) << t << "/" << i;
    }
}

TEST_F(InputTrees, TreeAfterAParserMessageIsBuiltFromItsLines) {
    // "1,2,;" draws "Bad expression 1.", yet its lines form the tree (1,2).
    testing::internal::CaptureStdout();
    load("(A,B);\nA,B,;\n");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bad expression 1.\n");
    EXPECT_EQ(total, 5);
    EXPECT_EQ(idOf(node(1, 4)->leftChild), 2);
    EXPECT_EQ(idOf(node(1, 4)->rightChild), 1);
    EXPECT_EQ(idOf(node(1, 5)->rightChild), 4);
}

std::size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The driver sets numTrees to the number of different trees before the release, which must
// still free every tree of the file, and each once.
TEST(InputTreesRelease, FreesEveryInputTreeExactlyOnce) {
    const std::string path = test::writeTempFile("((A,B),C);\n((A,B),C);\n((A,C),B);\n");
    auto loadAndRelease = [&] {
        loadInputTrees(path.c_str());
        numInputTrees = numTrees;
        numTrees = 2;
        test::unloadTrees();
    };
    // The C library keeps some buffers of its own after their first use, so one run against
    // another may differ by them; a leak of the program grows with every run instead.
    for (int i = 0; i < 3; i++) loadAndRelease();
    const std::size_t before = allocatedBytes();
    constexpr int kRuns = 100;
    for (int i = 0; i < kRuns; i++) loadAndRelease();
    const std::size_t after = allocatedBytes();
    EXPECT_LT(after, before + kRuns * 8) << "grew by " << after - before << " bytes in " << kRuns << " runs";
    EXPECT_EQ(hqq, nullptr);
    EXPECT_EQ(wordList, nullptr);
}

// Fatal conditions of the build, through the program.
struct BuildFailure {
    const char* trees;
    const char* before;   // the parser's lines
    const char* message;  // "%s" stands for the tree file's name
};

const BuildFailure kBuildFailures[] = {
    // Leaf counts 4, 3, 4.
    {"((A,B),C);(A,B);((A,B),C);", "", "The trees do not have the same leaf sets.\n"},
    // A later label equal to two entries writes "13": leaf count 14.
    {"((A,B),A);((A,B),A);", "", "The trees do not have the same leaf sets.\n"},
    {";;", "Empty expression.\nEmpty expression.\n", "The first tree is empty.\n"},
    {"(,);(,);", "Bad expression 2.\nBad expression 2.\n", "The first tree is empty.\n"},
    {"(,);(A,B);", "Bad expression 2.\nBad expression 2.\n", "The first tree is empty.\n"},
    // "(12,3);" reads as a leaf twelve: the first tree's count is not its labels plus one.
    {"(A B,C);(A B,C);", "", "Error in file %s\n"},
    // Eleven labels joined by separators: the number stops growing, and no table of that size
    // is asked for.
    {"(A B C D E F G H I J K,L);(A B C D E F G H I J K,L);", "", "Error in file %s\n"},
    // Two edge groups where three are read.
    {"((A,B),C);(A,C);((A,B),C);", "", "Error in file %s\n"},
    // A leaf twice under one node.
    {"((A,B),C);((A,A),C);((A,B),C);", "", "Error in file %s\n"},
    // A leaf under two nodes: "((1,2),1);" with n = 2 names node 1 again in the second group.
    {"(A,B);((A,B),A);", "", "Error in file %s\n"},
    // One leaf number more than n: the third group is not the added root's.
    {"((A,B),C);(((A,B),C),A);", "", "Error in file %s\n"},
    // "1,(3;" gives the groups 5 4 / 5 4: the dummy twice.
    {"((A,B),C);A,(C;((A,B),C);", "Bad expression 1.\n", "Error in file %s\n"},
};

TEST(InputTreesBuild, RejectsFilesThatDoNotGiveTrees) {
    for (const auto& c : kBuildFailures) {
        // A doubled slash shows that the name is printed as typed.
        std::string path = test::writeTempFile(c.trees);
        path.insert(path.find('/', 1), 1, '/');
        auto r = test::runQuibo(path);
        std::string message = c.message;
        auto at = message.find("%s");
        if (at != std::string::npos) message.replace(at, 2, path);
        EXPECT_EQ(r.status, 1) << c.trees;
        EXPECT_EQ(r.out, c.before + message) << c.trees;
    }
}

}  // namespace
