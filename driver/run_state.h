// The driver's values of one run, alive from the entry to its end.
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

}  // namespace quibo
