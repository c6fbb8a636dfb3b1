// The bounded branching search for a common acyclic agreement forest of two trees. Success is
// reported through `found`; the driver deepens the budget until it is set.
#pragma once
#include "search/forest_pair.h"

namespace quibo {

// Leaves the pair as it was given: the search changes it in place and takes every change back.
void distance2(ForestPair* pair, int remainCuts);

// A budget below which distance2 cannot succeed on the pair: the cuts the reduced pair still
// needs at least (a bound of agreement forests, which the acyclic ones are among), so a
// deepening loop may start there.
int distanceAtLeast(ForestPair* pair);

// Frees the finished components pushed since savedHead by cuts made outside a search.
void freeIsolatedBackTo(ForestNode* savedHead);

// The last component, the one that holds the dummy, joins the isolated list as a new copy of
// Forest 2's head; the caller takes it off and frees it.
ForestNode* pushHeadCopy(ForestNode* forest2Head, const char* outOfMemoryLine);
void popHeadCopy(ForestNode* copy);

// One branch on the cherry `tip`. Each returns the cuts it spent, or -1 when it did not run (a
// dummy sibling, or mates in different components).
int cutCherryLeaf(bool left);
int cutCherryPath(ForestNode* forest2Head);

// Where the paths up from two leaves of Forest 2 meet (their lowest common ancestor), or null
// when the leaves lie in different components. Leaves marks in `min` on their ancestors.
ForestNode* meetingNode(ForestNode* leftMate, ForestNode* rightMate);

}  // namespace quibo
