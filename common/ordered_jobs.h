// The ordered job runner: independent jobs in worker processes, their outputs and results
// handed on in job order as if the jobs had run one after the other in this process.
#pragma once
#include <functional>

namespace quibo {

// Runs jobs 0 .. count-1 and hands each result on in job order: once job j and every job before
// it are done, what job j printed is on standard output, and then done(j, its result) is called.
// The jobs run in this process, one after the other, until the run has lasted a while (a worker
// costs milliseconds, more than many a whole run of jobs takes); the jobs left then go to workers
// on the idle cores, when at the mean time of the jobs done they look long enough to pay for
// them. A job that began before then ends here. A job run here prints straight to standard
// output, flushed after it; what a worker's job printed is copied there in its turn. A job that
// fails with its own message ends the run in its turn, after the output of every job before it;
// a worker that dies otherwise ends it at once, after the outputs that stand in order by then,
// as checkWorker says. A job whose output could not be written ends it in its turn with "A
// worker process could not write its output.". With one core every job runs here. A run whose
// output fails ends at once. Returns only after every worker it made has been waited for.
void runOrderedJobs(int count, const std::function<int(int)>& job, const std::function<void(int, int)>& done);

}  // namespace quibo
