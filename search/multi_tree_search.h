// The search over all different trees at once: the two-tree search with the trees chained. A
// level whose pair has come to agree brings in the tree at position `depth`, paired with the
// tree at position 0 cut into the components found so far; only with every tree in is the
// forest tested for cycles. It goes on after success, so that `globalLB` sees every acyclic
// forest of the budget on which it succeeds, until one with extra value 0 leaves nothing to lower.
#pragma once
#include "search/forest_pair.h"

namespace quibo {

// Leaves the pair as it was given, as distance2 does.
void distance(ForestPair* pair, int remainCuts, int depth);

// A bound on the cuts a level still needs from the trees not yet brought in (positions depth and
// on): each must agree with the final forest too, which comes from tree 0 as cut now (the
// components of Forest 2 and the finished ones) by further cuts, so what that pair still needs
// bounds them as well. The largest over those trees, or more than limit once one is. Only while
// a search runs, on its reduced pair.
int laterTreesNeed(ForestPair* pair, int limit, int depth);

// Frees the pairs that the levels bring in, which the searches keep while they run.
void releaseCarriedPairs();

}  // namespace quibo
