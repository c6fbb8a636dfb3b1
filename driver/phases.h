// The driver's phases after the tree input, in the order a run takes them.
#pragma once
#include <glpk.h>

namespace quibo {

struct HeapEntry {
    int weight;   // distance to the nearest tree already in the spanning tree
    int tree;     // tree number in file order
};

void heapify(HeapEntry* heap, int count);
void fixUp(HeapEntry* heap, int i);
void fixDown(HeapEntry* heap, int count);

void pairwiseDistances();        // every pair's distance, printed as found
int spanningTreeBound();         // the quick upper bound over all input trees
void reorderTrees();             // largest pair in front, identical trees to the back
void printSummary(int upperBound);
void multiTreeBounds();          // MAAF, Extra and rMAAF bounds; frees the input trees
void rhBoundAndClose();          // RH bound, final lower bound, total time

// The candidate's program as GLPK gets it, for inspection; the caller deletes it with
// glp_delete_prob.
glp_prob* buildRhProgram(int k, int R);

// The RH bound's integer program for candidate R over the k different trees: true when it is
// feasible, false when it is not; *timedOut is set when the solver's time ran out.
bool rhCandidateFeasible(int k, int R, bool* timedOut);

}  // namespace quibo
