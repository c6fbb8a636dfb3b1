// The reordering after the pairwise phase: the first pair of largest distance to positions 0 and
// 1, and the trees identical to an earlier one behind the different ones, where the searches over
// all trees leave them out.
#include <utility>

#include "common/fatal.h"
#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/input_trees.h"

namespace quibo {
namespace {

void swapPositions(int p, int q, bool withIdentical) {
    std::swap(hqq[p], hqq[q]);
    std::swap(direct[p], direct[q]);
    std::swap(lca[p], lca[q]);
    std::swap(order[p], order[q]);
    if (withIdentical) std::swap(identical[p], identical[q]);
}

}  // namespace

void reorderTrees() {
    const int k = numInputTrees;
    swapPositions(0, maxI, true);
    swapPositions(1, maxJ, true);
    if (identical[1] == 1) fatal("The trees are identical.");
    int f = 0;
    int m = k - 1;
    while (f < m) {
        while (f < k && identical[f] == 0) f++;
        while (m >= 0 && identical[m] == 1) m--;
        if (m <= f) break;
        swapPositions(f, m, false);
        f++;
        m--;
    }
    numTrees = 0;
    for (int t = 0; t < k; t++) {
        if (identical[t] == 0) numTrees++;
    }
}

}  // namespace quibo
