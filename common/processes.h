// Making and checking the processes of a run. A process that makes children records their pids
// and waits for those alone, so that no part of the run can take in another part's child; and a
// run that ends early ends its children first, so that none outlives it. Every system call of
// this machinery that fails ends the run: a process that cannot follow its children cannot
// know whether their work was done.
#pragma once
#include <sys/types.h>

#include <cstddef>

namespace quibo {

// At entry. A parent may hand on SIGCHLD ignored, which makes the kernel take in the children
// before they can be waited for, or SIGPIPE ignored; both go back to their defaults. SIGXFSZ is
// ignored, so that a write past a file-size limit fails where it is checked instead of killing
// the run.
void resetInheritedSignals();

// At entry. A standard descriptor that was closed is taken by /dev/null opened for reading, so
// that reads see the end and writes fail as before, and no file of the run can take its number.
void holdStandardDescriptors();

// The monotonic clock in nanoseconds, by which the run judges whether making processes pays.
long long monotonicNanoseconds();

// Forks a worker. In the child it returns 0, after making sure that the child dies with its
// parent; in the parent the child's pid, or -1 when no process could be made.
pid_t forkWorker();

// What a process does when a worker of its own has ended: nothing when it ended well; when it
// ended with status 1 it has printed its own message, and the run ends with status 1 as well;
// otherwise the run ends with "A worker process ended abnormally." and status 1. In a process
// that serves ordered jobs the line is its parent's to print: it ends with kEndedAbnormally, so
// that the parent ends the run at once.
void checkWorker(int waitStatus);

// Set in a worker of an ordered run of jobs (and so in the helpers it makes).
extern bool servesOrderedJobs;
constexpr int kEndedAbnormally = 2;

// Kills the children pids[0 .. count) that are not -1 and waits for each, setting it to -1.
void endChildren(pid_t* pids, int count);

// Ends the run with "A worker process ended abnormally." and status 1 (in a worker of ordered
// jobs, with kEndedAbnormally, as checkWorker does).
[[noreturn]] void workerLost();

// Writes all n bytes to fd; false when a write fails.
bool writeAll(int fd, const void* data, std::size_t n);

// Copies n bytes to standard output and flushes it; false when they could not be written. A run
// whose output fails ends with status 1 and no line: there is nowhere left to print one.
bool relayOutput(const char* data, std::size_t n);

// Flushes standard output; false when anything printed in the run could not be written.
bool outputComplete();

// Flushes standard output and ends the run with status 1 at once when it could not be written,
// so that no work goes on for a report that cannot be delivered.
void endUnlessOutputComplete();

}  // namespace quibo
