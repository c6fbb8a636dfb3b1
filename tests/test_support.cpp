/*
 * Helpers for the tests, in two groups. One group runs the built program through the shell on
 * temporary tree files and normalizes the seconds in its time lines. The other builds input trees
 * and search pairs inside the test process through the program's own loader and globals, forks
 * children to observe exits, and renders forests as text. Search fixtures first load trees, then
 * copy a pair from the loaded input trees and set the shared search globals. Teardown frees that
 * pair before the trees it came from. Temporary files from writeTempFile are removed when the test
 * binary ends normally.
 */
#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <utility>
#include <vector>

namespace quibo::test {
namespace {

// Every path from writeTempFile is recorded here and deleted by the static destructor at normal
// exit; children of inChild leave through _exit, so they never delete files the parent still
// needs.
struct TempFiles {
    std::vector<std::string> paths;
    ~TempFiles() {
        for (const auto& p : paths) std::remove(p.c_str());
    }
};
TempFiles tempFiles;

// Reads in 4096-byte chunks until fread returns 0, at end of file or on an error, giving whatever
// was read.
std::string readAll(std::FILE* f) {
    std::string s;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) s.append(chunk, n);
    return s;
}

}  // namespace

// mkstemp rewrites the six X's in place, so the template must be a writable array. Any failure
// aborts the test binary rather than returning a file without the text; empty text leaves an empty
// file.
std::string writeTempFile(const std::string& text) {
    char path[] = "/tmp/quibo_test_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) std::abort();
    if (!text.empty() && write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    close(fd);
    tempFiles.paths.push_back(path);
    return path;
}

// pclose gives a wait status; it is decoded to the exit code, or -1 when the shell did not exit
// normally.
RunResult runCommand(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) std::abort();
    RunResult r;
    r.out = readAll(pipe);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Standard input always comes from a temporary file, empty by default, so the program never waits
// on a terminal; standard error is discarded, so out holds standard output alone.
RunResult runQuibo(const std::string& arguments, const std::string& stdinText) {
    std::string input = writeTempFile(stdinText);
    return runCommand(std::string(QUIBO_BINARY) + " " + arguments + " < " + input + " 2>/dev/null");
}

RunResult runQuiboOnOneCore(const std::string& arguments) {
    return runCommand("taskset -c 0 " + std::string(QUIBO_BINARY) + " " + arguments + " < /dev/null 2>/dev/null");
}

// Single quotes make the shell pass the time bound as one word; an empty bound adds no argument.
RunResult runOnTrees(const std::string& text, const std::string& timeBound) {
    std::string path = writeTempFile(text);
    return runQuibo(path + (timeBound.empty() ? "" : " '" + timeBound + "'"));
}

// For n = 3, the first tree is "(t1,(t2,t3));" and the second opens t2 before t1, giving
// "(t2,(t1,t3));".
std::string caterpillarPair(int n) {
    std::string first, second;
    auto open = [](std::string& s, int i) { s.append("(t").append(std::to_string(i)).append(","); };
    for (int i = 1; i < n; i++) open(first, i);
    first.append("t").append(std::to_string(n)).append(n - 1, ')').append(";\n");
    for (int i = 2; i < n; i++) open(second, i);
    open(second, 1);
    second.append("t").append(std::to_string(n)).append(n - 1, ')').append(";\n");
    return first + second;
}

}  // namespace quibo::test

#include "driver/entry.h"
#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/input_trees.h"
#include "search/search_state.h"

namespace quibo::test {

// After the program's loader reads the file, the run state is set as a run holds it before
// searching. Every tree counts as an input tree, order is the identity, and the isolated list, tip
// and found are cleared.
void loadTrees(const std::string& text) {
    std::string path = writeTempFile(text);
    loadInputTrees(path.c_str());
    numInputTrees = numTrees;
    for (int t = 0; t < numTrees; t++) order[t] = t;
    isolated = nullptr;
    tip = nullptr;
    found = 0;
}

void unloadTrees() { releaseRun(); }

}  // namespace quibo::test

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace quibo::test {

ChildResult inChild(const std::function<void()>& body) {
    // Without this flush, output buffered before fork would be copied into the child and printed
    // twice.
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();   // a fatal exit frees nothing by design
#endif
        // The child sends standard output into the pipe. It ends with _exit, skipping static
        // destructors such as the temp-file removal.
        close(fds[0]);
        dup2(fds[1], 1);
        close(fds[1]);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    // The parent must close its write end, or read would never see end of file.
    close(fds[1]);
    ChildResult r{-1, ""};
    char chunk[4096];
    // All output is drained before waitpid, so a child that fills the pipe cannot block forever.
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) r.out.append(chunk, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The child exits with work's own status, so inChild's _exit(0) is not reached. 256 << 10 is
// 262,144 bytes.
int statusOnSmallStack(int (*work)()) {
    return inChild([work] {
        int status = runOnStack(std::size_t{256} << 10, work);
        std::fflush(stdout);
        _exit(status);
    }).status;
}

ForestPair pairOf(int f, int m) {
    linkMates(f, m);
    return copyForestPair(hqq[f], hqq[m]);
}

namespace {

// Preorder: each node before its subtrees, left subtree before right.
void collect(ForestNode* v, std::vector<ForestNode*>& out) {
    if (v == nullptr) return;
    out.push_back(v);
    collect(v->leftChild, out);
    collect(v->rightChild, out);
}

}  // namespace

std::vector<ForestNode*> nodesOf(ForestNode* root) {
    std::vector<ForestNode*> out;
    collect(root, out);
    return out;
}

}  // namespace quibo::test

#include "search/branching.h"
#include "search/multi_tree_search.h"
#include "search/two_tree_search.h"

namespace quibo::test {

// The file is left positioned after the written text; contentsFromStart rewinds before reading.
std::FILE* fileHolding(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    return f;
}

std::string contentsFromStart(std::FILE* f) {
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    return s;
}

// The do-while always includes head. The walk stops on returning to head or after 100 entries, so
// a list that never comes back still ends.
std::vector<ForestNode*> listAlongNext(ForestNode* head) {
    std::vector<ForestNode*> out;
    ForestNode* c = head;
    do {
        out.push_back(c);
        c = c->next;
    } while (c != head && out.size() < 100);
    return out;
}

// A node without leftChild is printed as its id; any other node has both children printed.
std::string shape(ForestNode* v) {
    if (v->leftChild == nullptr) return std::to_string(v->id);
    std::string s(1, '(');
    return s.append(shape(v->leftChild)).append(",").append(shape(v->rightChild)).append(")");
}

// Random parts are joined pairwise until one remains. With n = 3, removing L1 and joining it to L2
// leaves L0 and (L1,L2). Removing (L1,L2) and joining it to L0 gives ((L1,L2),L0).
std::string randomTreesText(std::mt19937& rnd, int n, const std::vector<int>& swaps) {
    auto name = [](int i) { return std::string(1, 'L').append(std::to_string(i)); };
    std::vector<std::string> parts;
    for (int i = 0; i < n; i++) parts.push_back(name(i));
    while (parts.size() > 1) {
        const std::size_t a = rnd() % parts.size();
        std::string left = parts[a];
        parts.erase(parts.begin() + static_cast<long>(a));
        const std::size_t b = rnd() % parts.size();
        parts[b] = std::string(1, '(').append(left).append(1, ',').append(parts[b]).append(1, ')');
    }
    const std::string& first = parts[0];
    std::string text = first + ";\n";
    // Each extra tree keeps the first tree's shape. Its labels come from the identity after k
    // random swaps, and a swap of a position with itself changes nothing.
    for (int k : swaps) {
        std::vector<int> label(static_cast<std::size_t>(n));
        for (int i = 0; i < n; i++) label[static_cast<std::size_t>(i)] = i;
        for (int j = 0; j < k; j++) std::swap(label[rnd() % label.size()], label[rnd() % label.size()]);
        for (std::size_t i = 0; i < first.size();) {
            if (first[i] != 'L') {
                text += first[i++];
                continue;
            }
            // A name runs from 'L' through its digits; the number indexes the swapped labelling.
            std::size_t j = i + 1;
            while (j < first.size() && std::isdigit(static_cast<unsigned char>(first[j]))) j++;
            text += name(label[static_cast<std::size_t>(std::stoi(first.substr(i + 1, j - i - 1)))]);
            i = j;
        }
        text += ";\n";
    }
    return text;
}

// Forest 2's components follow " |", each after one space, in next order from pair[1].
std::string pairText(const ForestPair& pair) {
    std::string text = shape(pair[0]);
    text += " |";
    for (ForestNode* c : listAlongNext(pair[1])) text.append(1, ' ').append(shape(c));
    return text;
}

// The flush sends earlier buffered output to the old descriptor before descriptor 1 is made to
// refer to stderr.
void stdoutToStderr() {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

::testing::Matcher<const std::string&> printsExactly(const std::string& text) { return text; }

// loaded is set only after loadTrees returns, so unload releases trees only when some were built.
void LoadedTreesTest::load(const char* text) {
    loadTrees(text);
    loaded = true;
}

// The isolated list is freed and tip cleared even when no trees were loaded.
void LoadedTreesTest::unload() {
    freeIsolatedBackTo(nullptr);
    tip = nullptr;
    if (loaded) unloadTrees();
    loaded = false;
}

// b holds positions 0 and 1 as the pair's trees; flag 0 makes search call distance2.
void SearchTest::loadPair(const std::string& text) {
    load(text.c_str());
    linkMates(0, 1);
    pair = copyForestPair(hqq[0], hqq[1]);
    b[0] = 0;
    b[1] = 1;
    flag = 0;
    found = 0;
}

// The pre-search phases run with their printing captured and thrown away. Unlike loadPair, the
// copy takes tree 1 first. flag 1 makes search call distance, and globalLB starts at INT_MAX.
void SearchTest::loadFirstLevel(const std::string& text, bool afterPairwisePhase) {
    load(text.c_str());
    if (afterPairwisePhase) {
        testing::internal::CaptureStdout();
        pairwiseDistances();
        spanningTreeBound();
        reorderTrees();
        testing::internal::GetCapturedStdout();
    }
    linkMates(0, 1);
    pair = copyForestPair(hqq[1], hqq[0]);
    flag = 1;
    isolated = nullptr;
    found = 0;
    globalLB = INT_MAX;
}

// A null pair[0] means no pair was copied, so only the trees are freed.
void SearchTest::unloadPair() {
    if (pair[0] != nullptr) cleanUp(&pair);
    unload();
}

// gBound is set to each budget before the call. A non-empty isolated list afterwards fails the
// test, reporting the budget.
void SearchTest::search(int budget) {
    gBound = budget;
    if (flag == 1) {
        distance(&pair, budget, 2);
    } else {
        distance2(&pair, budget);
    }
    EXPECT_EQ(isolated, nullptr) << "budget " << budget;
}

// For a pair at distance 1, deepenFrom(0, 3) runs budgets 0 and 1 and returns 1.
int SearchTest::deepenFrom(int first, int limit) {
    for (int budget = first; budget <= limit; budget++) {
        search(budget);
        if (found == 1) return budget;
    }
    return -1;
}

// INT_MAX - 1 as limit keeps budget++ from overflowing.
int PairSearchTest::distanceOfPair() { return deepenFrom(0, INT_MAX - 1); }

int PairSearchTest::boundAtFirstLevel() { return distanceAtLeast(&pair); }

// searchNodes[0] is read before and after, so only this call's nodes count; found is cleared so an
// earlier success does not carry over.
long long PairSearchTest::nodesOfOneCall(int budget) {
    const long long before = searchNodes[0];
    found = 0;
    gBound = budget;
    distance2(&pair, budget);
    return searchNodes[0] - before;
}

// The same count for the search over all trees, read from searchNodes[1], with found and globalLB
// reset as loadFirstLevel sets them.
long long AllTreesSearchTest::nodesOfOneCall(int budget) {
    const long long before = searchNodes[1];
    found = 0;
    globalLB = INT_MAX;
    gBound = budget;
    distance(&pair, budget, 2);
    EXPECT_EQ(isolated, nullptr);
    return searchNodes[1] - before;
}

}  // namespace quibo::test

#include <regex>
#include <sstream>

namespace quibo::test {

std::string fixturePath(const std::string& name) { return std::string(QUIBO_FIXTURES) + "/" + name; }

// Text after the first '.' is dropped, and each non-alphanumeric character capitalizes the next
// kept one: "a-b2.x.nwk" gives "AB2".
std::string caseName(const std::string& fixture) {
    std::string out;
    bool upper = true;
    for (char c : fixture.substr(0, fixture.find('.'))) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
}

namespace {

// Group 1 keeps the label with its colon and space; group 2 is the seconds alone.
const std::regex kTimeLine(R"(((?:Time spent on computing the rMAAF bound|Total time): )(\d+)\(s\))");

bool showsZeroSeconds(const std::string& report) {
    return report.find("rMAAF bound: 0(s)\n") != std::string::npos &&
           report.find("Total time: 0(s)\n") != std::string::npos;
}

}  // namespace

// Binary mode returns the bytes unchanged; a file that cannot be opened gives an empty string.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string expectedReport(const std::string& name) { return fileText(std::string(QUIBO_REPORTS) + "/" + name); }

// "Total time: 3(s)" becomes "Total time: N(s)".
std::string withoutSeconds(const std::string& report) { return std::regex_replace(report, kTimeLine, "$1N(s)"); }

// Up to five runs. A run is returned at once when both time lines show 0(s) or it started and
// ended in one clock second.
RunResult runQuick(const std::string& arguments) {
    RunResult r;
    for (int attempt = 0; attempt < 5; attempt++) {
        const std::time_t before = std::time(nullptr);
        r = runQuibo(arguments);
        const std::time_t after = std::time(nullptr);
        // A run that began and ended within one second of our clock must show 0(s).
        if (showsZeroSeconds(r.out) || before == after) return r;
        if (attempt < 4) continue;
        // On a machine so loaded that every run straddles a second, the seconds shown can only
        // be checked against the seconds the runs took.
        std::string shown;
        std::size_t from = 0;
        // After the fifth straddling run, a shown count above after - before returns the report
        // unchanged. Otherwise every count is rewritten to 0.
        for (std::sregex_iterator m(r.out.begin(), r.out.end(), kTimeLine), end; m != end; ++m) {
            if (std::stol(m->str(2)) > after - before) return r;
            shown.append(r.out, from, static_cast<std::size_t>(m->position(2)) - from).append("0");
            from = static_cast<std::size_t>(m->position(2) + m->length(2));
        }
        r.out = shown.append(r.out, from);
    }
    return r;
}

RunResult runForReport(const std::string& arguments, const std::string& expected) {
    // Replacing seconds changes an expected report only when it holds digits there, and then the
    // run must be quick. An expected report already reading N(s) is matched by replacing the run's
    // seconds too.
    if (withoutSeconds(expected) != expected) return runQuick(arguments);
    RunResult r = runQuibo(arguments);
    r.out = withoutSeconds(r.out);
    return r;
}

}  // namespace quibo::test
