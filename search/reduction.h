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

// The same reduction for a pair that was reduced and has been cut since, walking only the paths
// from the places the cuts changed up to the root: a reduced pair has no common pendant subtree,
// and a subtree that no cut reached still has none. While a search runs, each cut marks its
// place in Tree 1 with seedReduction (in `mark`, which no other part reads on a working copy).
int reduceAround(ForestPair* pair);   // 1 when it collapsed anything; takes the marks away
// The same over the whole of Tree 1 in one walk, for a pair no search has reduced yet. Unlike
// reduceForest it leaves no scratch behind, which no search reads.
int reduceWhole(ForestPair* pair);
void seedReduction(ForestNode* treeOneNode);   // v and its ancestors are looked at again
void clearSeeds();                    // takes the marks away unread
void releaseSeeds();                  // gives the marks' memory back

}  // namespace quibo
