// The finished components as leaf clusters, and their roots in every tree in play. All of this
// works on the input trees themselves, never on working copies, and leaves scratch values on
// them (debug, mark, prev, next) that the acyclicity test reads until the caller's restore.
#pragma once
#include "input/forest_node.h"

namespace quibo {

// Rows of component roots, one row per tree in play, one column per cluster.
using Matrix = ForestNode***;

void findClusters();                                 // isolated list -> intArray, newest first
void connectedComponent2(ForestNode* v, int& position);
Matrix createMatrix(int* clusters, int* columns);    // rows for positions 0 .. numTrees-1
Matrix createMatrix2(int* clusters, int* columns);   // rows for positions b[0] and b[1]
void freeMatrix(Matrix m, int rows);
void quickSort(int* ids, int first, int last, int tree);   // ascending leafRank in that tree
int partition(int* ids, int first, int last, int tree);

// Gives every node of the tree at position t the rest state: no marks, no induced links, and
// its added root a one-element component list.
void resetScratch(int t);

// The same, where the tree may have left it: the trees are loaded in the rest state, and of the
// work here only the matrix leaves marks behind (findClusters and the extra value take back
// their own), so a tree no matrix has been built on since its last reset is passed over.
void restoreScratch(int t);

}  // namespace quibo
