// The state that the searches share with the driver. Only one search runs at a time.
#pragma once
#include "input/forest_node.h"

namespace quibo {

extern int found;             // 1 once a search has reached an acyclic agreement forest
extern int gBound;            // the budget the driver gave the outermost call
extern int flag;              // 0: two-tree search, 1: multi-tree search
extern int b[2];              // tree positions of the two-tree search
extern int globalLB;          // least extra value of the multi-tree search
extern ForestNode* isolated;  // finished components, newest first
extern ForestNode* tip;       // the branching cherry of the level in progress
extern int* firstTreeDistance;  // multi-tree search: per position, that tree's distance to tree 0

// Calls of the two-tree (0) and the multi-tree (1) search step. A build with
// QUIBO_COUNT_SEARCH_NODES prints them on standard error as the run ends: a change to the
// searches shows there which nodes they still visit.
extern long long searchNodes[2];
inline void countSearchNode(int search) { searchNodes[search]++; }

}  // namespace quibo
