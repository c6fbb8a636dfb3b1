// The driver's phases after the tree input, in the order a run takes them, each in the file that
// bears its name.
#pragma once

namespace quibo {

void pairwiseDistances();            // pairwise.cpp: every pair's distance, printed as found
int spanningTreeBound();             // upper_bound.cpp: the quick upper bound over all input trees
void reorderTrees();                 // reordering.cpp: largest pair in front, identical trees to the back
void printSummary(int upperBound);   // summary.cpp: the block after the distances
void multiTreeBounds();              // multi_tree_bounds.cpp: MAAF, Extra and rMAAF bounds
void rhBoundAndClose();              // rh_bound.cpp: RH bound, final lower bound, total time

// GLPK keeps its environment per thread: the thread of the phases gives it back as it ends.
void releaseSolver();                // rh_bound.cpp

}  // namespace quibo
