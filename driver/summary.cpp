// The summary block between the distances and the bounds.
#include <cstdio>

#include "common/processes.h"
#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/input_trees.h"

namespace quibo {

void printSummary(int upperBound) {
    std::printf("#leaves: %d\n", leaves);
    std::printf("#trees: %d.  #different trees: %d.\n\n", numInputTrees, numTrees);
    std::printf("A quick upper bound on the reticulation number: %d\n\n", upperBound);
    endUnlessOutputComplete();
    releaseIdentical();
}

}  // namespace quibo
