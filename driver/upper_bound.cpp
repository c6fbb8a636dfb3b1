#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/fatal.h"
#include "common/processes.h"
#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/input_trees.h"

namespace quibo {

void heapify(HeapEntry* heap, int count) {
    for (int i = 2; i <= count; i++) fixUp(heap, i);
}

void fixUp(HeapEntry* heap, int i) {
    while (i > 1 && heap[i / 2].weight > heap[i].weight) {
        std::swap(heap[i / 2], heap[i]);
        i /= 2;
    }
}

void fixDown(HeapEntry* heap, int count) {
    int a = 1;
    while (2 * a <= count) {
        int c = 2 * a;
        if (c < count && heap[c].weight >= heap[c + 1].weight) c++;
        if (heap[a].weight <= heap[c].weight) return;
        std::swap(heap[a], heap[c]);
        a = c;
    }
}

int spanningTreeBound() {
    const int k = numInputTrees;
    for (int t = 1; t < k; t++) heap[t] = {dist[0][t], t};
    heapify(heap, k - 1);
    for (int f = k - 1; f >= 1; f--) {
        HeapEntry nearest = heap[1];
        heap[1] = heap[f];
        heap[f] = nearest;
        fixDown(heap, f - 1);
        for (int m = 1; m <= f - 1; m++) {
            int K = dist[nearest.tree][heap[m].tree];
            if (K < heap[m].weight) {
                heap[m].weight = K;
                fixUp(heap, m);
            }
        }
    }
    int bound = 0;
    for (int t = 1; t < k; t++) bound += heap[t].weight;
    std::free(heap);
    heap = nullptr;
    return bound;
}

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

void printSummary(int upperBound) {
    std::printf("#leaves: %d\n", leaves);
    std::printf("#trees: %d.  #different trees: %d.\n\n", numInputTrees, numTrees);
    std::printf("A quick upper bound on the reticulation number: %d\n\n", upperBound);
    endUnlessOutputComplete();
    std::free(identical);
    identical = nullptr;
}

}  // namespace quibo
