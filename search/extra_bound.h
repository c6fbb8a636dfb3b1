// The 0/1 extra value of an acyclic agreement forest of all trees in play: 1 when one component
// hangs on three or more different edges of the others across the trees, or when two that hang
// on exactly two share one edge in opposite orders in two trees.
#pragma once
#include "search/component_graph.h"

namespace quibo {

// Reads the clusters that findClusters has just written. Returns a graph without edges, which
// the caller frees with clearGraph(graph, *numVertices).
GraphVertex* createSimpleGraph(int* numVertices, int* extra);

int isVisited(ForestNode* v);     // a visited component root at or below v
void markVisited(ForestNode* v);  // sets the visited flag of the component roots below v

}  // namespace quibo
