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
extern ForestNode* tip;       // the branching cherry of the newest Tree-1 copy

// Calls of the two-tree (0) and the multi-tree (1) search step, counted only in a build with
// QUIBO_COUNT_SEARCH_NODES, where the run prints them on standard error as it ends: a change to
// the searches shows there whether they still visit the same nodes.
extern long long searchNodes[2];
inline void countSearchNode([[maybe_unused]] int search) {
#ifdef QUIBO_COUNT_SEARCH_NODES
    searchNodes[search]++;
#endif
}

}  // namespace quibo
