// The search over all different trees at once: the two-tree search with the trees chained. A
// level whose pair has come to agree brings in the tree at position `depth`, paired with the
// tree at position 0 cut into the components found so far; only with every tree in is the
// forest tested for cycles. It never stops early, so that `globalLB` sees every acyclic forest
// of the budget on which it succeeds.
#pragma once
#include "search/forest_pair.h"

namespace quibo {

void distance(ForestPair* pair, int remainCuts, int depth);

}  // namespace quibo
