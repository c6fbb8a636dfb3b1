// The acyclicity test of an agreement forest: one vertex per component and an edge from i to j
// when, in some tree in play, component i's root is an ancestor of component j's root. A cycle
// found by DFS can be repaired by cutMore, which splits components of the cycle within a budget.
#pragma once
#include "search/clusters.h"

namespace quibo {

struct AdjNode {
    int vertex;
    AdjNode* nextAdj;
};

struct GraphVertex {
    char visited;   // 'n' or 'y'
    char onStack;   // 'n' or 'y'
    AdjNode* list;  // targets in descending vertex number, as built
};

GraphVertex* createGraph(Matrix m, int n);    // rows for positions 0 .. numTrees-1
GraphVertex* createGraph2(Matrix m, int n);   // rows for positions b[0], b[1]

// One cycle, shortened once by its shortest chord, or null; *length gets its length. The
// entries that the search passes over are taken out of the graph.
int* DFS(GraphVertex* g, int n, int* length);
void clearGraph(GraphVertex* g, int n);

void quickSort2(int* a, int first, int last);
int partition2(int* a, int first, int last);

// Sets `found` when some sequence of at most `budget` splits of components on the cycle leaves
// the forest acyclic. It stops trying once `found` is set.
void cutMore(Matrix m, int n, int rows, int budget, int* cycle, int length);

// The test of a search's base case: the finished components on the isolated list as clusters,
// their roots in the trees in play (every position for the search over all trees, b[0] and b[1]
// for the two-tree search, as `flag` says), the graph of those roots and one cycle of it. A cycle
// goes to cutMore with the cuts left. True when the forest is acyclic as it stands. Whether there
// is a cycle is asked first, without the matrix; the matrix, the lists and DFS are built only for
// a cycle that cutMore can use, and they find one there, as the graph has the same edges. The
// trees in play are given back their rest state either way (restoreScratch).
bool acyclicOrCutMore(int remainCuts);

}  // namespace quibo
