// Helpers shared by the tests: running the built program, writing small tree files, and
// building input trees in a child process-free way from tree texts.
#pragma once
#include <random>
#include <string>

namespace quibo::test {

struct RunResult {
    int status;
    std::string out;
};

// Runs the built Quibo with the given arguments (each passed as one word) and standard input.
RunResult runQuibo(const std::string& arguments, const std::string& stdinText = "");
// The same on one core only, where the whole run stays in one process.
RunResult runQuiboOnOneCore(const std::string& arguments);

// Runs a shell command line and gives its status and standard output.
RunResult runCommand(const std::string& commandLine);

// Writes text to a new temporary file and gives its path; the file is removed at exit.
std::string writeTempFile(const std::string& text);

// Runs Quibo on a file holding text, with an optional time bound argument.
RunResult runOnTrees(const std::string& text, const std::string& timeBound = "");

// Two trees on the labels t1..tn, one move apart (distance 1): a caterpillar
// (t1,(t2,(...,(tn-1,tn)))) and the same with t1 moved next to tn.
std::string caterpillarPair(int n);

}  // namespace quibo::test

namespace quibo::test {

// Builds the input trees of a tree text in this process, as a run does before its searches
// (only for texts that the tree input accepts: a fatal condition would end the test process).
void loadTrees(const std::string& text);
// Frees what loadTrees built.
void unloadTrees();

}  // namespace quibo::test

#include <functional>
#include <vector>

#include "search/forest_pair.h"

namespace quibo::test {

struct ChildResult {
    int status;
    std::string out;
};

// Runs body in a forked child with its standard output in a pipe, so that a function that ends
// the process can be checked for its message and status without ending the test binary.
ChildResult inChild(const std::function<void()>& body);

// Runs work in a forked child on a thread with a small stack (256 KiB), where a walk that
// recurses once per node of a large input crashes; gives work's status, or -1 after a crash.
int statusOnSmallStack(int (*work)());

// A forest pair copied from the input trees at positions f and m, their leaves mated first.
ForestPair pairOf(int f, int m);

// The nodes of the tree under root, parents before children, leftChild side first.
std::vector<ForestNode*> nodesOf(ForestNode* root);

}  // namespace quibo::test

#include <gtest/gtest.h>

#include <cstdio>

namespace quibo::test {

// A temporary file holding text, positioned at its end; and a file's whole content from its start.
std::FILE* fileHolding(const std::string& text);
std::string contentsFromStart(std::FILE* f);

// The component roots of a list read along next from its head.
std::vector<ForestNode*> listAlongNext(ForestNode* head);

// A tree's shape with ids, leftChild first: "(l,r)".
std::string shape(ForestNode* v);

// A random rooted binary tree over the labels L0..L(n-1), then for each entry of swaps a tree
// that differs from it by that many random swaps of two labels, so that they share many
// pendant subtrees: a tree text, one tree per line.
std::string randomTreesText(std::mt19937& rnd, int n, const std::vector<int>& swaps);

// A forest pair as text: Tree 1's shape, then every component of Forest 2 along next.
std::string pairText(const ForestPair& pair);

// Fatal conditions print on standard output; a death test's child sends it to stderr, where
// EXPECT_EXIT matches it exactly with printsExactly.
void stdoutToStderr();
::testing::Matcher<const std::string&> printsExactly(const std::string& text);

// Tests over input trees built from a tree text; whatever a test leaves on the isolated list and
// the input trees themselves are freed after it.
class LoadedTreesTest : public ::testing::Test {
protected:
    void load(const char* text);
    void unload();
    void TearDown() override { unload(); }

private:
    bool loaded = false;
};

// The first level's pair of either search, set up as the driver sets it up: the two-tree search
// on trees 0 and 1 (loadPair), or the search over all trees, tree 1 against tree 0
// (loadFirstLevel), there after the pairwise phase and the reordering when asked for. The pair
// and then the trees are freed after each test.
class SearchTest : public LoadedTreesTest {
protected:
    void loadPair(const std::string& text);
    void loadFirstLevel(const std::string& text, bool afterPairwisePhase = false);
    void unloadPair();   // the pair, then the trees
    void unloadFirstLevel() { unloadPair(); }
    void TearDown() override { unloadPair(); }
    // One search of the loaded kind with the budget, which leaves the isolated list empty.
    void search(int budget);
    // Searches with budgets from first up, as the driver's loop does, until one succeeds; the
    // budget that did, or -1 past limit.
    int deepenFrom(int first, int limit);
    ForestPair pair{nullptr, nullptr};
};

class PairSearchTest : public SearchTest {
protected:
    int distanceOfPair();   // the least budget that succeeds
    // The bound at the pair's first search level, where the pairwise deepening starts.
    int boundAtFirstLevel();
    long long nodesOfOneCall(int budget);
};

class AllTreesSearchTest : public SearchTest {
protected:
    // The search nodes of one search with the budget, which leaves the pair as it was.
    long long nodesOfOneCall(int budget);
};

}  // namespace quibo::test

namespace quibo::test {

std::string fixturePath(const std::string& name);   // a file of tests/fixtures

// A fixture's file name as a test-case name: "multi_above_maxd.nwk" gives "MultiAboveMaxd".
std::string caseName(const std::string& fixture);

// A file's whole content, and a file of tests/reports, the expected report of a run.
std::string fileText(const std::string& path);
std::string expectedReport(const std::string& name);

// A report with the seconds of its two time lines replaced by N.
std::string withoutSeconds(const std::string& report);

// Runs Quibo for comparison with an expected report: where that report's time lines read N(s),
// the seconds may be any count and read N(s) in the result too; otherwise the run is a quick
// one (runQuick), whose time lines read 0(s).
RunResult runForReport(const std::string& arguments, const std::string& expected);

// Runs Quibo; a run that straddles a second boundary shows 1(s) in a time line and is repeated
// (four times at most), so that a quick run can be compared with "0(s)". When every run straddles
// one, its time lines read 0(s) if they show no more seconds than the run took by our clock.
RunResult runQuick(const std::string& arguments);

}  // namespace quibo::test
