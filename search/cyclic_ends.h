// Forests from which the two-tree search found no acyclic agreement forest within the cuts it
// had left, although agreement forests lay there: every one it reached was cyclic, and no cuts
// left broke the cycles. Such forests are what makes a budget below a pair's distance costly,
// and branches that cut the same edges in another order meet them again; the table of
// dead_ends.h cannot end them, as its notes say that no agreement forest lies there at all.
//
// Why a forest alone decides. Below a node of the two-tree search lies success exactly when some
// acyclic agreement forest of the two trees comes from the node's forest by at most remainCuts
// cuts. If one does, the search finds success below the node: the branches on a cherry keep
// such a forest (branching.h, pair_branching.h), the reductions keep one, and the bounds and the
// table of dead_ends.h end only branches where no agreement forest lies at all. If the search
// finds success, the base case it met is an agreement forest reached with at most remainCuts
// cuts, which is acyclic or which the cuts left split into an acyclic one, refining the node's
// forest either way. So success depends on the forest and remainCuts only (Tree 1 is the first
// tree without the finished components' leaves, fixed by the forest too), not on the path to
// it, the budget or the cherry, and a forest searched in vain with remainCuts has no success
// below it with remainCuts or fewer. A forest is known by the set of its components' origins, as
// in dead_ends.h, and kept whole, so that a look-up never mistakes one forest for another.
//
// Only a search that ran to its end says so: one stopped by success elsewhere is never noted.
// The table is this process's own, so a process consults it and notes in it only where every
// branch below the node is its own (deepening.h): there what it alone has seen may end a branch,
// as with the forests it noted in dead_ends.h before any helper came.
#pragma once
#include "search/forest_pair.h"

namespace quibo {

// Whether the forest of pair's Forest 2 with the finished components on the isolated list was
// searched in vain with remainCuts cuts or more.
bool knownCyclicEnd(ForestPair* pair, int remainCuts);

// Notes that no acyclic agreement forest comes from that forest by remainCuts cuts.
void noteCyclicEnd(ForestPair* pair, int remainCuts);

// Gives the table back; the next look-up starts an empty one.
void releaseCyclicEnds();

}  // namespace quibo
