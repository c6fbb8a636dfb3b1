/*
 * Gives each process of the run one way to make, judge and end its workers. forkWorker flushes
 * output before it forks, so that nothing buffered is printed twice, and binds the child to die
 * with its parent. A bad exit status ends the run with status 1; the abnormal-end line is printed
 * here unless servesOrderedJobs marks this process as a worker, in which case its parent prints
 * it. Writes to standard output are checked, so that a report that cannot be delivered ends the
 * run.
 */
#include "common/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/fatal.h"

namespace quibo {

void resetInheritedSignals() {
    signal(SIGCHLD, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_IGN);
}

void holdStandardDescriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        // Only a descriptor that fcntl reports closed (EBADF) is replaced. open takes the lowest
        // free number, so it usually lands on fd itself and needs no dup2.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

long long monotonicNanoseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // For example, 2 s and 500 ns give 2000000500.
    return static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

pid_t forkWorker() {
    // Whatever is buffered is printed once, by the parent, and never again by a child.
    std::fflush(stdout);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A child that could outlive its parent ends before it does any work.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(2);
        // If the parent ended before the death signal was set, the child is already orphaned and
        // getppid no longer matches.
        if (getppid() != parent) _exit(1);
    }
    return pid;
}

bool servesOrderedJobs = false;

namespace {

[[noreturn]] void endedAbnormally() {
    std::fflush(stdout);
    if (servesOrderedJobs) _exit(kEndedAbnormally);
    std::printf("A worker process ended abnormally.\n");
    std::fflush(stdout);
    _exit(1);
}

}  // namespace

void workerLost() { endedAbnormally(); }

void checkWorker(int waitStatus) {
    if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0) return;
    if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 1) endedAbnormally();
    std::fflush(stdout);
    _exit(1);
}

void endChildren(pid_t* pids, int count) {
    for (int i = 0; i < count; i++) {
        if (pids[i] > 0) kill(pids[i], SIGKILL);
    }
    for (int i = 0; i < count; i++) {
        if (pids[i] <= 0) continue;
        int status = 0;
        // A child that cannot be waited for is not this process's any more.
        while (waitpid(pids[i], &status, 0) < 0 && errno == EINTR) {
        }
        pids[i] = -1;
    }
}

bool writeAll(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool relayOutput(const char* data, std::size_t n) { return std::fwrite(data, 1, n, stdout) == n && outputComplete(); }

bool outputComplete() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

void endUnlessOutputComplete() {
    if (!outputComplete()) _exit(1);
}

}  // namespace quibo
