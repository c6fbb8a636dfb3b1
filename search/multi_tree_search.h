// The search over all different trees at once: the two-tree search with the trees chained. A
// level whose pair has come to agree brings in the tree at position `depth`, paired with the
// tree at position 0 cut into the components found so far; only with every tree in is the
// forest tested for cycles. It goes on after success, so that `globalLB` sees every acyclic
// forest of the budget on which it succeeds, until one with extra value 0 leaves nothing to lower.
//
// Its dead-end table (dead_ends.h) notes more than forests without base cases: a forest below
// which every base case failed the cycle test, the extra cuts included. Such a node adds nothing
// to the report: no base case below it reaches createSimpleGraph (so none draws a random
// number), globalLB or found. Why a forest alone decides that. Call a node (F, r) a success when
// some base case below it is acyclic as it stands or is split into an acyclic forest by cutMore
// within the cuts left. It is one exactly when some acyclic agreement forest F* of all the trees
// comes from F by at most r cuts:
// - If it is one, the base case (reached from F by cuts only) or its split is such an F*.
// - Conversely keep, along the walk, a target: an agreement forest A of the trees brought in,
//   coarser than F* and finer than the node's forest. The branches on a cherry keep one (one
//   branch's forest is coarser than A, as the pair search's tables use: branching.h,
//   pair_branching.h). The bounds and the table end only branches where F*, an agreement forest
//   of all the trees within the cuts left, cannot lie. A reduction collapses a subtree S common
//   to Tree 1 and a component of Forest 2, or moves aside a component equal to one, so that this
//   level never cuts inside S; then merge the components of A that meet S. At most one of them
//   has leaves outside S (the edge above S is in one component's span at most), so the merge is
//   S joined to that one where its leaves in S were: an agreement forest of the trees brought in
//   (S is common to Tree 1 and, inside a component of Forest 2, to the trees before), still
//   coarser than F* and finer than the forest. A level whose pair agrees brings in the next tree
//   with F* finer than its forest; so the last level meets a base case B coarser than F*, with at
//   least as many cuts left as F* has components more than B.
// - cutMore is exact on B. If F* refines B and B has a cycle, F* splits some component X of that
//   cycle between the two sides of its root: were every component of the cycle kept whole or
//   with one part spanning both sides of its root, that part would have the root of X in every
//   tree (X agrees with all of them), and the cycle's arcs, which compare roots, would remain
//   among those parts. So F* refines B with X split at its root, one cut spent, and cutMore,
//   which tries that split for every component of the cycle it was given, finds by induction on
//   the cuts left an acyclic forest whenever one refines B within them. It passes over single
//   leaves, which cannot be split, and the component of the dummy, whose root is the top of
//   every tree: nothing lies above it, so it is on no cycle.
// So success below a node depends on its forest and cuts left alone, not on the path, the level
// or the cherries taken, and a forest searched to its end without success is a dead end for
// every node of the budget with that forest and no more cuts left, in every process of it.
//
// The bound of finished_cycle.h ends a branch here too, with the cycles that the components
// finished at this level (the isolated list) close in tree 0 and the level's Tree 1. Why it holds
// over all the trees: let A be an acyclic agreement forest of all of them that refines the node's
// forest with k more components. A is one of Tree 1 and Forest 2 as well, so its components
// inside the leaves still in play number at least need more than Forest 2's components, as
// there. A finished component that A keeps whole has the same roots in every tree, so the arcs
// between such components in those two trees are arcs of A's graph: A splits a component of each
// cycle, a different one for cycles with no component in common, and k >= need + cycles. A later
// level may split finished components too, but those cuts are among the k. Such a branch reaches
// no acyclic forest, which is all that its base cases could add.
#pragma once
#include "search/forest_pair.h"

namespace quibo {

// Leaves the pair as it was given, as distance2 does, and frees the pairs that its levels
// bring in once the outermost call ends.
void distance(ForestPair* pair, int remainCuts, int depth);

}  // namespace quibo
