/*
 * Runs the quibo binary, and its time-bound parser directly, checking exit status and exact
 * stdout. A wrong argument count prints the usage and then one prompt before each character read,
 * stopping at y or Y or at end of input. An unopenable file or fewer than two semicolons ends with
 * status 1 and a one-line message. Full reports are compared after withoutSeconds, since the
 * timings differ between runs, and the RH bound lines appear only when the second argument reads
 * as 1 or more, or is absent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <regex>
#include <string>

#include "driver/entry.h"
#include "test_support.h"

using quibo::test::runCommand;
using quibo::test::runOnTrees;
using quibo::test::runQuibo;
using quibo::test::withoutSeconds;
using quibo::test::writeTempFile;

namespace {

// The whole output is compared byte for byte, so this text must match the program's usage message
// exactly, including the trailing blank line.
const std::string kUsage =
    "Usage: Quibo treeFile.newick [Time_Bound_in_Seconds]\n"
    "\n"
    "1. Save the file Quibo.exe in a folder (say, folderA);\n"
    "2. Run cmd.exe and use the \"cd\" command to move to \"folderA\";\n"
    "3. Create a file (say, treeFile.newick) containing at least two trees in Newick format;\n"
    "4. Save the file (treeFile.newick) in \"folderA\";\n"
    "5. Type \"Quibo treeFile.newick Time_Bound_in_Seconds\" or \n"
    "        \"Quibo treeFil.newick\" in the command line.\n"
    "\n";
// Printed with no line end, once before each character is read.
const std::string kPrompt = "okay? Y(yes)";

// Repeats the prompt count times; for example, prompts(4) is the expected tail for input "nnn":
// three misses, then one more prompt that meets end of input.
std::string prompts(int count) {
    std::string s;
    for (int i = 0; i < count; i++) s += kPrompt;
    return s;
}

// Three different trees: the RH bound runs unless a time bound below 1 switches it off.
const char* const kThreeTrees = "((((a,b),c),d),e);\n((((e,d),c),b),a);\n(((a,c),(b,d)),e);\n";

// Either line alone counts, so a report that keeps just one of them still fails the tests
// expecting neither.
bool hasRhLines(const std::string& report) {
    return report.find("RH bound") != std::string::npos ||
           report.find("Final lower bound") != std::string::npos;
}

// Without a multiline flag, $ matches only at the end of the whole report, so the Total time line
// must be the last line.
bool endsWithTotalTime(const std::string& report) {
    return std::regex_search(report, std::regex("\nTotal time: [0-9]+\\(s\\)\n$"));
}

struct PromptCase {
    const char* arguments;
    const char* input;
    int prompts;
};

// For "no\nY", the prompts come before n, o, the line end and Y, which makes 4; for "", the single
// prompt meets end of input at once.
const PromptCase kPromptCases[] = {
    {"", "y", 1},
    {"", "Y", 1},
    {"", "no\nY", 4},          // every character read counts, the line end too
    {"", " \ty", 3},
    {"", "", 1},               // end of input stops the loop
    {"", "nnn", 4},
    {"a b c", "y", 1},         // three arguments
    {"a b c d", "xY", 2},
};

TEST(CommandLine, WrongArgumentCountShowsUsageAndPromptsPerCharacter) {
    for (const auto& c : kPromptCases) {
        auto r = runQuibo(c.arguments, c.input);
        EXPECT_EQ(r.status, 1) << "args '" << c.arguments << "' input '" << c.input << "'";
        EXPECT_EQ(r.out, kUsage + prompts(c.prompts)) << "args '" << c.arguments << "' input '" << c.input << "'";
    }
}

// The argument count is checked before the file is opened, so a readable tree file still gives the
// usage.
TEST(CommandLine, ThreeArgumentsDoNotRunEvenWithAValidFile) {
    const std::string path = writeTempFile(kThreeTrees);
    auto r = runQuibo(path + " 5 extra", "y");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kUsage + kPrompt);
}

// The message repeats the path as given, relative or not, and a time bound after it changes
// nothing.
TEST(CommandLine, MissingFileIsNamedAsTyped) {
    for (const std::string path : {"/nonexistent/dir/trees.nwk", "./no_such_trees.nwk"}) {
        auto r = runQuibo(path);
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_EQ(r.out, "Failed to open " + path + "\n");
    }
    auto r = runQuibo("/nonexistent/trees.nwk 30");
    EXPECT_EQ(r.out, "Failed to open /nonexistent/trees.nwk\n");
}

// A pipe cannot be rewound for the reader's passes; the report must be the one of the file itself.
TEST(CommandLine, TreeFileThatCannotBeRewoundGivesTheReportOfTheFile) {
    const std::string file = std::string(QUIBO_EXAMPLES) + "/five_trees.nwk";
    const auto plain = runQuibo(file);
    ASSERT_EQ(plain.status, 0) << plain.out;
    // writeTempFile only reserves a fresh name; removing the file lets mkfifo create the pipe
    // there.
    std::string fifo = writeTempFile("");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string quibo = QUIBO_BINARY;
    // The first command reads through /dev/stdin from a pipe, the second from a FIFO filled by a
    // background cat; stderr is dropped so only the report is compared.
    for (const std::string& command : {"cat " + file + " | " + quibo + " /dev/stdin 2>/dev/null",
                                       "cat " + file + " > " + fifo + " & " + quibo + " " + fifo + " 2>/dev/null"}) {
        auto r = runCommand(command);
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(withoutSeconds(r.out), withoutSeconds(plain.out)) << command;
    }
    std::remove(fifo.c_str());
}

TEST(CommandLine, TreeFileThatCannotBeReadFailsToOpen) {
    // A directory passes the existence check but cannot be read as a tree file; it is removed
    // before the checks so a failing assertion leaves nothing behind.
    char folder[] = "/tmp/quibo_folder_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    auto r = runQuibo(folder);
    rmdir(folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Failed to open " + std::string(folder) + "\n");
}

TEST(CommandLine, FewerThanTwoSemicolonsIsNotEnough) {
    // The fourth text holds two trees but only one semicolon, so it counts as a single tree.
    for (const char* text : {"", "((a,b),c)", "((a,b),c);", "((a,b),c);\n((a,c),b)\n", ";"}) {
        auto r = runOnTrees(text);
        EXPECT_EQ(r.status, 1) << text;
        EXPECT_EQ(r.out, "At least two trees are necessary.\n") << text;
    }
}

TEST(CommandLine, TextAfterTheLastSemicolonPlaysNoPart) {
    auto plain = runOnTrees(kThreeTrees);
    // Unbalanced brackets after the last semicolon would break a parse if they were read.
    auto trailing = runOnTrees(std::string(kThreeTrees) + "[comment (x,(y\n  ((q");
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(trailing.status, 0) << trailing.out;
    EXPECT_EQ(withoutSeconds(trailing.out), withoutSeconds(plain.out));
}

TEST(CommandLine, CompleteRunWithRhBound) {
    auto r = runOnTrees(kThreeTrees);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("*** RH bound: 3 ***\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n*** Final lower bound: 3 ***\n\n"), std::string::npos) << r.out;
    EXPECT_TRUE(endsWithTotalTime(r.out)) << r.out;
}

TEST(CommandLine, TimeBoundBelowOneSwitchesTheRhBoundOff) {
    const std::string full = runOnTrees(kThreeTrees).out;
    ASSERT_TRUE(hasRhLines(full)) << full;
    // The report without the RH block and the final lower bound line.
    std::string expected = std::regex_replace(withoutSeconds(full), std::regex("\\*\\*\\* RH bound: 3 \\*\\*\\*\n\n"
                                                                              "\\*\\*\\* Final lower bound: 3 \\*\\*\\*\n\n"),
                                              "");
    // Guards against a regex that matched nothing, which would make the loop below compare the
    // full report with itself.
    ASSERT_NE(expected, withoutSeconds(full));
    // These read as 0, -5, 0, INT_MIN and -1, all below 1.
    for (const char* bound : {"0", "-5", "abc", "-99999999999", " -1"}) {
        auto r = runOnTrees(kThreeTrees, bound);
        EXPECT_EQ(r.status, 0) << "bound '" << bound << "'";
        EXPECT_FALSE(hasRhLines(r.out)) << "bound '" << bound << "'\n" << r.out;
        EXPECT_EQ(withoutSeconds(r.out), expected) << "bound '" << bound << "'";
        EXPECT_TRUE(endsWithTotalTime(r.out)) << r.out;
    }
    // An empty second argument is still a second argument, and reads as 0.
    auto r = runQuibo(writeTempFile(kThreeTrees) + " ''");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(withoutSeconds(r.out), expected);
}

TEST(CommandLine, TimeBoundOfOneOrMoreKeepsTheRhBound) {
    // These read as 30, 1, 7, INT_MAX and INT_MAX, all 1 or more.
    for (const char* bound : {"30s", "1", "+7", "99999999999", "2147483648"}) {
        auto r = runOnTrees(kThreeTrees, bound);
        EXPECT_EQ(r.status, 0) << "bound '" << bound << "'";
        EXPECT_NE(r.out.find("*** RH bound: 3 ***\n"), std::string::npos) << "bound '" << bound << "'\n" << r.out;
        EXPECT_NE(r.out.find("\n*** Final lower bound: 3 ***\n\n"), std::string::npos) << r.out;
        EXPECT_TRUE(endsWithTotalTime(r.out)) << r.out;
    }
}

TEST(CommandLine, TimeBoundIsReadLikeAtoiClampedToInt) {
    struct Case {
        const char* text;
        int value;
    };
    // Leading blanks and one sign are skipped and digits are read up to the first non-digit, so "-
    // 5" gives 0 and "1 2" gives 1; values past the int range clamp to INT_MAX or INT_MIN.
    const Case cases[] = {
        {"30s", 30},
        {"30", 30},
        {"  \t42", 42},
        {"+7x", 7},
        {"-5", -5},
        {"0", 0},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"1 2", 1},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(quibo::parseTimeBound(c.text), c.value) << "'" << c.text << "'";
}

TEST(CommandLine, TwoTreesRunToTheEndWithoutAnRhBound) {
    // Unlike kThreeTrees, a pair of trees shows no RH lines even with no time bound given.
    auto r = runOnTrees("(a,(b,(c,(d,(e,f)))));\n((a,b),(((c,d),e),f));\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(hasRhLines(r.out)) << r.out;
    EXPECT_TRUE(endsWithTotalTime(r.out)) << r.out;
}

}  // namespace
