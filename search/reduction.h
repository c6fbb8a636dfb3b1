// Common pendant subtree reduction: wherever a subtree hanging in Tree 1 is the same tree, on
// the same leaf ids, as a subtree hanging in Forest 2, both become one leaf, so that the search
// never branches inside them. It walks Tree 1 and reaches Forest 2 through the mates.
#pragma once
#include "search/forest_pair.h"

namespace quibo {

// The reduction in its four steps over the whole pair, leaving Tree 1's scratch clear. The
// searches use reduceWhole and reduceAround below, which collapse exactly what it collapses (a
// test holds them to it) without the scratch passes.
int reduceForest(ForestPair* pair);   // 1 when it collapsed anything

void clearFields(ForestNode* v);      // max, min 0 below v; mates of inner nodes null
void matchNodes(ForestNode* v);       // matches and representative leaves, post-order
int highMatchNodes(ForestNode* v);    // marks the highest matched nodes below the root
void cutOffIdentical(ForestNode* v);  // collapses every marked node with its match

// The same reduction for a pair that was reduced and has been cut since, looking only upwards
// from the places in Tree 1 that the cuts gave with seedReduction. Why that collapses all that
// the whole reduction does:
//  - In a reduced pair no inner node of Tree 1 has a match (the highest one would have
//    collapsed); a leaf matches its mate. An inner node matches only where both children do and
//    their matches are siblings, so a new match lies above a Tree-1 cherry whose mates became
//    siblings, or above a leaf whose mate's parent changed: the cuts give those places.
//  - The walk of the whole reduction around the cuts took for its region the nodes on the paths
//    from those places up to the root, an inner node off them as matching nothing. Such a path
//    is still found after later cuts: a node that a cut takes out keeps its parent link, which
//    leads to the node that took its place, and every other node on the path keeps its place.
//  - Over that region the matches are worked out upwards instead, from each place: a leaf
//    matches its mate, an inner child matches what a climb has noted for it, or nothing so far.
//    A node that matches is noted and its parent looked at next; one that does not ends the
//    climb, since nothing above it on the path can match through it. A node of the region that
//    matches is noted, by induction on its height: both children match, and the climb that
//    noted the later of them looks at it next, or both are leaves and a place lies at the node
//    or at one of them. So a node left without a note matches nothing, as in the walk from the
//    root, and one that is noted has the same match there.
//  - The same rule then chooses what collapses: a known match whose parent matches nothing, or is
//    the root. Those subtrees are disjoint, so the order of their collapses changes nothing.
// A climb stops at the first node that does not match, so the cost is that of the new matches,
// not of the paths up to the root. The places are of one pair at a time: each reduction takes
// all of them.
int reduceAround(ForestPair* pair);   // 1 when it collapsed anything; takes the places away
// The same over the whole of Tree 1 in one walk, for a pair no search has reduced yet. Unlike
// reduceForest it leaves no scratch behind, which no search reads.
int reduceWhole(ForestPair* pair);
void seedReduction(ForestNode* treeOneNode);   // this node and its ancestors are looked at again
void clearSeeds();                    // forgets the places unread
void releaseSeeds();                  // gives the places' memory back

}  // namespace quibo
