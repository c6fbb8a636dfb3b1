#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/fatal.h"
#include "common/ordered_jobs.h"
#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/input_trees.h"
#include "search/agreement_bound.h"
#include "search/branching.h"
#include "search/deepening.h"
#include "search/forest_pair.h"
#include "search/search_state.h"
#include "search/two_tree_search.h"
#include "search/undo_log.h"

namespace quibo {
namespace {

// The deepening loop of one pair, which prints the pair's line; gives the distance.
int pairDistance(int f, int m) {
    linkMates(f, m);
    ForestPair pair = copyForestPair(hqq[f], hqq[m]);
    b[0] = f;
    b[1] = m;
    isolated = nullptr;
    {
        // The pair's searches keep one table of forests that reach no agreement forest within so
        // many cuts: a note holds for every search of these two trees, whatever its budget or the
        // walk that made it (dead_ends.h), so a budget starts with what the last ones found.
        UndoScope keepNotes;
        // No budget below the fewest cuts to an agreement forest can succeed. A budget where the
        // quicker walk finds an acyclic one is decided, and so is one where the walk of the
        // budget before found one with a cut more (agreement_bound.h); elsewhere the full search
        // decides it. Every process of the loop walks alike and knows the same settled budget.
        const FirstBudget first = firstBudget(&pair);
        int settled = first.settled ? first.cuts : first.nextSettled ? first.cuts + 1 : -1;
        deepen(first.cuts, [&](int bound) {
            bool withOneMore = false;
            if (bound == settled || (bound != first.cuts && acyclicAgreementWithin(&pair, bound, withOneMore))) {
                found = 1;
                return;
            }
            if (withOneMore) settled = bound + 1;
            distance2(&pair, bound);
        });
    }
    endSearchInPlace();
    int d = gBound - 1;
    std::printf("The distance between tree %d and tree %d is %d\n", f, m, d);
    std::fflush(stdout);
    cleanUp(&pair);
    return d;
}

void notePair(int f, int m, int d) {
    dist[f][m] = dist[m][f] = d;
    if (d > maxD) {
        maxD = d;
        maxI = f;
        maxJ = m;
    }
    if (d == 0) identical[m] = 1;
}

}  // namespace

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
    // The pairs in lexicographic order; each pair's search is independent of the others.
    const char* const outOfMemory = "Out of memory(42).";
    const int k = numInputTrees;
    const long long numPairs = static_cast<long long>(k) * (k - 1) / 2;
    if (numPairs > INT_MAX) fatal(outOfMemory);
    const int pairs = static_cast<int>(numPairs);
    int* first = allocate<int>(pairs, outOfMemory);
    int* second = allocate<int>(pairs, outOfMemory);
    for (int f = 0, j = 0; f < k; f++) {
        for (int m = f + 1; m < k; m++, j++) {
            first[j] = f;
            second[j] = m;
        }
    }
    runOrderedJobs(
        pairs, [&](int j) { return pairDistance(first[j], second[j]); },
        [&](int j, int d) { notePair(first[j], second[j], d); });
    for (int t = 0; t < k; t++) dist[t][t] = 0;
    std::free(first);
    std::free(second);
}

}  // namespace quibo
