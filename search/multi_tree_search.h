// The search over all different trees at once: the two-tree search with the trees chained. A
// level whose pair has come to agree brings in the tree at position `depth`, paired with the
// tree at position 0 cut into the components found so far; only with every tree in is the
// forest tested for cycles. It goes on after success, so that `globalLB` sees every acyclic
// forest of the budget on which it succeeds, until one with extra value 0 leaves nothing to lower.
#pragma once
#include "search/forest_pair.h"

namespace quibo {

// Leaves the pair as it was given, as distance2 does, and frees the pairs that its levels
// bring in once the outermost call ends.
void distance(ForestPair* pair, int remainCuts, int depth);

}  // namespace quibo
