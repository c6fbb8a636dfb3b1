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
// changes nothing either. To tell these apart, each node of tree 0 where a part was taken off
// is marked: a node marked on the way up from the origin to w's (a collapsed leaf's origin is
// the node of its W) shows a part of a part, and P is W exactly when every subtree of tree 0
// hanging off that way has all its leaves in parts taken off (each leaf of it meets a mark on
// its way up to the subtree's top); the leaves of W are those below w's origin that meet no mark
// on the way up, and P's are those of them below the origin.
//
// Keeping a pair up to date costs about what bounding the search's own pair does, at every step
// it is looked at. Alone, each pair ends few branches, so only the two trees farthest from tree 0
// bound the search alone at every step; the pairs of all the trees are kept for the bound by the
// trees together (below), which looks at them only where it counts, so that a pair catches up
// with many cuts at once and never with those of branches it was not looked at in. What a pair
// caught up with stays in the log until the search takes back the node where it looked, so a
// pair's state at a node depends on the path to the node alone.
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

// The trees bound the search together. Write need(F) for the fewest cuts of the forest F (tree 0
// cut into the search's components, finished ones included) that leave an agreement forest of
// all the trees; a node with need(F) > remainCuts holds no base case (see dead_ends.h), so ending
// it changes nothing that the search meets, in which order, or what it finds.
//
// A round of cutsStillNeeded on the pair of any one tree T with F, reduced, lowers need(F) by
// one at least, since the argument of cut_bound.h holds for every agreement forest of all the
// trees, not only for the smallest of the pair. Let (A, C) be the round's cherry of T, each a leaf
// or a collapsed subtree common to T and F, and F* any agreement forest of all the trees that
// comes from F by the cuts S. If one component of F* holds leaves of both A and C, no leaf of a
// subtree B hanging off the path between them in F lies in it (its three leaves would have
// different shapes in F and in T), so the part of B that S leaves joined to the path holds no
// leaf, and trading one of the cuts around that part for the edge above B leaves the same
// components with as many cuts. Otherwise, were there components meeting A and C that each held
// a leaf from outside A and C, both would pass through the parent of A and C in T; so all of A's
// or all of C's leaves lie in components within it, and the same trade puts the edge above it
// in S. The reductions keep this: a finished component leaves T, and the components of F*
// within it do not touch the rest of T; a common cherry becomes one collapsed subtree. So some
// S of least size holds one of the round's edges, cutting it lowers need by one, and the
// round's further cuts never raise it (a part of an agreeing component agrees, and parts of
// disjoint ones stay disjoint).
//
// Rounds may therefore follow one another across the trees: the rounds of the search's own pair,
// then with the parts they cut off cut in the first pair kept ahead as well, that pair's rounds,
// and so on; the count of them all is at most need(F). A count that ends on an unfinished round
// (one that would leave the dummy alone) still counts it, as the pair does not agree yet, and
// ends the chain; a pair whose dummy stood alone, or reduced to one leaf, adds nothing. The parts
// are known by their origins: taking a node off its component leaves every node's origin the
// lowest common ancestor in tree 0 of the leaves now below it (the origins of the two children
// of a node of tree 0's shape lie apart, so the one above keeps its own). The pairs ahead are
// cut and reduced as catchUp does, in the log, and every change is taken back before the bound
// returns.
//
// need(F) is at least the count returned, which stops once it exceeds remainCuts. withOwn: the
// search's own pair, which agrees where it is not given, leads the chain.
int cutsNeededTogether(ForestPair* pair, bool withOwn, int remainCuts, int depth);

// Where few cuts are left, whether a tree at position depth or later that bounds the search alone
// cannot agree with the forest within them at all, asked exactly, by the walk of
// agreement_bound.h on that tree's pair. A base
// case below the node is an agreement forest of all the trees that comes from the forest by at
// most remainCuts cuts, so it agrees with that tree too, and the pair, cut in its components and
// reduced (which keeps every agreement forest), reaches one within remainCuts: where the walk
// finds none, no base case lies below, and ending the branch changes nothing that the search
// meets, in which order, or what it finds.
//
// The walk answers no only where the answer is proven no: a pair that does not agree with no
// cuts left, a pair the bound of cut_bound.h puts beyond the cuts left, a branch whose cuts
// exceed them, and a cherry all of whose branches are no; the branches on a cherry are those of
// agreement_bound.h, which some agreement forest within the cuts follows whenever one exists
// (the lone hanging subtree's exchange included). Wherever the conventions of the dummy could
// matter (a branch that would leave it alone, a reduction that found it alone) it answers yes,
// which only keeps a branch. It keeps no notes, so the answer depends on the node and the cuts
// left alone, and every process walks alike. A tree within the cuts left of tree 0 is not asked:
// its distance bounds its pair's need from above.
bool treesAheadOutOfReach(ForestPair* pair, int remainCuts, int depth);

// The same walk on the level's own pair (Tree 1 the tree at position depth - 1), asked where
// many cuts are left: whether an agreement forest of that pair lies within remainCuts cuts. A
// base case below the node is an agreement forest of all the trees that comes from the node's
// forest by at most remainCuts cuts (the cuts of later levels count against the same budget),
// and its components inside the pair's leaves form an agreement forest of the pair that comes
// from Forest 2 by as many cuts at most (restricting an agreement forest to a union of its
// components keeps it one). So where the walk finds none, no base case lies below: nothing
// there tests a forest for cycles, lowers globalLB, sets found or draws a random number, and
// ending the branch changes nothing that the search meets, in which order, or what it finds.
//
// Unlike the pairs ahead, this walk notes the forests where it says no, in a table of its own
// that lasts one search: a no is proven (the rules above), and whether the pair of a level
// reaches an agreement forest within r cuts depends on the forest and r alone (Tree 1 is the
// level's tree without the finished components' leaves, and the reductions keep every agreement
// forest, as in dead_ends.h), so a note ends the walk wherever it meets that forest of that
// level again with no more cuts left. The dead-end table of the search cannot serve it: its
// notes say only that no acyclic agreement forest of all the trees lies there, and the walk's
// rule of two branches keeps some agreement forest of the pair, not one of all the trees. The
// answer is the same whatever the table holds, so every process walks alike.
bool levelPairReaches(ForestPair* pair, int remainCuts, int depth);

// Frees the kept pairs and the walk's notes.
void releasePairsAhead();

}  // namespace quibo
