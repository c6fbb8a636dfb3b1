// Routines that stand beside the search for debugging and for building networks over two trees.
// No run of the program calls them: the dumps print trees, forests and component graphs; the
// others print clusters by label, rework the cluster array, compare key sequences, and copy,
// move and print trees in extended Newick with reticulation labels (`type` above 0).
#pragma once
#include "search/component_graph.h"
#include "search/forest_pair.h"

namespace quibo {

extern int tempInt;   // write position of connectedComponent in the cluster array

// Dumps.
void checkMatrix(ForestNode* v);                  // induced children after createMatrix
void printGraph(GraphVertex* g, int n);
void check(ForestNode* v);
void checkForests(ForestPair* pair);
void checkCopiedTree1(ForestNode* v);
void checkCopiedTree2(ForestNode* v);

// Clusters by label.
void connectedComponent(ForestNode* v);
void disconnect();

// Cluster-array variants.
void findClusters2(ForestNode** nodes, int count);
void sortAll(int* clusters);

// Ints and key sequences (elements at least 0, ended by -1).
int max(int a, int b);
int min(int a, int b);
int less(const int* x, const int* y);
int equal(const int* x, const int* y);
int key(const int* x);
void setKey(int** destination, const int* source);

// Network building.
ForestNode* copyTreeB(ForestNode* v);
ForestNode* copyTree2B(ForestNode* v);
ForestNode* copySubTree(ForestNode* v);
void moveSubTree(ForestNode* v);
void printExtNewick(ForestNode* v);

}  // namespace quibo
