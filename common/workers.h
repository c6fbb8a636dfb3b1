// Worker processes. The state of a search is process-wide, so independent pieces of work run in
// forked copies of the process, each with its own copy of that state. A count of idle cores,
// shared by every process of the run, keeps the number of busy processes at the number of cores
// the run may use (its CPU affinity): with one core nothing is ever forked.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace quibo {

int workerCount();   // cores the process may run on, at least 1

// Memory that the workers forked afterwards share with the process that maps it; null when none
// can be had.
void* sharedMemory(std::size_t bytes);

// Takes an idle core for a new worker, or says that none is idle; never waits.
bool takeIdleCore();
void giveBackCore();

// Forks a worker. In the child it returns 0, after making sure that the child dies with its
// parent; in the parent the child's pid, or -1 when no process could be made.
pid_t forkWorker();

// What a process does when a worker of its own has ended: nothing when it ended well; when it
// ended with status 1 it has printed its own message, and the run ends with status 1 as well;
// otherwise the run ends with "A worker process ended abnormally." and status 1.
void checkWorker(int waitStatus);

// Runs jobs 0 .. count-1, each in a worker when cores are idle, and hands each result on in job
// order: once job j and every job before it are done, what job j printed is copied to standard
// output, and then done(j, its result) is called. A job that fails ends the run in its turn, as
// checkWorker says, after the output of every job before it. With one core each job runs here.
void runOrderedJobs(int count, const std::function<int(int)>& job, const std::function<void(int, int)>& done);

}  // namespace quibo
