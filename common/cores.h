// The cores of a run. The state of a search is process-wide, so independent pieces of work run
// in forked copies of the process. A count of idle cores, shared by every process of the run,
// keeps the number of busy processes at the number of cores the run may use (its CPU
// affinity): with one core nothing is ever forked.
#pragma once
#include <cstddef>

namespace quibo {

int workerCount();   // cores the process may run on, at least 1

// Memory that the processes forked afterwards share with the process that maps it; null when
// none can be had.
void* sharedMemory(std::size_t bytes);

// Takes an idle core for a new process, or says that none is idle; never waits.
bool takeIdleCore();
void giveBackCore();

}  // namespace quibo
