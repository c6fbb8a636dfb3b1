// Trees of a size where the tree input's look-ups and tables, and the depth of the walks, decide
// whether a run ends at all; through the program, and the entry's thread on its own.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "test_support.h"

namespace {

using quibo::test::caterpillarPair;
using quibo::test::inChild;
using quibo::test::runOnTrees;
using quibo::test::withoutSeconds;

// Builds the whole report expected for two trees one move apart; the leaf count is the labels plus
// one, for the added dummy leaf, and the times are compared only after withoutSeconds.
std::string reportOfOneMove(int labels) {
    return std::string("The distance between tree 0 and tree 1 is 1\n#leaves: ")
               .append(std::to_string(labels + 1))
               .append("\n"
           "#trees: 2.  #different trees: 2.\n\n"
           "A quick upper bound on the reticulation number: 1\n\n"
           "*** MAAF bound: 1 ***\n"
           "Time spent on computing the rMAAF bound: N(s)\n\n"
           "Total time: N(s)\n");
}

// A random tree on t1..tn, and the same with t1 moved to the top: (t1,rest).
std::string randomPairOneMoveApart(int n, unsigned seed) {
    std::mt19937 rng(seed);
    // Both lists stay index-aligned: entry i of without is entry i of withLeaf1 with t1 pruned,
    // and the empty string stands for a subtree holding only t1.
    std::vector<std::string> withLeaf1, without;
    for (int i = 1; i <= n; i++) {
        withLeaf1.push_back(std::string("t").append(std::to_string(i)));
        without.push_back(i == 1 ? std::string() : withLeaf1.back());
    }
    auto joined = [](const std::string& a, const std::string& b) {
        return std::string("(").append(a).append(",").append(b).append(")");
    };
    while (withLeaf1.size() > 1) {
        // Removes entry i by moving the last entry into its place, so calling it with the same
        // index on both lists keeps them aligned.
        auto take = [&](std::vector<std::string>& v, std::size_t i) {
            std::string s = std::move(v[i]);
            v[i] = std::move(v.back());
            v.pop_back();
            return s;
        };
        std::size_t i = rng() % withLeaf1.size();
        std::string a = take(withLeaf1, i), a2 = take(without, i);
        // Drawn after the first removal, so j ranges over the entries still left and never picks a
        // again.
        std::size_t j = rng() % withLeaf1.size();
        std::string b = take(withLeaf1, j), b2 = take(without, j);
        withLeaf1.push_back(joined(a, b));
        // Where one side is only t1, the other side stands alone, so t1 drops out together with
        // its join.
        without.push_back(a2.empty() ? b2 : b2.empty() ? a2 : joined(a2, b2));
    }
    return withLeaf1[0] + ";\n" + joined("t1", without[0]) + ";\n";
}

struct LargeCase {
    const char* name;
    int labels;
    std::string trees;
};

TEST(LargeTrees, PairsOneMoveApartRunToTheEnd) {
    const LargeCase cases[] = {
        {"caterpillars", 200000, caterpillarPair(200000)},
        {"random trees", 100000, randomPairOneMoveApart(100000, 13)},
    };
    for (const auto& c : cases) {
        // Runs the whole program on each pair, so the build, tables and walks must all finish at
        // this size.
        auto r = runOnTrees(c.trees);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(withoutSeconds(r.out), reportOfOneMove(c.labels)) << c.name;
    }
}

TEST(EntryThread, GivesTheStatusOfItsWork) {
    EXPECT_EQ(quibo::runOnStack(std::size_t{1} << 20, [] { return 7; }), 7);
}

TEST(EntryThread, StackThatCannotBeHadEndsTheRun) {
    // A stack of 2^62 bytes cannot be had; running in a child lets the test see the exit status
    // and message.
    auto r = inChild([] { quibo::runOnStack(std::size_t{1} << 62, [] { return 0; }); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Out of memory(41).\n");
}

}  // namespace
