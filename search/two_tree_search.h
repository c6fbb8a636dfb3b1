// The bounded branching search for a common acyclic agreement forest of two trees. Success is
// reported through `found`; the driver deepens the budget until it is set.
#pragma once
#include "search/forest_pair.h"

namespace quibo {

void distance2(ForestPair* pair, int remainCuts);

// Shared by both searches.
void freeIsolatedBackTo(ForestNode* savedHead);
ForestNode* pushHeadCopy(ForestNode* forest2Head, const char* outOfMemoryLine);

// One branch on the cherry `tip` of the pair's newest copy. Each returns the cuts it spent, or
// -1 when it did not run (a dummy sibling, or mates in different components).
int cutCherryLeaf(bool left);
int cutCherryPath(ForestNode* forest2Head);

}  // namespace quibo
