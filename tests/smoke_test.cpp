/*
 * Runs the built program end to end on two three-leaf trees one move apart.
 */
#include <gtest/gtest.h>

#include "test_support.h"

using quibo::test::runOnTrees;

TEST(Smoke, TwoTreesRunToTheEnd) {
    auto r = runOnTrees("((a,b),c);\n((a,c),b);\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("The distance between tree 0 and tree 1 is 1\n"), std::string::npos) << r.out;
}
