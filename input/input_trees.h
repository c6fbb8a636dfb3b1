// The input trees: one rooted binary tree per tree of the file, with an added dummy leaf and an
// added root, held for the rest of the run together with their lowest-common-ancestor tables.
// Node numbering: leaves 1..n, the dummy n+1 (`leaves`), inner nodes n+2..2n in order of
// creation, the added root 2n+1 (`total`), whose leftChild is the dummy.
#pragma once
#include <cstdio>

#include "input/forest_node.h"
#include "input/lca_table.h"

namespace quibo {

extern int numTrees;            // trees in the file until the reordering, then the different trees
extern int* order;              // tree number at each position after the reordering
extern int leaves;              // n+1: leaf count with the dummy, and the dummy's id
extern int total;               // 2n+1: nodes per tree, and the added root's id
extern int arraySize;           // 2n+3: length of the cluster array
extern ForestNode*** direct;    // per position, node id k at index k-1
extern ForestNode** hqq;        // per position, the added root
extern int** lca;               // per position, the tree's lowest-common-ancestor table
extern int* intArray;           // the cluster array
extern char** wordList;         // the leaf labels, leaf id i at index i-1
extern int numLabels;

// Parses every numbered text and builds the trees; leafCounts, the texts and edgeLists arrays
// are freed here. Every failure ends the run with its message and status 1. withEachTree(t) gets
// the caller's own memory for tree t as that tree's tables are allocated; false counts as those
// tables failing.
void buildInputTrees(std::FILE** texts, std::FILE** edgeLists, int* leafCounts, bool (*withEachTree)(int t),
                     const char* treeFileName);

// A node with itself is no pair and has no answer, as in a table whose diagonal stays empty.
inline ForestNode* lca_f(int t, int a, int b) {
    if (a == b) return nullptr;
    return direct[t][lcaId(lca[t], total, a, b) - 1];
}

int postOrder2(ForestNode* v, int s);   // ranks the leaves below v from s; gives the next rank
void freeMemory(ForestNode* v);         // the tree under v, children first
void cleanUp2(ForestNode** heads, int count);
void releaseInputTrees(int numInputTrees, int numLabels);

}  // namespace quibo
