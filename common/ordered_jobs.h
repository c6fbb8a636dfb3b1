// The ordered job runner: independent jobs in worker processes, their outputs and results
// handed on in job order as if the jobs had run one after the other in this process.
#pragma once
#include <functional>

namespace quibo {

// Runs jobs 0 .. count-1, each in a worker when cores are idle, and hands each result on in job
// order: once job j and every job before it are done, what job j printed is copied to standard
// output, and then done(j, its result) is called. A job that fails ends the run in its turn, as
// checkWorker says, after the output of every job before it; a job whose output could not be
// written ends it in its turn with "A worker process could not write its output.". With one core
// each job runs here. Returns only after every worker it made has been waited for.
void runOrderedJobs(int count, const std::function<int(int)>& job, const std::function<void(int, int)>& done);

}  // namespace quibo
