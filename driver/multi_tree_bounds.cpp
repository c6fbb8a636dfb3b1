/*
 * Computes the bounds over all trees: with more than two, a deepening search over the forest pair
 * of the first two trees gives the MAAF bound (gBound - 1) and an extra bound, whose sum becomes
 * lb; with two, the largest pairwise distance maxD is printed as the MAAF bound.
 */
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/fatal.h"
#include "common/processes.h"
#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/input_trees.h"
#include "search/deepening.h"
#include "search/forest_pair.h"
#include "search/multi_tree_search.h"
#include "search/search_state.h"

namespace quibo {

void multiTreeBounds() {
    ForestPair pair{nullptr, nullptr};
    if (numTrees > 2) {
        linkMates(0, 1);
        pair = copyForestPair(hqq[1], hqq[0]);
        firstTreeDistance = allocate<int>(numTrees, "Out of memory(4)");
        // Distances from the tree now at position 0 to each position's tree, looked up through
        // order; freed once the search ends.
        for (int t = 0; t < numTrees; t++) firstTreeDistance[t] = dist[order[0]][order[t]];
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        flag = 1;
        isolated = nullptr;
        globalLB = INT_MAX;
        deepen(maxD, [&](int bound) { distance(&pair, bound, 2); });
        // Every acyclic forest of the last budget came through the extra cuts, which give no
        // extra value: nothing then shows that one more reticulation is needed.
        if (globalLB == INT_MAX) globalLB = 0;
        std::free(firstTreeDistance);
        firstTreeDistance = nullptr;
    }
    std::time_t endTime = std::time(nullptr);
    if (numTrees > 2) {
        std::printf("MAAF bound: %d\n", gBound - 1);
        std::printf("Extra bound: %d\n", globalLB);
        lb = gBound - 1 + globalLB;
        std::printf("*** rMAAF bound: %d ***\n", lb);
    } else {
        std::printf("*** MAAF bound: %d ***\n", maxD);
    }
    std::printf("Time spent on computing the rMAAF bound: %ld(s)\n\n", static_cast<long>(endTime - startTime));
    endUnlessOutputComplete();
    // The pair is made only when the search ran; with two trees it stays null.
    if (numTrees > 2) cleanUp(&pair);
    releaseTrees();
}

}  // namespace quibo
