// A lower bound on the cuts that a forest pair still needs before it agrees, which lets a search
// end a branch that cannot reach a base case within the cuts it has left.
//
// Why it is a bound. Write need(P) for the fewest edges of Forest 2 whose cuts turn the pair P
// into an agreement forest. Every base case that a branch reaches is one (its Tree 1 has come
// down to the dummy and one leaf), reached with at most the branch's cuts, and an acyclic
// agreement forest is an agreement forest: so a branch whose pair has need(P) > remainCuts holds
// no base case within its budget, and ending it changes nothing that any search finds.
// The bound repeats, on a reduced pair that does not agree yet, with (a, c) the first cherry of
// Tree 1 and A, C their mates in Forest 2, one round that cuts from Forest 2 the edges above A
// and C and, when A and C lie in one component, the edge above one subtree hanging off the path
// between them. Some smallest set of cuts holds one of these edges: with A and C in different
// components, every agreement forest cuts above A or above C, since the two sibling leaves
// of Tree 1 cannot each share a component with other leaves; in one component this is the
// reason the searches' three branches on a cherry are exact. Cutting an edge of a smallest set
// lowers need by one, further cuts never raise it, and the reduction and the moves keep it:
// so every round lowers need by at least one, and a pair that does not agree needs at least one
// cut more. The rounds run on the pair in place and are all undone before the bound returns.
#pragma once
#include "search/forest_pair.h"

namespace quibo {

// need(pair) is at least the value returned; counting stops once it exceeds limit. The pair
// must be reduced (as a search level leaves it) and a search must be in progress.
int cutsStillNeeded(ForestPair* pair, int limit);

}  // namespace quibo
