/*
 * Grows a smallest spanning tree from tree 0. The heap holds every other tree, keyed by its
 * distance to the trees already taken. Each round moves the lightest entry past the heap's end,
 * then lowers the remaining keys through the newly taken tree. The slots 1..k-1 end up holding
 * each tree's joining weight, and their sum is the bound; with one tree that sum is 0.
 */
#include "driver/upper_bound.h"

#include <utility>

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
    // With dist[0][1]=4, dist[0][2]=7 and dist[1][2]=2, tree 1 leaves first and tree 2's key drops
    // from 7 to 2, so the bound is 4+2=6.
    for (int f = k - 1; f >= 1; f--) {
        HeapEntry nearest = heap[1];
        heap[1] = heap[f];
        heap[f] = nearest;
        fixDown(heap, f - 1);
        for (int m = 1; m <= f - 1; m++) {
            int K = dist[nearest.tree][heap[m].tree];
            if (K < heap[m].weight) {
                heap[m].weight = K;
                // A key only ever decreases, so moving up restores the heap.
                fixUp(heap, m);
            }
        }
    }
    int bound = 0;
    for (int t = 1; t < k; t++) bound += heap[t].weight;
    releaseHeap();
    return bound;
}

}  // namespace quibo
