// Runs the built program on a few hundred tree files damaged in small ways (derived from the
// example files by a fixed recipe) and requires of every run what a user may rely on whatever the
// file holds: status 0 or 1; on standard output only lines of the report, in the report's order,
// or the program's own messages, a fatal one last; nothing on standard error (the sanitizers
// write there); and an end within 20 seconds. The runs go in parallel, each in its own process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// Exit status that every sanitizer is told to use, so that a sanitizer report can be told apart
// from the program's own status 0 or 1.
constexpr int kSanitizerStatus = 99;
// Wall-clock limit per run; runCase kills the child once it is passed, and problems reports that
// as "no end within 20 s".
constexpr auto kRunLimit = std::chrono::seconds(20);

// One run to make: the tree text written to the input file, the time bound passed as the second
// argument, and what the report must satisfy beyond the checks every run gets.
struct Case {
    std::string name;
    std::string text;
    // Passed after the input path when non-empty; "0" is the default, and ReportWalk reads the
    // same string to decide whether the RH section may appear.
    std::string timeBound;
    std::string sameReportAs;  // when set, the report (times aside) must equal this one
    bool mustSucceed;          // a file that is still valid: status 0 and a complete report

    Case(std::string name, std::string text, std::string timeBound = "0", std::string sameReportAs = "",
         bool mustSucceed = false)
        : name(std::move(name)), text(std::move(text)), timeBound(std::move(timeBound)),
          sameReportAs(std::move(sameReportAs)), mustSucceed(mustSucceed) {}
};

// What one run left behind; status stays -1 unless the child exited normally, and signal stays 0
// unless a signal ended it.
struct Outcome {
    int status = -1;
    int signal = 0;
    bool timedOut = false;
    std::string inputPath;
    std::string out;
    std::string err;
};

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The child's environment: ours, with sanitizer settings that make any report end the run with
// a status of its own, so that it can't pass for the program's status 1.
const std::vector<std::string>& childEnvironment() {
    // Built once, on first use, and shared read-only by every worker thread; function-local static
    // initialisation is thread-safe in C++11 and later.
    static const std::vector<std::string> env = [] {
        std::vector<std::string> e;
        for (char** p = environ; *p != nullptr; p++) {
            // Any sanitizer settings we inherited are dropped so that the three added below are
            // the only ones the child sees.
            if (std::strncmp(*p, "ASAN_OPTIONS=", 13) == 0 || std::strncmp(*p, "UBSAN_OPTIONS=", 14) == 0 ||
                std::strncmp(*p, "LSAN_OPTIONS=", 13) == 0)
                continue;
            e.emplace_back(*p);
        }
        e.emplace_back("ASAN_OPTIONS=exitcode=99:halt_on_error=1:abort_on_error=0:detect_leaks=1");
        e.emplace_back("UBSAN_OPTIONS=exitcode=99:halt_on_error=1:print_stacktrace=1");
        e.emplace_back("LSAN_OPTIONS=exitcode=99");
        return e;
    }();
    return env;
}

// Owns a fresh directory made by mkdtemp for one batch of runs; the destructor deletes it with
// everything in it and ignores any error.
class ScratchDir {
public:
    ScratchDir() {
        char name[] = "/tmp/quibo_hostile_XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so the array holds the real name only after a
        // successful call; without a directory no run can happen, hence the abort.
        if (mkdtemp(name) == nullptr) std::abort();
        path_ = name;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Writes the case text to <index>.nwk in the scratch directory, runs the program on it with
// standard input from /dev/null and both outputs captured in files, waits for it within kRunLimit,
// then collects the status and both outputs.
Outcome runCase(const Case& c, const std::string& dir, std::size_t index) {
    Outcome o;
    // The file names come from the case index, so parallel runs in the same directory never share
    // a file.
    const std::string base = dir + "/" + std::to_string(index);
    o.inputPath = base + ".nwk";
    const std::string outPath = base + ".out", errPath = base + ".err";
    {
        std::ofstream f(o.inputPath, std::ios::binary);
        f << c.text;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> args{QUIBO_BINARY, o.inputPath};
    // An empty bound leaves the argument out entirely rather than passing an empty string.
    if (!c.timeBound.empty()) args.push_back(c.timeBound);
    std::vector<char*> argv, envp;
    // posix_spawn wants non-const char pointers; args outlives the spawn, so these pointers stay
    // valid.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The cast only satisfies posix_spawn's char* const[] signature; the strings live in the
    // static vector for the whole test.
    for (const auto& e : childEnvironment()) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid;
    if (posix_spawn(&pid, QUIBO_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);

    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    for (;;) {
        // Polls without blocking, every 5 ms, so the deadline can be checked between polls; a
        // child that ends early is collected at once.
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // After SIGKILL the blocking waitpid reaps the child, so no zombie is left and status
            // then reports the kill.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            o.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    // Both files are read only after the child is gone, so they hold everything it wrote.
    o.out = readFile(outPath);
    o.err = readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return o;
}

// Runs every case in its own child process, several at once, and returns the outcomes in case
// order.
std::vector<Outcome> runAll(const std::vector<Case>& cases) {
    ScratchDir dir;
    std::vector<Outcome> outcomes(cases.size());
    std::atomic<std::size_t> next{0};
    // hardware_concurrency may return 0 when unknown; the clamp then gives 2, and it never uses
    // more than 8 workers.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; w++) {
        pool.emplace_back([&] {
            // Each worker claims the next unclaimed index with an atomic increment, so each case
            // runs exactly once and each outcome slot is written by a single thread, needing no
            // lock.
            for (std::size_t i; (i = next++) < cases.size();) outcomes[i] = runCase(cases[i], dir.path(), i);
        });
    }
    // All workers are joined before dir goes out of scope, so the directory is not removed while a
    // run still uses it.
    for (auto& t : pool) t.join();
    return outcomes;
}

// ---- What may stand on standard output ----

const std::regex& re(const char* pattern) {
    // A small cache: the same patterns are matched against thousands of lines.
    static thread_local std::vector<std::pair<const char*, std::regex>> cache;
    // Patterns are looked up by pointer identity, not by text; every caller passes a literal or an
    // entry of the constant tables, whose addresses stay fixed, so each pattern is compiled once
    // per thread.
    for (auto& [p, r] : cache) {
        if (p == pattern) return r;
    }
    cache.emplace_back(pattern, std::regex(pattern));
    // The reference stays valid only until the next emplace_back may reallocate; every caller uses
    // it at once, before another lookup.
    return cache.back().second;
}

// True when the whole line matches at least one pattern; regex_match anchors at both ends, so a
// pattern never matches part of a line.
bool matchesAny(const std::string& line, const std::vector<const char*>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const char* p) { return std::regex_match(line, re(p)); });
}

// Messages of the tree input that let the run go on; they stand before the report.
const std::vector<const char*> kParserNotes = {R"(Empty expression\.)", R"(Bad expression [12]\.)"};

// Fatal messages that a malformed file, or a machine without memory, may earn.
const std::vector<const char*> kInputFatal = {
    R"(At least two trees are necessary\.)",
    R"(Failed to open a temporary file)",
    R"(The two trees do not have the same leaf sets\.)",
    R"(Failed to initialize the stack\.)",
    R"(Bad expression [467]\.)",
    R"(The \d+-th temporary file is empty)",
    R"(The first tree is empty\.)",
    R"(The trees do not have the same leaf sets\.)",
    R"(Error in file .*)",
    R"(The trees are identical\.)",
    R"(Out of memory\(\d+\)\.?)",
    R"(Out of memory for ILP\(38\)\.)",
    R"(Out of memory\(39\): numVertices = -?\d+)",
};

// Checks of the searches' own invariants. Once the tree input has accepted a file its trees are
// well formed, so none of these may ever show, whatever the file held.
const std::vector<const char*> kInternal = {
    R"(error in tree children)",
    R"(error: isolated)",
    R"(Tree [12] is not a tree\. Leaf: -?\d+)",
    R"(About to cut the dummy node off Tree 1\.)",
    R"(found a unifurcate node\.)",
    R"(About to cut off the dummy in Tree 2 \([12]\))",
    R"(error in the direct array)",
    R"(Forest 2 is inconsistent with Tree 1\.)",
    R"(gBound: -?\d+  #\(already cuts\): -?\d+  #\(remain cuts\): -?\d+)",
    R"(error\.)",
    R"(unknown error2?\.)",
};

// Thrown by ReportWalk to leave the walk from any depth; check turns it into its result string.
struct Stop {
    std::string why;  // empty: the lines ran out where a cut-short report may end
};

// Walks the report lines in their fixed order. With `cutShort` the lines may end anywhere (a
// fatal message followed them); otherwise the report must be whole and end with the total time.
class ReportWalk {
public:
    // The walk keeps a reference to lines, so the vector must outlive the walk; every caller uses
    // the walk within the same expression.
    ReportWalk(const std::vector<std::string>& lines, bool cutShort, const std::string& timeBound)
        : lines_(lines), cutShort_(cutShort), timeBound_(timeBound) {}

    // Returns an empty string when the lines are a sound report, or a cut-short one that ended at
    // an allowed point; otherwise the first problem found.
    std::string check() {
        try {
            walk();
        } catch (const Stop& s) {
            return s.why;
        }
        return "";
    }

private:
    const std::vector<std::string>& lines_;
    bool cutShort_;
    std::string timeBound_;
    std::size_t i_ = 0;
    // Holds the last successful match; number() reads its groups, so it must be called before the
    // next match replaces them.
    std::smatch m_;

    [[noreturn]] void fail(const std::string& why) { throw Stop{why}; }

    // Requires the current line to match pattern and moves past it; running out of lines ends a
    // cut-short walk quietly but fails a whole one.
    void expect(const char* pattern, const char* what) {
        if (i_ == lines_.size()) {
            if (cutShort_) throw Stop{""};
            fail(std::string("the report ends before ") + what);
        }
        if (!std::regex_match(lines_[i_], m_, re(pattern)))
            fail(std::string("expected ") + what + ", got \"" + lines_[i_] + "\"");
        i_++;
    }
    // Group k of the last match; each pattern captures only digits, so stoi cannot fail here.
    int number(int k = 1) const { return std::stoi(m_[k].str()); }

    void walk() {
        std::vector<std::pair<int, int>> pairs;
        int largest = 0;
        // Distance lines come first, one per pair of trees, and their largest value becomes a
        // floor for the MAAF bound below.
        while (i_ < lines_.size() &&
               std::regex_match(lines_[i_], m_, re(R"(The distance between tree (\d+) and tree (\d+) is (\d+))"))) {
            pairs.emplace_back(number(1), number(2));
            largest = std::max(largest, number(3));
            i_++;
        }
        // Strictly rising pairs are checked before any expect, so even a report cut short after
        // its distance lines must have them in order.
        for (std::size_t p = 1; p < pairs.size(); p++) {
            if (pairs[p] <= pairs[p - 1]) fail("distance lines out of pair order");
        }
        expect(R"(#leaves: (\d+))", "the leaf count");
        if (number() < 2) fail("fewer than two leaves in a complete report");
        expect(R"(#trees: (\d+)\.  #different trees: (\d+)\.)", "the tree counts");
        const int trees = number(1), different = number(2);
        // A complete report needs at least two different trees, since identical trees earn a fatal
        // message instead.
        if (different < 2 || different > trees) fail("impossible tree counts");
        // n trees give n(n-1)/2 pairs, for example 4 trees give 6 lines, numbered from 0 as (0,1),
        // (0,2), (0,3), (1,2), (1,3), (2,3).
        if (pairs.size() != static_cast<std::size_t>(trees) * (trees - 1) / 2)
            fail("distance lines do not cover every pair once");
        for (int f = 0, p = 0; f < trees; f++) {
            for (int g = f + 1; g < trees; g++, p++) {
                if (pairs[p] != std::make_pair(f, g)) fail("distance lines out of pair order");
            }
        }
        expect("", "the blank line after the tree counts");
        expect(R"(A quick upper bound on the reticulation number: (\d+))", "the quick upper bound");
        const int upper = number();
        expect("", "the blank line after the upper bound");

        int lower;
        // With three or more different trees the report has three lines of lower bounds; with
        // exactly two it has only the MAAF bound.
        if (different >= 3) {
            expect(R"(MAAF bound: (\d+))", "the MAAF bound");
            const int maaf = number();
            expect(R"(Extra bound: (\d+))", "the Extra bound");
            const int extra = number();
            expect(R"(\*\*\* rMAAF bound: (\d+) \*\*\*)", "the rMAAF bound");
            lower = number();
            if (maaf < largest) fail("MAAF bound below the largest distance");
            // For example MAAF 5 with Extra 1 must give rMAAF 6; an Extra bound of 2 or more
            // fails.
            if (extra > 1 || lower != maaf + extra) fail("rMAAF bound is not MAAF plus a 0/1 Extra bound");
        } else {
            expect(R"(\*\*\* MAAF bound: (\d+) \*\*\*)", "the MAAF bound");
            lower = number();
            // With two different trees there is exactly one distance line, so largest is that
            // distance.
            if (lower != largest) fail("with two different trees the MAAF bound must be the distance");
        }
        expect(R"(Time spent on computing the rMAAF bound: (\d+)\(s\))", "the time spent");
        expect("", "the blank line after the time spent");

        // The RH section appears only with three or more different trees and a time bound that is
        // missing or at least 1; the bound "0" switches it off, and "30" gives 30.
        const bool rh = different >= 3 && (timeBound_.empty() || std::atoi(timeBound_.c_str()) >= 1);
        if (rh) {
            int bound = lower;
            if (different == 3) {
                expect(R"(\*\*\* RH bound: (\d+) \*\*\*)", "the RH bound");
                bound = number();
            } else {
                // With four or more different trees the candidates must rise by one from the rMAAF
                // bound, for example rMAAF 6 followed by 7 then 8; there may be none.
                while (i_ < lines_.size() &&
                       std::regex_match(lines_[i_], m_, re(R"(\*\*\* RH bound so far: (\d+) \*\*\*)"))) {
                    if (number() != bound + 1) fail("RH candidates do not rise one by one from the rMAAF bound");
                    bound = number();
                    i_++;
                }
                if (i_ < lines_.size() &&
                    std::regex_match(lines_[i_], m_, re(R"((\d+) seconds ran out for computing the RH bound)"))) {
                    // A time-out line must name the same number of seconds that was passed as the
                    // bound.
                    if (number() != std::atoi(timeBound_.c_str())) fail("time-out line names another time bound");
                    i_++;
                }
            }
            expect("", "the blank line before the final lower bound");
            expect(R"(\*\*\* Final lower bound: (\d+) \*\*\*)", "the final lower bound");
            // With exactly three different trees, bound is the single RH value; otherwise it is
            // the last candidate, or the rMAAF bound when there was none.
            if (number() != std::max(lower, bound)) fail("final lower bound is not the larger of rMAAF and RH");
            lower = number();
            expect("", "the blank line after the final lower bound");
        }
        // Whatever lower bound stands last, final or rMAAF or MAAF, may not exceed the quick upper
        // bound.
        if (lower > upper) fail("a lower bound above the quick upper bound");
        expect(R"(Total time: (\d+)\(s\))", "the total time");
        if (i_ != lines_.size()) fail("lines after the total time");
    }
};

// A final line end adds no empty line, while an empty line between two line ends is kept; for
// example "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t p; (p = text.find('\n', start)) != std::string::npos; start = p + 1)
        lines.push_back(text.substr(start, p - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string normalised(const std::string& report) {
    // Every count of seconds becomes N, for example "Total time: 3(s)" becomes "Total time: N(s)",
    // so reports from runs of different speeds compare equal.
    static const std::regex times(R"(\d+\(s\))");
    return std::regex_replace(report, times, "N(s)");
}

// Makes text printable for failure messages: line ends and tabs become \n and \t, other bytes
// outside 32 to 126 become \xNN.
std::string shown(const std::string& text, std::size_t limit = 400) {
    std::string s;
    for (std::size_t i = 0; i < text.size() && s.size() < limit; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') s += "\\n";
        else if (c == '\t') s += "\\t";
        else if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        } else s += static_cast<char>(c);
    }
    // Once the output reaches the limit, copying stops and the full byte count of the text is
    // appended.
    if (s.size() >= limit) s += "... (" + std::to_string(text.size()) + " bytes)";
    return s;
}

// Everything wrong with one run, or nothing.
std::string problems(const Case& c, const Outcome& o) {
    // A time-out or a signal settles the verdict at once; a bad status and any standard error
    // output are reported together.
    if (o.timedOut) return "no end within 20 s";
    if (o.signal != 0) return "ended by signal " + std::to_string(o.signal);
    std::string why;
    if (o.status == kSanitizerStatus) why = "sanitizer report (status 99)";
    else if (o.status != 0 && o.status != 1) why = "status " + std::to_string(o.status);
    if (!o.err.empty()) why += (why.empty() ? "" : "; ") + std::string("standard error: ") + shown(o.err, 1500);
    if (!why.empty()) return why;

    // Output must end with a line end, so a partly written last line is caught here.
    if (!o.out.empty() && o.out.back() != '\n') return "the last line has no line end";
    std::vector<std::string> lines = splitLines(o.out);
    std::size_t first = 0;
    while (first < lines.size() && matchesAny(lines[first], kParserNotes)) first++;
    // Internal checks are searched on every line, the parser notes included.
    for (const auto& line : lines) {
        if (matchesAny(line, kInternal)) return "an internal check fired: \"" + line + "\"";
    }
    std::vector<std::string> report(lines.begin() + first, lines.end());
    if (o.status == 1) {
        if (report.empty()) return "status 1 without a message";
        const std::string last = report.back();
        if (!matchesAny(last, kInputFatal)) return "status 1, but the last line is no fatal message: \"" + last + "\"";
        // A file error must name exactly the path this run was given, not some other file.
        if (last.rfind("Error in file ", 0) == 0 && last != "Error in file " + o.inputPath)
            return "\"Error in file\" names another file: \"" + last + "\"";
        report.pop_back();
        // The lines before the fatal message must be a sound start of a report, walked in
        // cut-short mode.
        std::string broken = ReportWalk(report, true, c.timeBound).check();
        if (!broken.empty()) return "before the fatal message: " + broken;
        if (c.mustSucceed) return "a valid file ended with status 1";
        return "";
    }
    std::string broken = ReportWalk(report, false, c.timeBound).check();
    if (!broken.empty()) return broken;
    // The whole output is compared, parser notes included, with only the seconds blotted out.
    if (!c.sameReportAs.empty() && normalised(o.out) != normalised(c.sameReportAs))
        return "the report differs from the one of the undamaged file";
    return "";
}

// Runs all cases, adds one gtest failure per unsound run with its input, time bound, status and
// output, then prints how many runs gave a complete report.
void expectAllSound(const std::vector<Case>& cases) {
    std::vector<Outcome> outcomes = runAll(cases);
    int bad = 0, reports = 0;
    for (std::size_t i = 0; i < cases.size(); i++) {
        // Every run that ended with status 0 counts as a complete report; the refusals printed
        // below are all other runs.
        reports += outcomes[i].status == 0;
        std::string why = problems(cases[i], outcomes[i]);
        if (why.empty()) continue;
        bad++;
        ADD_FAILURE() << cases[i].name << ": " << why << "\n  input: " << shown(cases[i].text)
                      << "\n  time bound: '" << cases[i].timeBound << "', status " << outcomes[i].status
                      << "\n  output: " << shown(outcomes[i].out, 1200);
    }
    EXPECT_EQ(bad, 0) << "of " << cases.size() << " runs";
    std::printf("%zu runs: %d complete reports, %zu refusals\n", cases.size(), reports, cases.size() - reports);
}

// ---- The inputs ----

struct Example {
    std::string name;
    std::string text;
};

// Reads every .nwk file of the examples directory once, sorted by name so that case names and
// seeds follow a fixed order.
const std::vector<Example>& examples() {
    static const std::vector<Example> all = [] {
        std::vector<Example> e;
        for (const auto& entry : std::filesystem::directory_iterator(QUIBO_EXAMPLES)) {
            if (entry.path().extension() == ".nwk")
                e.push_back({entry.path().filename().string(), readFile(entry.path().string())});
        }
        std::sort(e.begin(), e.end(), [](const Example& a, const Example& b) { return a.name < b.name; });
        return e;
    }();
    return all;
}

// The report of an undamaged file, for the cases that must not change it.
std::string reportOf(const std::string& text, const std::string& timeBound) {
    // The undamaged file runs in a batch of its own with mustSucceed set; its raw output becomes
    // the expected report for the cases that must not change it.
    Case c{"reference", text, timeBound, "", true};
    std::vector<Outcome> o = runAll({c});
    EXPECT_EQ(o[0].status, 0) << o[0].out;
    return o[0].out;
}

// Letters and digits, as isalnum judges them, and the underscore; the cast keeps bytes above 127
// from reaching isalnum as negative values.
bool isLabelByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Span {
    std::size_t begin, end;
};

// Maximal runs of label bytes within [from, to), with to capped at the text's length; for example
// "(ab,c);" gives the spans [1,3) and [4,5).
std::vector<Span> labelSpans(const std::string& s, std::size_t from = 0, std::size_t to = std::string::npos) {
    std::vector<Span> spans;
    to = std::min(to, s.size());
    for (std::size_t i = from; i < to;) {
        if (!isLabelByte(s[i])) {
            i++;
            continue;
        }
        std::size_t j = i;
        while (j < to && isLabelByte(s[j])) j++;
        spans.push_back({i, j});
        i = j;
    }
    return spans;
}

// The position of the first ';', or npos when there is none; the cases below use it as a real
// position, so each example must hold a ';'.
std::size_t endOfFirstTree(const std::string& s) { return s.find(';'); }

std::vector<std::size_t> positionsOf(const std::string& s, char c) {
    std::vector<std::size_t> p;
    for (std::size_t i = 0; i < s.size(); i++) {
        if (s[i] == c) p.push_back(i);
    }
    return p;
}

std::string replaced(std::string s, std::size_t at, std::size_t length, const std::string& by) {
    return s.replace(at, length, by);
}

// Fixed-seed choices; the raw words of mt19937 are the same everywhere.
struct Draw {
    std::mt19937 g;
    explicit Draw(unsigned seed) : g(seed) {}
    // n must not be zero, since it is used as a modulus.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(g() % n); }
};

// A random binary tree over the labels, written from the split of a shuffled list.
std::string randomTree(const std::vector<std::string>& labels, std::size_t lo, std::size_t hi, Draw& d) {
    // Covers labels[lo, hi), which must not be empty; for example lo 0 and hi 4 draw cut from 1 to
    // 3, so both halves keep at least one label.
    if (hi - lo == 1) return labels[lo];
    std::size_t cut = lo + 1 + d.below(hi - lo - 1);
    return "(" + randomTree(labels, lo, cut, d) + "," + randomTree(labels, cut, hi, d) + ")";
}

std::vector<std::string> numberedLabels(int n, const std::string& prefix) {
    std::vector<std::string> labels;
    for (int i = 1; i <= n; i++) labels.push_back(prefix + std::to_string(i));
    return labels;
}

// Exchanges two labels of a tree text.
std::string swapLabels(const std::string& tree, const std::string& a, const std::string& b) {
    std::string out;
    std::size_t at = 0;
    for (const Span& s : labelSpans(tree)) {
        out += tree.substr(at, s.begin - at);
        std::string label = tree.substr(s.begin, s.end - s.begin);
        out += label == a ? b : label == b ? a : label;
        at = s.end;
    }
    return out + tree.substr(at);
}

// Each example gets one damaged copy per byte position plus twelve copies with three random
// damages each, so the case count grows with the total size of the examples.
TEST(HostileInput, BytesDroppedDoubledOrSwapped) {
    std::vector<Case> cases;
    for (const auto& e : examples()) {
        const std::string& s = e.text;
        for (std::size_t i = 0; i < s.size(); i++) {
            // Each position meets one of the three damages, in turn; a fifth of the runs keep the
            // integer programs on with a short time bound.
            std::string t = s;
            std::string what;
            switch (i % 3) {
                // For example byte 10 is doubled, since 10 mod 3 is 1, and runs with bound "1",
                // since 10 mod 5 is 0.
                case 0: t.erase(i, 1), what = "dropped"; break;
                case 1: t.insert(i, 1, s[i]), what = "doubled"; break;
                default:
                    // The last byte has no next byte to swap with, so it is dropped instead.
                    if (i + 1 < s.size()) std::swap(t[i], t[i + 1]);
                    else t.erase(i, 1);
                    what = "swapped with the next";
            }
            cases.push_back({e.name + ": byte " + std::to_string(i) + " " + what, t, i % 5 == 0 ? "1" : "0"});
        }
        // The seed depends on the example's length, so different examples draw different damages,
        // yet every run draws the same ones.
        Draw d(17 + static_cast<unsigned>(s.size()));
        for (int k = 0; k < 12; k++) {
            std::string t = s;
            for (int r = 0; r < 3; r++) {  // three damages at once
                std::size_t i = d.below(t.size());
                switch (d.below(3)) {
                    case 0: t.erase(i, 1); break;
                    // The inserted byte is a copy of the byte at i, which moves one place to the
                    // right.
                    case 1: t.insert(i, 1, t[i]); break;
                    // The modulo wraps the last position to the first, so the swap never reaches
                    // past the end.
                    default: std::swap(t[i], t[(i + 1) % t.size()]);
                }
            }
            cases.push_back({e.name + ": three random damages #" + std::to_string(k), t});
        }
    }
    expectAllSound(cases);
}

// Breaks the balance of parentheses in many ways per example, and adds one deeply nested but still
// valid file whose report must equal the undamaged one.
TEST(HostileInput, UnbalancedParentheses) {
    std::vector<Case> cases;
    for (const auto& e : examples()) {
        const std::string& s = e.text;
        const std::size_t end = endOfFirstTree(s);
        auto opens = positionsOf(s, '('), closes = positionsOf(s, ')');
        // Every other '(' from the first is dropped, and every other ')' from the second, to keep
        // the number of cases down.
        for (std::size_t k = 0; k < opens.size(); k += 2)
            cases.push_back({e.name + ": '(' #" + std::to_string(k) + " dropped", replaced(s, opens[k], 1, "")});
        for (std::size_t k = 1; k < closes.size(); k += 2)
            cases.push_back({e.name + ": ')' #" + std::to_string(k) + " dropped", replaced(s, closes[k], 1, "")});
        cases.push_back({e.name + ": extra '(' in front", "(" + s});
        cases.push_back({e.name + ": extra ')' in front", ")" + s});
        cases.push_back({e.name + ": extra ')' before the first ';'", replaced(s, end, 0, ")")});
        cases.push_back({e.name + ": extra '(' before the first ';'", replaced(s, end, 0, "(")});
        cases.push_back({e.name + ": extra '(' after the first ';'", replaced(s, end + 1, 0, "(")});
        std::string noCloses = s.substr(0, end);
        noCloses.erase(std::remove(noCloses.begin(), noCloses.end(), ')'), noCloses.end());
        cases.push_back({e.name + ": first tree without any ')'", noCloses + s.substr(end)});
        std::string noOpens = s;
        noOpens.erase(std::remove(noOpens.begin(), noOpens.end(), '('), noOpens.end());
        cases.push_back({e.name + ": no '(' anywhere", noOpens});
        std::string mirrored = s;
        for (char& c : mirrored) c = c == '(' ? ')' : c == ')' ? '(' : c;
        cases.push_back({e.name + ": parentheses turned round", mirrored});
        cases.push_back({e.name + ": '()' before the first ';'", replaced(s, end, 0, "()")});
        // opens[1] is the second '(', so each example must hold at least two.
        cases.push_back({e.name + ": '(,)' as a subtree", replaced(s, opens[1], 0, "(,),")});

        // Redundant parentheses only group: many of them around every tree change nothing.
        std::string deep;
        // 20000 nested parentheses per tree, enough to catch any handling whose depth grows with
        // the nesting.
        const std::string wrap(20000, '(');
        const std::string unwrap(20000, ')');
        std::size_t at = 0;
        for (std::size_t p : positionsOf(s, ';')) {
            std::string tree = s.substr(at, p - at);
            // The nesting starts at the tree's first '(', so any bytes before it, such as the line
            // end after the previous ';', stay outside; each tree must hold a '('.
            std::size_t open = tree.find('(');
            deep += tree.substr(0, open) + wrap + tree.substr(open) + unwrap + ";";
            at = p + 1;
        }
        // Whatever follows the last ';', such as a final line end, is kept as it was.
        deep += s.substr(at);
        Case c{e.name + ": 20000 redundant parentheses around each tree", deep, "0"};
        // The reference uses bound "0", the same bound as this case.
        c.sameReportAs = reportOf(s, "0");
        c.mustSucceed = true;
        cases.push_back(c);
    }
    expectAllSound(cases);
}

// Damages labels in the first tree one by one and in later trees every third, and adds files whose
// labels are read in unusual ways.
TEST(HostileInput, LabelsRepeatedDroppedOrJoined) {
    std::vector<Case> cases;
    for (const auto& e : examples()) {
        const std::string& s = e.text;
        const std::size_t end = endOfFirstTree(s);
        const auto first = labelSpans(s, 0, end);
        const auto later = labelSpans(s, end);
        auto label = [&](const Span& sp) { return s.substr(sp.begin, sp.end - sp.begin); };
        for (std::size_t k = 0; k < first.size(); k++) {
            const Span& a = first[k];
            // The next label, wrapping round to the first, so every first-tree label gets a
            // duplicate of its neighbour in turn.
            const Span& b = first[(k + 1) % first.size()];
            cases.push_back({e.name + ": first tree repeats label " + label(b), replaced(s, a.begin, a.end - a.begin, label(b))});
            cases.push_back({e.name + ": first tree drops label " + label(a), replaced(s, a.begin, a.end - a.begin, "")});
            // Only when a comma stands directly between two labels, so the blank joins exactly two
            // labels.
            if (s[a.end] == ',' && isLabelByte(s[a.end + 1]))
                cases.push_back({e.name + ": first tree joins " + label(a) + " and the next by a blank",
                                 replaced(s, a.end, 1, " ")});
        }
        for (std::size_t k = 0; k < later.size(); k += 3) {
            const Span& a = later[k];
            // Three labels on, wrapping round; with fewer than four later labels this may be a
            // itself, so the text stays unchanged.
            const Span& b = later[(k + 3) % later.size()];
            cases.push_back({e.name + ": later label #" + std::to_string(k) + " repeats " + label(b),
                             replaced(s, a.begin, a.end - a.begin, label(b))});
            cases.push_back({e.name + ": later label #" + std::to_string(k) + " dropped",
                             replaced(s, a.begin, a.end - a.begin, "")});
            cases.push_back({e.name + ": later label #" + std::to_string(k) + " renamed",
                             replaced(s, a.begin, a.end - a.begin, "zz")});
            cases.push_back({e.name + ": later label #" + std::to_string(k) + " in upper case",
                             replaced(s, a.begin, 1, std::string(1, static_cast<char>(std::toupper(s[a.begin]))))});
            if (s[a.end] == ',' && isLabelByte(s[a.end + 1])) {
                for (const char* glue : {" ", ":", "\n"})
                    cases.push_back({e.name + ": later label #" + std::to_string(k) + " joined to the next by '" +
                                         shown(glue) + "'",
                                     replaced(s, a.end, 1, glue)});
            }
        }
        // Branch lengths and inner names read as further labels.
        std::string lengths, inner;
        // A name X after every ')'.
        for (char c : s) {
            inner += c;
            if (c == ')') inner += "X";
        }
        std::size_t at = 0;
        // The text up to each label's end is copied, then ":0.5" is added, so every label, in
        // every tree, gets a branch length.
        for (const Span& sp : labelSpans(s)) {
            lengths += s.substr(at, sp.end - at) + ":0.5";
            at = sp.end;
        }
        lengths += s.substr(at);
        cases.push_back({e.name + ": branch lengths after every leaf", lengths});
        cases.push_back({e.name + ": a name after every ')'", inner});
        cases.push_back({e.name + ": all labels of the first tree joined by blanks",
                         [&] {
                             std::string t = s;
                             // Walks back from the first ';', so only the first tree's commas
                             // become blanks.
                             for (std::size_t p = end; p-- > 0;)
                                 if (t[p] == ',') t[p] = ' ';
                             return t;
                         }()});
        // A node of three children in every tree reads as two nodes: still a valid file.
        std::string threeWay;
        std::size_t from = 0;
        for (std::size_t p : positionsOf(s, ';')) {
            const Span sp = labelSpans(s, from, p).front();
            // The first label of each tree gets ",q" after it, so "(a,b);" becomes "(a,q,b);";
            // every tree must hold a label.
            threeWay += s.substr(from, sp.end - from) + ",q" + s.substr(sp.end, p + 1 - sp.end);
            from = p + 1;
        }
        threeWay += s.substr(from);
        // Runs with bound "1" and must succeed, since the file stays valid.
        cases.push_back({e.name + ": a leaf q added as a third child in every tree", threeWay, "1", "", true});
    }

    // Forty labels joined by blanks read as one number far beyond any leaf number.
    auto labels = numberedLabels(40, "t");
    Draw d(40);
    std::string tree = randomTree(labels, 0, labels.size(), d) + ";";
    std::string joined = "(";
    // Gives "(t1 t2 ... t40,t1);", with the forty labels separated by blanks.
    for (std::size_t i = 0; i < labels.size(); i++) joined += (i ? " " : "") + labels[i];
    joined += ",t1);";
    cases.push_back({"forty labels joined by blanks in the first tree", joined + tree});
    cases.push_back({"forty labels joined by blanks in the second tree", tree + joined});
    // Thirty nines form a label far beyond any int, in both trees.
    cases.push_back({"a label of 30 digits", "(" + std::string(30, '9') + ",b);(b," + std::string(30, '9') + ");"});
    expectAllSound(cases);
}

TEST(HostileInput, EmptyTreesAndTreesWithoutLabels) {
    // Hand-made files too small or too empty to hold two trees of two or more leaves.
    std::vector<Case> cases = {
        {"no byte at all", ""},
        {"only ';'", ";"},
        {"two empty trees", ";;"},
        {"two empty trees on lines", ";\n;\n"},
        {"two '()' trees", "();();"},
        {"two '(,)' trees", "(,);(,);"},
        {"unlabelled trees of three leaves", "((,),);((,),);"},
        {"one leaf each", "a;a;"},
        {"one leaf in parentheses", "((a));(a);"},
        {"two leaves", "(a,b);(b,a);"},
        {"the same two leaves, the same order", "(a,b);(a,b);"},
        {"NUL bytes only", std::string("\0\0;\0;", 5)},
        {"NUL inside a tree", std::string("((a,b)\0,c);((a,c),b);", 21)},
        {"a tree that is only ','", ",;,;"},
        {"many ';'", std::string(500, ';')},
    };
    for (const auto& e : examples()) {
        const std::string& s = e.text;
        const std::size_t end = endOfFirstTree(s);
        cases.push_back({e.name + ": empty first tree", ";" + s});
        cases.push_back({e.name + ": empty tree between", replaced(s, end + 1, 0, ";")});
        cases.push_back({e.name + ": empty last tree", s + ";"});
        cases.push_back({e.name + ": '();' in front", "();" + s});
        cases.push_back({e.name + ": first tree without labels", "((,),);" + s.substr(end + 1)});
        std::string bare = s.substr(0, end + 1);
        // Every label byte of the first tree is removed, leaving only its parentheses, commas and
        // ';'.
        bare.erase(std::remove_if(bare.begin(), bare.end(), isLabelByte), bare.end());
        cases.push_back({e.name + ": first tree stripped of its labels", bare + s.substr(end + 1)});
        std::string allBare = s;
        allBare.erase(std::remove_if(allBare.begin(), allBare.end(), isLabelByte), allBare.end());
        cases.push_back({e.name + ": every tree stripped of its labels", allBare});
        cases.push_back({e.name + ": only the first tree", s.substr(0, end + 1)});
        // Two copies of one tree, so the file holds no two different trees.
        cases.push_back({e.name + ": first tree twice", s.substr(0, end + 1) + s.substr(0, end + 1)});
        cases.push_back({e.name + ": every tree three times", s + s + s});
    }
    expectAllSound(cases);
}

TEST(HostileInput, LongLabelsHighBytesAndSeparators) {
    std::vector<Case> cases;
    for (const auto& e : examples()) {
        const std::string& s = e.text;
        const std::size_t end = endOfFirstTree(s);
        // With bound "30" the RH section may run, so the reference holds it too.
        const std::string reference = reportOf(s, "30");

        // Renaming every label the same way in every tree keeps the report.
        std::string longer;
        std::size_t at = 0;
        for (const Span& sp : labelSpans(s)) {
            // 100000 copies of L go in front of every label, in every tree, so labels stay
            // distinct and the trees keep the same shape.
            longer += s.substr(at, sp.begin - at) + std::string(100000, 'L') + s.substr(sp.begin, sp.end - sp.begin);
            at = sp.end;
        }
        longer += s.substr(at);
        Case renamed{e.name + ": every label 100000 bytes longer", longer, "30", reference, true};
        cases.push_back(renamed);

        const auto spans = labelSpans(s, 0, end);
        cases.push_back({e.name + ": one long label in the first tree only",
                         replaced(s, spans[0].begin, 0, std::string(200000, 'x'))});
        // A 200000-byte label and a comma go two bytes past the first ';'.
        cases.push_back({e.name + ": one long label in a later tree only",
                         replaced(s, end + 2, 0, std::string(200000, 'y') + ",")});

        // Separators, bytes above 127 among them, between the tokens change nothing.
        std::string spaced;
        for (char c : s) {
            spaced += c;
            // After every parenthesis and comma come a blank, a tab, bytes 0x80 and 0xff, a
            // two-byte UTF-8 sequence, a carriage return and a line end.
            if (c == '(' || c == ',' || c == ')') spaced += " \t\x80\xff\xc3\xa9\r\n";
        }
        cases.push_back({e.name + ": separators and bytes above 127 after every structure byte", spaced, "30",
                         reference, true});
        cases.push_back({e.name + ": a trailing comment after the last ';'", s + "[comment (with, parens) and \xff bytes]",
                         "30", reference, true});

        // Inside a label such a byte splits it in two.
        for (std::size_t k = 0; k < spans.size(); k += 2) {
            if (spans[k].end - spans[k].begin < 1) continue;
            for (const char* high : {"\x80", "\xff", "\xc3\xa9"}) {
                cases.push_back({e.name + ": byte " + shown(high) + " after first-tree label #" + std::to_string(k),
                                 replaced(s, spans[k].end, 0, high)});
            }
        }
        for (std::size_t k = 0; k < s.size(); k += 7)
            cases.push_back({e.name + ": byte 0xfe at " + std::to_string(k), replaced(s, k, 0, "\xfe" "a")});
        cases.push_back({e.name + ": every label in UTF-8 letters", [&] {
                             std::string t;
                             // Each label byte becomes a two-byte UTF-8 sequence, so no byte of
                             // any label is a label byte any more.
                             for (char c : s) t += isLabelByte(c) ? std::string("\xc3\xa9") : std::string(1, c);
                             return t;
                         }()});
    }
    expectAllSound(cases);
}

// Compares a 1000-leaf tree with a copy in which two leaves have been swapped, for a random shape
// and for a caterpillar, and checks the distance found.
TEST(HostileInput, ThousandLabelTreeAgainstItselfWithTwoLeavesSwapped) {
    const auto labels = numberedLabels(1000, "leaf");
    Draw d(1000);
    std::vector<std::string> shuffled = labels;
    // A Fisher–Yates shuffle with the fixed-seed draw, so the random tree is the same on every
    // run.
    for (std::size_t i = shuffled.size() - 1; i > 0; i--) std::swap(shuffled[i], shuffled[d.below(i + 1)]);
    const std::string random = randomTree(shuffled, 0, shuffled.size(), d) + ";";
    std::string chain = labels[0];
    // The caterpillar ((leaf1,leaf2),leaf3) and so on, nested once per label.
    for (std::size_t i = 1; i < labels.size(); i++) chain = "(" + chain + "," + labels[i] + ")";
    chain += ";";

    std::vector<Case> cases;
    for (const auto& [shape, tree] : {std::pair<std::string, std::string>{"random", random}, {"caterpillar", chain}}) {
        // Leaf numbers count from 1, so leaves 1 and 1000 are the first and last labels.
        for (auto [a, b] : {std::pair<int, int>{17, 600}, {1, 1000}, {499, 500}}) {
            std::string other = swapLabels(tree, labels[a - 1], labels[b - 1]);
            Case c{shape + " tree, leaves " + std::to_string(a) + " and " + std::to_string(b) + " swapped",
                   tree + "\n" + other + "\n", "0"};
            // A swap that leaves the text as it was makes the trees identical, and the run may
            // then end with status 1.
            c.mustSucceed = other != tree;
            cases.push_back(c);
        }
    }
    const std::vector<Outcome> outcomes = runAll(cases);
    for (std::size_t i = 0; i < cases.size(); i++) {
        const std::string why = problems(cases[i], outcomes[i]);
        EXPECT_EQ(why, "") << cases[i].name << "\n" << shown(outcomes[i].out, 1200);
        if (outcomes[i].status != 0) continue;
        // Cutting the two swapped leaves off both trees always leaves an agreement forest.
        std::smatch m;
        // The first "is N" followed by a line end is the distance line, the only one with two
        // trees.
        ASSERT_TRUE(std::regex_search(outcomes[i].out, m, std::regex("is (\\d+)\n"))) << outcomes[i].out;
        const int d = std::stoi(m[1].str());
        EXPECT_GE(d, 1) << cases[i].name;
        EXPECT_LE(d, 2) << cases[i].name;
        // The report must count 1001 leaves for the 1000 labels.
        EXPECT_NE(outcomes[i].out.find("#leaves: 1001\n"), std::string::npos) << cases[i].name;
    }
}

}  // namespace
