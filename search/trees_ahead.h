// The bound by the trees that the search over all trees has not brought in yet. They bound the
// search too: each of them must agree with the forest
// the search ends with, which refines the components it has cut so far. For such a tree a pair
// is kept, that tree as Tree 1 with tree 0 cut into the search's components as Forest 2, reduced,
// so that the bound of the cuts still needed applies to it. It follows the search in the undo
// log: where a step looks at it, it is cut at the origins (nodes of tree 0) of the components
// that are new since it last looked, and reduced around those cuts.
//
// Where such an origin lies inside a subtree that the pair has collapsed, the subtree is common
// to both of its trees, and so is every part of it. Say the collapsed leaf w stands for the set
// W of tree 0's leaves, and the cut takes off the part P. If P is less than W, both parts stay
// common pendant subtrees: P is a finished component, which the reduction would set aside, and
// w goes on standing for the rest. The pair is then what reducing the cut pair would give, and
// nothing is cut. If P is W, w itself is cut off. And a part of a part already taken off
// changes nothing either. To tell these apart, `rest` keeps for each node of tree 0 how many of
// its leaves are still in the component it lies in: W and P are the rests of their nodes (a
// collapsed leaf's origin is the node of its W), and a node already cut on the way up from the
// origin to w's marks a part taken off.
//
// Keeping a pair costs about what bounding the search's own pair does, at every step: on many
// trees that is more than the branches it ends save (measured), so only the two trees farthest
// from tree 0, whose bounds end the most branches, are kept.
#pragma once
#include <climits>

#include "search/forest_pair.h"
#include "search/search_state.h"

namespace quibo {

// The distance of the tree at position t to tree 0 bounds from above the cuts that a pair of
// the two still needs: the components of the pair's forest, each cut further into the parts of
// a smallest agreement forest of the two trees, agree with the tree. Unknown without the
// pairwise phase.
inline int distanceToFirst(int t) { return firstTreeDistance == nullptr ? INT_MAX : firstTreeDistance[t]; }

// Makes the pairs of the kept trees at positions depth and on, the first time, and reduces them
// whole: once per search, where it starts.
void startPairsAhead(int depth);

// Whether a tree at position depth or later, not yet brought in, needs more cuts than are left.
// A cut lowers the cuts still needed by one at most, so a pair's bound less the cuts made in it
// since still holds, and a pair no cut has reached keeps its bound. A pair whose tree is within the cuts left of tree 0
// cannot end the branch and is not looked at.
bool treesAheadNeedMore(ForestPair* pair, int remainCuts, int depth);

// Frees the kept pairs.
void releasePairsAhead();

}  // namespace quibo
