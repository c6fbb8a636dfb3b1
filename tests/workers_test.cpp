// Worker processes: jobs handed on in their order whatever order they end in, the end of a run
// when a worker fails, and reports that stay the same whether a run uses one core or all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "common/cores.h"
#include "common/ordered_jobs.h"
#include "common/processes.h"
#include "test_support.h"

namespace quibo {
namespace {

using test::ChildResult;
using test::fixturePath;
using test::inChild;
using test::runQuibo;
using test::runQuiboOnOneCore;
using test::withoutSeconds;

void sleepMilliseconds(int ms) {
    const timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// Six jobs, the later ones quicker, so that they end in the reverse of their order. Job 0 runs
// in the calling process and outlasts the run's young part, so that workers take the others.
void runSixJobs(int failing, bool killed) {
    runOrderedJobs(
        6,
        [&](int j) {
            sleepMilliseconds((6 - j) * 15);
            std::printf("job %d\n", j);
            if (j == failing) {
                std::fflush(stdout);
                if (killed) raise(SIGKILL);
                std::printf("Out of memory(2)\n");
                std::exit(1);
            }
            return 10 * j;
        },
        [](int j, int result) { std::printf("done %d %d\n", j, result); });
}

std::string linesOfJobs(int from, int to) {
    std::string s;
    for (int j = from; j < to; j++) s += "job " + std::to_string(j) + "\ndone " + std::to_string(j) + " " + std::to_string(10 * j) + "\n";
    return s;
}

TEST(OrderedJobs, HandOnOutputsAndResultsInJobOrder) {
    ChildResult r = inChild([] { runSixJobs(-1, false); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, linesOfJobs(0, 6));
}

class FailedJob : public ::testing::TestWithParam<int> {};

// What the failed job printed comes in its turn, after every job before it, and nothing after,
// whether it ran here (job 0), as the first of the workers' (job 1), amid them (job 3) or last.
TEST_P(FailedJob, EndsTheRunInItsTurnWhereverItRan) {
    const int failing = GetParam();
    ChildResult r = inChild([&] { runSixJobs(failing, false); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, linesOfJobs(0, failing) + "job " + std::to_string(failing) + "\nOut of memory(2)\n");
}

INSTANTIATE_TEST_SUITE_P(Jobs, FailedJob, ::testing::Values(0, 1, 3, 5));

struct PlaceCase {
    const char* name;
    int firstMilliseconds;   // how long job 0 takes
    const char* places;      // where each job ran: h here, w a worker
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class JobPlaces : public ::testing::TestWithParam<PlaceCase> {};

// Jobs that end before a worker could pay for its fork all run here; once the run has lasted,
// the jobs left go to workers, and the outputs stay in job order either way.
TEST_P(JobPlaces, WorkersOnlyOnceTheRunHasLasted) {
    if (workerCount() == 1) GTEST_SKIP() << "one core: jobs run in the process itself";
    const PlaceCase c = GetParam();
    ChildResult r = inChild([&] {
        const pid_t here = getpid();
        runOrderedJobs(
            6,
            [&](int j) {
                if (j == 0) sleepMilliseconds(c.firstMilliseconds);
                if (j > 0 && c.firstMilliseconds > 0) sleepMilliseconds((6 - j) * 10);
                std::printf("job %d\n", j);
                return getpid() == here ? 'h' : 'w';
            },
            [](int j, int place) { std::printf("done %d %c\n", j, place); });
    });
    std::string expected;
    for (int j = 0; j < 6; j++) expected += "job " + std::to_string(j) + "\ndone " + std::to_string(j) + " " + c.places[j] + "\n";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Runs, JobPlaces,
                         ::testing::Values(PlaceCase{"Quick", 0, "hhhhhh"}, PlaceCase{"FirstLasts", 30, "hwwwww"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A killed worker ends the run while an earlier job is still running: what stands in order is
// handed on (here job 0, which ran in the calling process; job 1 is not done) and the line
// follows.
TEST(OrderedJobs, KilledJobEndsTheRunAtOnceWithAMessage) {
    if (workerCount() == 1) GTEST_SKIP() << "one core: jobs run in the process itself";
    const auto start = std::chrono::steady_clock::now();
    ChildResult r = inChild([] {
        runOrderedJobs(
            5,
            [](int j) {
                if (j == 0) sleepMilliseconds(30);
                if (j == 1) sleepMilliseconds(5000);
                std::printf("job %d\n", j);
                if (j == 3) {
                    std::fflush(stdout);
                    raise(SIGKILL);
                }
                return j;
            },
            [](int j, int) { std::printf("done %d\n", j); });
    });
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "job 0\ndone 0\nA worker process ended abnormally.\n");
    EXPECT_LT(seconds, 4.0);
}

// Killed once every job before it is in (job 0 ran in the calling process), its own lines come
// first, as in its turn.
TEST(OrderedJobs, KilledJobAfterTheJobsBeforeItGivesTheirLinesFirst) {
    if (workerCount() == 1) GTEST_SKIP() << "one core: jobs run in the process itself";
    ChildResult r = inChild([] { runSixJobs(1, true); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, linesOfJobs(0, 1) + "job 1\nA worker process ended abnormally.\n");
}

TEST(OrderedJobs, NoJobsNothingDone) {
    ChildResult r = inChild([] {
        runOrderedJobs(0, [](int) { return std::printf("job\n"); }, [](int, int) { std::printf("done\n"); });
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

struct EndCase {
    const char* name;
    int exitCode;   // -1: killed
    int status;     // of the process that checks
    const char* out;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class WorkerEnd : public ::testing::TestWithParam<EndCase> {};

// A worker that ended with status 1 has printed its own message already.
TEST_P(WorkerEnd, EndsTheRunUnlessTheWorkerEndedWell) {
    const EndCase c = GetParam();
    ChildResult r = inChild([&] {
        const pid_t pid = fork();
        if (pid == 0) {
            if (c.exitCode < 0) raise(SIGKILL);
            _exit(c.exitCode);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        checkWorker(status);
        std::printf("goes on\n");
    });
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Statuses, WorkerEnd,
                         ::testing::Values(EndCase{"Ended", 0, 0, "goes on\n"}, EndCase{"Failed", 1, 1, ""},
                                           EndCase{"OtherStatus", 3, 1, "A worker process ended abnormally.\n"},
                                           EndCase{"Killed", -1, 1, "A worker process ended abnormally.\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// With six or more different trees the Extra bound draws random orders, so for those the
// reports are compared up to the MAAF bound.
std::string comparable(const std::string& report, bool upToMaaf) {
    std::string s = withoutSeconds(report);
    if (!upToMaaf) return s;
    const std::size_t at = s.find("MAAF bound: ");
    return at == std::string::npos ? s : s.substr(0, s.find('\n', at) + 1);
}

struct CoresCase {
    const char* fixture;
    const char* timeBound;
    bool upToMaaf;
};

void PrintTo(const CoresCase& c, std::ostream* os) { *os << c.fixture; }

class AllCores : public ::testing::TestWithParam<CoresCase> {};

TEST_P(AllCores, GiveTheReportOfOneCore) {
    const CoresCase c = GetParam();
    const std::string arguments = fixturePath(c.fixture) + (*c.timeBound != '\0' ? std::string(" ") + c.timeBound : "");
    test::RunResult one = runQuiboOnOneCore(arguments);
    test::RunResult all = runQuibo(arguments);
    EXPECT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(all.status, one.status);
    EXPECT_EQ(comparable(all.out, c.upToMaaf), comparable(one.out, c.upToMaaf));
}

INSTANTIATE_TEST_SUITE_P(Files, AllCores,
                         ::testing::Values(CoresCase{"workers_pair.nwk", "", false},
                                           CoresCase{"workers_three.nwk", "", false},
                                           CoresCase{"workers_deep_pair.nwk", "0", false},
                                           CoresCase{"workers_deep_three.nwk", "0", false},
                                           CoresCase{"workers_six.nwk", "0", true},
                                           CoresCase{"multi_five_rh.nwk", "", false},
                                           CoresCase{"pairwise_three_distances.nwk", "", false}),
                         [](const auto& info) { return test::caseName(info.param.fixture); });

}  // namespace
}  // namespace quibo
