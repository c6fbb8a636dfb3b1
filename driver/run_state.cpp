/*
 * Defines the run's shared values and owns its arrays. allocateRunArrays takes every per-tree
 * table at once and ends the run with the caller's message on failure. Each release call frees one
 * group at its phase and clears the pointers, so releaseRun can free whatever is still held.
 */
#include "driver/run_state.h"

#include <cstdlib>

#include "common/fatal.h"
#include "driver/upper_bound.h"

namespace quibo {

int numInputTrees = 0;
int** dist = nullptr;
int* identical = nullptr;
HeapEntry* heap = nullptr;
int maxD = 0, maxI = 0, maxJ = 1;
int noRH = 0;
int timeBound = 0;
std::time_t startTime = 0;
int quickUpperBound = 0;
int lb = 0;
int rhBound = 0;

void allocateRunArrays(const char* outOfMemoryLine) {
    lca = allocate<int*>(numTrees, outOfMemoryLine);
    direct = allocate<ForestNode**>(numTrees, outOfMemoryLine);
    identical = allocate<int>(numTrees, outOfMemoryLine);
    order = allocate<int>(numTrees, outOfMemoryLine);
    heap = allocate<HeapEntry>(numTrees, outOfMemoryLine);
    dist = allocate<int*>(numTrees, outOfMemoryLine);
}

// Unlike allocateRunArrays this does not end the run on failure; the caller gets false and
// decides.
bool allocateDistanceRow(int t) {
    dist[t] = tryAllocate<int>(numTrees);
    return dist[t] != nullptr;
}

void releaseHeap() {
    std::free(heap);
    heap = nullptr;
}

void releaseIdentical() {
    std::free(identical);
    identical = nullptr;
}

void releaseTrees() { releaseInputTrees(numInputTrees, numLabels); }

void releaseDistances() {
    // A run that ends before allocateRunArrays has no row array to walk; the rows are counted by
    // numInputTrees because dist is indexed in file order.
    if (dist != nullptr) {
        for (int t = 0; t < numInputTrees; t++) std::free(dist[t]);
    }
    std::free(dist);
    std::free(order);
    dist = nullptr;
    order = nullptr;
}

void releaseRun() {
    releaseTrees();
    releaseDistances();
    releaseIdentical();
    releaseHeap();
}

}  // namespace quibo
