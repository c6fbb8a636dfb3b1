// The processes of a run end soundly: a worker or helper that dies ends the run at once and
// leaves no process behind, every child is waited for, and failing system calls, a full
// temporary folder, unwritable output, inherited signal dispositions and a limit on processes
// end the run with a line and status 1, or change nothing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/cores.h"
#include "common/ordered_jobs.h"
#include "common/processes.h"
#include "driver/entry.h"
#include "test_support.h"

namespace quibo {
namespace {

using test::ChildResult;
using test::fixturePath;
using test::inChild;

void sleepMilliseconds(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The parent of pid by /proc, or -1 once it is gone; a zombie counts as gone.
pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t parent = -1;
    rest >> state >> parent;
    return state == 'Z' ? -1 : parent;
}

std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    for (dirent* e; (e = readdir(proc)) != nullptr;) {
        const pid_t p = std::atoi(e->d_name);
        if (p > 0 && parentOf(p) == pid) children.push_back(p);
    }
    closedir(proc);
    return children;
}

int linesOf(const std::string& path) {
    std::ifstream in(path);
    int n = 0;
    for (std::string line; std::getline(in, line);) n++;
    return n;
}

std::string lastLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string last;
    for (std::string line; std::getline(in, line);) last = line;
    return last;
}

// A run of the built program on the first two cores of this process, its output in a file.
struct BackgroundRun {
    pid_t pid = -1;
    std::string out = test::writeTempFile("");

    explicit BackgroundRun(const std::string& trees) {
        cpu_set_t mine, two;
        sched_getaffinity(0, sizeof mine, &mine);
        CPU_ZERO(&two);
        for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; c++) {
            if (CPU_ISSET(c, &mine)) {
                CPU_SET(c, &two);
                n++;
            }
        }
        pid = fork();
        if (pid == 0) {
            sched_setaffinity(0, sizeof two, &two);
            const int fd = open(out.c_str(), O_WRONLY | O_TRUNC);
            dup2(fd, 1);
            const std::string path = fixturePath(trees);
            execl(QUIBO_BINARY, QUIBO_BINARY, path.c_str(), "0", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~BackgroundRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Waits up to the seconds given for the run to end; its status, or -1 when it has not ended.
    int endWithin(int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            sleepMilliseconds(20);
        }
        return -1;
    }

    // The first child of the run seen within a minute once its output has this many lines.
    pid_t childOnceLinesReach(int lines) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (linesOf(out) >= lines) {
                std::vector<pid_t> children = childrenOf(pid);
                if (!children.empty()) return children.front();
            }
            sleepMilliseconds(5);
        }
        return -1;
    }
};

struct KillCase {
    const char* name;
    const char* trees;
    int linesBefore;   // the output lines that show the phase has begun
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledProcess : public ::testing::TestWithParam<KillCase> {};

// The helpers of the multi-tree search come once the summary block is out; the pairwise workers
// once the first pair, which the run does itself, is out; the helpers of the walk to the first
// budget of a pair whose walk takes seconds, before any line. Any of them killed, the run ends
// within seconds, and no process of it is left.
TEST_P(KilledProcess, EndsTheRunAtOnceAndLeavesNoProcess) {
    if (workerCount() < 2) GTEST_SKIP() << "one core: nothing is forked";
    const KillCase c = GetParam();
    BackgroundRun run(c.trees);
    const pid_t victim = run.childOnceLinesReach(c.linesBefore);
    ASSERT_GT(victim, 0) << "no child came";
    std::vector<pid_t> others = childrenOf(victim);
    for (pid_t p : childrenOf(run.pid)) others.push_back(p);
    ASSERT_EQ(kill(victim, SIGKILL), 0);
    EXPECT_EQ(run.endWithin(30), 1);
    EXPECT_EQ(lastLineOf(run.out), "A worker process ended abnormally.");
    sleepMilliseconds(200);
    for (pid_t p : others) EXPECT_EQ(parentOf(p), -1) << "process " << p << " is left";
}

// The first pair of this file takes a tenth of a second, in the process itself, so that the
// workers come for the pairs after it. Of those, the first takes minutes (its distance lies
// several cuts above the fewest cuts to an agreement forest); the next is over within a second,
// and its worker goes on to the one after, which takes minutes too. That worker killed, the run
// ends then, not once the earlier pair is done.
TEST(KilledLaterWorker, EndsTheRunBeforeTheEarlierPairIsDone) {
    if (workerCount() < 2) GTEST_SKIP() << "one core: nothing is forked";
    BackgroundRun run("workers_worker_killed.nwk");
    std::vector<pid_t> workers;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Before the first pair's line the children may be that pair's helpers.
    while ((workers.size() < 2 || linesOf(run.out) < 1) && std::chrono::steady_clock::now() < deadline) {
        sleepMilliseconds(20);
        workers = childrenOf(run.pid);
    }
    ASSERT_GE(workers.size(), 2u) << "the workers did not come";
    sleepMilliseconds(300);
    ASSERT_EQ(kill(*std::max_element(workers.begin(), workers.end()), SIGKILL), 0);
    const auto killed = std::chrono::steady_clock::now();
    EXPECT_EQ(run.endWithin(60), 1);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count(), 3.0);
    EXPECT_EQ(lastLineOf(run.out), "A worker process ended abnormally.");
}

INSTANTIATE_TEST_SUITE_P(Phases, KilledProcess,
                         ::testing::Values(KillCase{"Helper", "workers_helper_killed.nwk", 15},
                                           KillCase{"PairwiseWorker", "workers_worker_killed.nwk", 1},
                                           KillCase{"WalkHelper", "workers_walk_helper_killed.nwk", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

int openDescriptors() {
    int n = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (readdir(fds) != nullptr) n++;
    closedir(fds);
    return n;
}

TEST(OrderedJobs, ReturnOnlyAfterEveryWorkerIsWaitedFor) {
    ChildResult r = inChild([] {
        const int before = openDescriptors();
        int workers = 0;
        // The first job outlasts the run's young part, so that workers take the others.
        runOrderedJobs(
            6,
            [](int j) {
                if (j == 0) sleepMilliseconds(30);
                return getpid();
            },
            [&](int, int pid) { workers += pid != getpid(); });
        std::printf("%s, %s, %s\n", workers > 0 ? "workers" : "no worker",
                    waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD ? "no child" : "a child is left",
                    openDescriptors() == before ? "no descriptor" : "a descriptor is left");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(workerCount() > 1 ? "workers" : "no worker") + ", no child, no descriptor\n");
}

rlimit openFiles;
void restoreOpenFiles() { setrlimit(RLIMIT_NOFILE, &openFiles); }

// Once the first job of the workers is in, a limit of one open file makes every later poll of
// two or more workers fail. The limit goes before the exit's own work, which a sanitizer build may need
// files for.
TEST(OrderedJobs, FailingPollEndsTheRun) {
    if (workerCount() < 2) GTEST_SKIP() << "one core: nothing is forked";
    ChildResult r = inChild([] {
        alarm(30);
        getrlimit(RLIMIT_NOFILE, &openFiles);
        std::atexit(restoreOpenFiles);
        // Job 0 runs here and outlasts the run's young part; the others go to workers.
        runOrderedJobs(
            5,
            [](int j) {
                if (j != 1) sleepMilliseconds(j == 0 ? 30 : 300);
                return j;
            },
            [](int j, int) {
                const rlimit one{1, openFiles.rlim_max};
                if (j == 1) setrlimit(RLIMIT_NOFILE, &one);
            });
        std::printf("went on\n");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "A worker process ended abnormally.\n");
}

// A worker's file that cannot take what its job printed (a full temporary folder, here a limit
// on file sizes) ends the run in that job's turn.
TEST(OrderedJobs, OutputThatCannotBeKeptEndsTheRunInItsTurn) {
    if (workerCount() < 2) GTEST_SKIP() << "one core: jobs run in the process itself";
    ChildResult r = inChild([] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small{64, 64};
        setrlimit(RLIMIT_FSIZE, &small);
        runOrderedJobs(
            4,
            [](int j) {
                // Job 0, which runs here, outlasts the run's young part: the others go to workers.
                if (j == 0) sleepMilliseconds(30);
                std::printf("job %d%s\n", j, j == 2 ? std::string(200, '.').c_str() : "");
                return j;
            },
            [](int j, int) { std::printf("done %d\n", j); });
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "job 0\ndone 0\njob 1\ndone 1\nA worker process could not write its output.\n");
}

// Output that cannot be written fails the run, whether it fails at the end (one core) or when a
// worker's lines are handed on.
TEST(Output, ThatCannotBeWrittenFailsTheRun) {
    const std::string file = std::string(QUIBO_EXAMPLES) + "/five_trees.nwk";
    for (const char* cores : {"taskset -c 0 ", ""}) {
        test::RunResult r = test::runCommand(cores + std::string(QUIBO_BINARY) + " " + file +
                                             " > /dev/full < /dev/null 2>/dev/null; echo $?");
        EXPECT_EQ(r.out, "1\n") << cores;
    }
}

// A parent that ignores SIGCHLD hands that on through exec; the run must not notice.
TEST(InheritedSignals, GiveTheSameReport) {
    const std::string file = fixturePath("workers_six.nwk");
    const test::RunResult plain = test::runQuibo(file + " 0");
    ChildResult r = inChild([&] {
        signal(SIGCHLD, SIG_IGN);
        signal(SIGPIPE, SIG_IGN);
        execl(QUIBO_BINARY, QUIBO_BINARY, file.c_str(), "0", static_cast<char*>(nullptr));
        _exit(127);
    });
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(r.status, 0);
    // Six different trees: the Extra bound draws random orders.
    const auto upToMaaf = [](const std::string& s) { return s.substr(0, s.find('\n', s.find("MAAF bound: ")) + 1); };
    EXPECT_EQ(upToMaaf(r.out), upToMaaf(plain.out));
}

// No thread can have a stack of 2^62 bytes; with no limit on its stack the calling thread does
// the work, and with one below the need the run ends with its out-of-memory line.
TEST(EntryThread, WorksOnTheCallingThreadWhenItsStackIsEnough) {
    rlimit stack;
    getrlimit(RLIMIT_STACK, &stack);
    if (stack.rlim_max != RLIM_INFINITY) GTEST_SKIP() << "the stack limit cannot be lifted here";
    for (rlim_t limit : {RLIM_INFINITY, rlim_t{8} << 20}) {
        ChildResult r = inChild([limit] {
            rlimit stack;
            getrlimit(RLIMIT_STACK, &stack);
            stack.rlim_cur = limit;
            if (setrlimit(RLIMIT_STACK, &stack) != 0) _exit(3);
            _exit(runOnStack(std::size_t{1} << 62, [] { return 7; }));
        });
        if (limit == RLIM_INFINITY) {
            EXPECT_EQ(r.status, 7);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "Out of memory(41).\n");
        }
    }
}

// Copies of the program and a tree file in a new folder that every user may enter: the checkout
// may lie in a folder only its owner can reach.
struct SharedCopies {
    std::string folder, binary, trees;
    explicit SharedCopies(const std::string& file) {
        char name[] = "/tmp/quibo_shared_XXXXXX";
        if (mkdtemp(name) == nullptr) return;
        folder = name;
        binary = folder + "/Quibo";
        trees = folder + "/trees.nwk";
        const std::string copy = "chmod 755 " + folder + " && cp " QUIBO_BINARY " " + binary + " && cp " + file + " " +
                                 trees + " && chmod 755 " + binary + " && chmod 644 " + trees;
        if (test::runCommand(copy).status != 0) folder.clear();
    }
    ~SharedCopies() {
        if (!folder.empty()) test::runCommand("rm -rf " + folder);
    }
};

const char* const kNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// Under a limit of one process for its user the run has no room for a thread, and with no limit
// on its stack it gives the report of one core all the same. Only root can take another user's
// limits here, and the leak check of a sanitizer build needs a thread of its own.
TEST(ProcessLimit, LeavesTheReportOfOneCore) {
    rlimit stack;
    getrlimit(RLIMIT_STACK, &stack);
    if (geteuid() != 0 || stack.rlim_max != RLIM_INFINITY || test::runCommand("command -v setpriv").status != 0)
        GTEST_SKIP() << "needs root, setpriv and a stack limit that can be lifted";
    const std::string file = std::string(QUIBO_EXAMPLES) + "/five_trees.nwk";
    SharedCopies copies(file);
    if (copies.folder.empty() ||
        test::runCommand(kNobody + std::string("test -x ") + copies.binary + " -a -r " + copies.trees).status != 0)
        GTEST_SKIP() << "no folder under /tmp that another user can read";
    const test::RunResult one = test::runQuiboOnOneCore(file);
    const test::RunResult limited =
        test::runCommand(kNobody + std::string("bash -c 'ulimit -u 1 && ulimit -s unlimited && "
                                               "ASAN_OPTIONS=detect_leaks=0 exec ") +
                         copies.binary + " " + copies.trees + "' < /dev/null 2>/dev/null");
    EXPECT_EQ(limited.status, 0);
    EXPECT_EQ(test::withoutSeconds(limited.out), test::withoutSeconds(one.out));
}

// The calling thread takes the work only where the address space left holds its stack: a limit
// just above what the process maps now leaves room for a small stack, not for a large one.
TEST(EntryThread, CountsTheAddressSpaceLeft) {
    ChildResult r = inChild([] {
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        if (!(statm >> pages)) _exit(3);
        rlimit stack{RLIM_INFINITY, RLIM_INFINITY};
        getrlimit(RLIMIT_STACK, &stack);
        if (stack.rlim_max == RLIM_INFINITY) stack.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_STACK, &stack);
        const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit space{mapped + (rlim_t{64} << 20), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &space) != 0) _exit(3);
        std::printf("%d %d\n", callingStackHolds(std::size_t{4} << 20), callingStackHolds(std::size_t{512} << 20));
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1 0\n");
}

// A closed standard descriptor is held, so that no file of the run takes its number, and what
// is written to it still fails.
TEST(StandardDescriptors, ClosedOnesAreHeldAndStayUnwritable) {
    ChildResult r = inChild([] {
        const int out = dup(1);
        close(0);
        close(1);
        holdStandardDescriptors();
        std::FILE* temporary = std::tmpfile();
        const bool written = write(1, "x", 1) == 1;
        char line[64];
        std::snprintf(line, sizeof line, "%d %s\n", temporary != nullptr && fileno(temporary) > 2 ? 1 : 0,
                      written ? "written" : "refused");
        if (write(out, line, std::strlen(line)) < 0) _exit(3);
        _exit(0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1 refused\n");
}

}  // namespace
}  // namespace quibo
