// The driver's values of one run, alive from the entry to its end, and the one owner of the run's
// arrays: they are allocated and given back here only, each at its moment of the run.
#pragma once
#include <ctime>

#include "input/input_trees.h"   // numTrees and order, which describe the trees in play

namespace quibo {

struct HeapEntry;

extern int numInputTrees;   // trees in the file, to the end of the run
extern int** dist;          // distances, indexed by tree number in file order
extern int* identical;      // 1 where a tree has distance 0 to an earlier tree
extern HeapEntry* heap;     // the spanning-tree heap, entries from index 1
extern int maxD, maxI, maxJ;   // largest distance and its first pair
extern int noRH;            // 1 when a time bound below 1 switched the RH bound off
extern int timeBound;       // seconds of the second argument as atoi reads it; 0 when none is given
extern std::time_t startTime;
extern int quickUpperBound; // the spanning-tree weight of the summary block
extern int lb;              // final lower bound
extern int rhBound;

// As the entry reads the tree file: the input trees' tables by position (lca, direct), then
// identical, order, the heap and dist's row pointers, for numTrees trees, each failure with
// outOfMemoryLine.
void allocateRunArrays(const char* outOfMemoryLine);
// dist's row of tree t, which the tree input asks for with that tree's tables; false when no
// memory is left for it.
bool allocateDistanceRow(int t);

void releaseHeap();         // once the spanning-tree bound is known
void releaseIdentical();    // with the summary block
void releaseTrees();        // after the multi-tree bounds: the input trees and their tables
void releaseDistances();    // as the run closes: dist and order
// Whatever is still held, for a run that ends before its phases do (the tests).
void releaseRun();

}  // namespace quibo
