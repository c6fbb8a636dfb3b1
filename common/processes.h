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
// before they can be waited for, or SIGPIPE ignored; both go back to their defaults.
void resetInheritedSignals();

// Forks a worker. In the child it returns 0, after making sure that the child dies with its
// parent; in the parent the child's pid, or -1 when no process could be made.
pid_t forkWorker();

// What a process does when a worker of its own has ended: nothing when it ended well; when it
// ended with status 1 it has printed its own message, and the run ends with status 1 as well;
// otherwise the run ends with "A worker process ended abnormally." and status 1.
void checkWorker(int waitStatus);

// Kills the children pids[0 .. count) that are not -1 and waits for each, setting it to -1.
void endChildren(pid_t* pids, int count);

// Ends the run with "A worker process ended abnormally." and status 1.
[[noreturn]] void workerLost();

// Writes all n bytes to fd; false when a write fails.
bool writeAll(int fd, const void* data, std::size_t n);

// Copies n bytes to standard output and flushes it; false when they could not be written. A run
// whose output fails ends with status 1 and no line: there is nowhere left to print one.
bool relayOutput(const char* data, std::size_t n);

// Flushes standard output; false when anything printed in the run could not be written.
bool outputComplete();

}  // namespace quibo
