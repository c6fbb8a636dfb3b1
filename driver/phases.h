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

// Candidate R of the RH bound over the k different trees: true when k bit vectors of length R
// exist whose pairwise differences reach the distances, false when not or when the solver's time
// ran out (then *timedOut is set). The exact search decides first; what it leaves undecided goes
// to the integer program.
bool rhCandidateFeasible(int k, int R, bool* timedOut);

// The integer program of candidate R alone, with the same verdicts.
bool rhProgramFeasible(int k, int R, bool* timedOut);

// The choices the search of one candidate may try before it leaves the candidate to the integer
// program; 0 sends every candidate there.
extern long long rhSearchBudget;

}  // namespace quibo
