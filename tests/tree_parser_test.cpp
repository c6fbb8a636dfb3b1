#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "input/stackstructure2.h"
#include "input/tree_parser.h"
#include "test_support.h"

using namespace quibo;

namespace {

using quibo::test::ChildResult;
using quibo::test::contentsFromStart;
using quibo::test::fileHolding;
using quibo::test::inChild;

// Parses in a child; the child prints the parser's own lines, then "--\n" and the edge list.
ChildResult parse(const std::string& numberedText) {
    return inChild([&] {
        std::FILE* edges = readInData(fileHolding(numberedText));
        std::printf("--\n%s", contentsFromStart(edges).c_str());
    });
}

// Edge-list lines are separated by '/' here, as "4/5 2/5 1".
std::string lines(const std::string& slashed) {
    std::string s;
    for (char c : slashed) s += c == '/' ? '\n' : c;
    return s + "\n";
}

struct EdgeListCase {
    const char* numberedText;
    const char* message;   // the parser's lines before the file; the run goes on after them
    const char* edgeLines;
};

const EdgeListCase kEdgeLists[] = {
    {"((1,2),3);", "", "4/5 2/5 1/6 3/6 5/7 4/7 6"},
    // ',' joins from the left, with or without parentheses.
    {"(1,2,3);", "", "4/5 2/5 1/6 3/6 5/7 4/7 6"},
    {"1,2,3;", "", "4/5 2/5 1/6 3/6 5/7 4/7 6"},
    {"(1,(2,3));", "", "4/5 3/5 2/6 5/6 1/7 4/7 6"},
    {"((1,2),(3,4));", "", "5/6 2/6 1/7 4/7 3/8 7/8 6/9 5/9 8"},
    {"(4,(1,(3,2)));", "", "5/6 2/6 3/7 6/7 1/8 7/8 4/9 5/9 8"},
    // One leaf; redundant parentheses only group.
    {"1;", "", "2/3 2/3 1"},
    {"((1));", "", "2/3 2/3 1"},
    {"(((1,2)),3);", "", "4/5 2/5 1/6 3/6 5/7 4/7 6"},
    // A number of several digits is one leaf; the dummy follows the largest number.
    {"(12,3);", "", "13/14 3/14 12/15 13/15 14"},
    {"(1,5);", "", "6/7 5/7 1/8 6/8 7"},
    // Runs of digits stop growing at 1,000,000,000, both as tokens and for the dummy.
    {"(999999999,1);", "", "1000000000/1000000001 1/1000000001 999999999/1000000002 1000000000/1000000002 1000000001"},
    {"(1000000000,1);", "", "1000000001/1000000002 1/1000000002 1000000000/1000000003 1000000001/1000000003 1000000002"},
    {"(99999999999999999999,1);", "",
     "1000000001/1000000002 1/1000000002 1000000000/1000000003 1000000001/1000000003 1000000002"},
    // Texts that draw a message but still give a complete file.
    {";", "Empty expression.\n", "1/2 1/2 1"},
    {"(1,2;", "Bad expression 1.\n", "3/4 2/4 1/5 3/5 4"},
    {"1,2,;", "Bad expression 1.\n", "3/4 2/4 1/5 3/5 4"},
    {"1,(2;", "Bad expression 1.\n", "3/4 3/4 3"},
    {"((1,2),3;", "Bad expression 1.\n", "4/5 2/5 1/6 3/6 5/7 4/7 6"},
    {"(,);", "Bad expression 2.\n", "1/2 1/2 1"},
    {"(;", "Bad expression 2.\n", "1/2 1/2 1"},
};

TEST(TreeParser, WritesEdgeLists) {
    for (const auto& c : kEdgeLists) {
        ChildResult r = parse(c.numberedText);
        EXPECT_EQ(r.status, 0) << c.numberedText;
        EXPECT_EQ(r.out, std::string(c.message) + "--\n" + lines(c.edgeLines)) << c.numberedText;
    }
}

struct FatalCase {
    const char* numberedText;
    const char* message;
};

const FatalCase kFatal[] = {
    {"();", "Bad expression 4.\n"},
    {"(1,);", "Bad expression 4.\n"},
    {"1);", "Bad expression 4.\n"},
    {"((1,2),3));", "Bad expression 4.\n"},
    {"(1)2;", "Bad expression 6.\n"},
    {"1(2,3);", "Bad expression 6.\n"},
    {"((1,2)3,4);", "Bad expression 6.\n"},
    {"(,1);", "Bad expression 7.\n"},
    {"1,,2;", "Bad expression 7.\n"},
    {")1;", "Bad expression 7.\n"},
};

TEST(TreeParser, MalformedTextsEndTheProcess) {
    for (const auto& c : kFatal) {
        ChildResult r = parse(c.numberedText);
        EXPECT_EQ(r.status, 1) << c.numberedText;
        EXPECT_EQ(r.out, c.message) << c.numberedText;
    }
}

int openDescriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

TEST(TreeParser, ClosesTheTextAndReturnsTheFileAtItsEnd) {
    const int before = openDescriptors();
    std::FILE* edges = readInData(fileHolding("((1,2),3);"));
    EXPECT_EQ(std::fgetc(edges), EOF) << "the edge-list file is returned without rewinding";
    EXPECT_EQ(contentsFromStart(edges), lines("4/5 2/5 1/6 3/6 5/7 4/7 6"));
    EXPECT_EQ(openDescriptors(), before + 1) << "only the edge-list file stays open";
    std::fclose(edges);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(head, nullptr) << "the token stack is deleted";
}

TEST(TreeParser, NextTokenReadsWholeNumbersAndSingleCharacters) {
    char text[] = "12,(345)99999999999;";
    buffer = text;
    int index = 0;
    struct Expected {
        bool isNumber;
        int value;
        char character;
        int indexAfter;
    };
    const Expected expected[] = {
        {true, 12, 0, 2},   {false, 0, ',', 3},          {false, 0, '(', 4},  {true, 345, 0, 7},
        {false, 0, ')', 8}, {true, 1000000000, 0, 19},   {false, 0, ';', 20},
    };
    for (const auto& e : expected) {
        Token* t = nextToken(&index);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->isNumber, e.isNumber ? 1 : 0) << "at " << e.indexAfter;
        if (e.isNumber) {
            EXPECT_EQ(t->value, e.value);
        } else {
            EXPECT_EQ(t->character, e.character);
        }
        EXPECT_EQ(index, e.indexAfter);
        std::free(t);
    }
    buffer = nullptr;
}

// Through the program: fatal parser messages end the run on the spot; the others let it go on.
TEST(TreeParser, FatalMessageIsTheRunsOnlyOutput) {
    auto r = test::runOnTrees("((A,B),C);\n(A)B;\n((A,B),C);\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Bad expression 6.\n");
}

TEST(TreeParser, RunGoesOnAfterAMessageWhenTheFileIsATree) {
    auto r = test::runOnTrees("((A,B),C;\n((A,C),B);\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("Bad expression 1.\nThe distance between tree 0 and tree 1 is 1\n", 0), 0u) << r.out;
}

}  // namespace
