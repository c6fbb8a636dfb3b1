#include <cstdio>

#include "common/fatal.h"
#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/input_trees.h"
#include "search/forest_pair.h"
#include "search/search_state.h"
#include "search/two_tree_search.h"

namespace quibo {

void pairwiseDistances() {
    for (int t = 0; t < numTrees; t++) {
        identical[t] = 0;
        order[t] = t;
    }
    flag = 0;
    maxD = 0;
    maxI = 0;
    maxJ = 1;
    numInputTrees = numTrees;
    for (int f = 0; f < numInputTrees; f++) {
        for (int m = f + 1; m < numInputTrees; m++) {
            linkMates(f, m);
            ForestPair pair = copyForestPair(hqq[f], hqq[m]);
            b[0] = f;
            b[1] = m;
            isolated = nullptr;
            gBound = 0;
            found = 0;
            while (found == 0) {
                distance2(&pair, gBound);
                if (isolated != nullptr) fatal("error: isolated");
                gBound++;
            }
            int d = gBound - 1;
            dist[f][m] = dist[m][f] = d;
            std::printf("The distance between tree %d and tree %d is %d\n", f, m, d);
            std::fflush(stdout);
            if (d > maxD) {
                maxD = d;
                maxI = f;
                maxJ = m;
            }
            if (d == 0) identical[m] = 1;
            cleanUp(&pair);
        }
        dist[f][f] = 0;
    }
}

}  // namespace quibo
