// Whether a forest pair reaches an agreement forest (acyclic or not) within a number of cuts:
// the exact form of the bound in cut_bound.h. The search for an acyclic agreement forest of two
// trees ends a branch where it says no, and a pair's deepening starts at the fewest cuts it
// finds, below which no budget can succeed.
//
// Why a no ends a branch. Every base case of the two-tree search is an agreement forest that the
// branch reached with at most its budget of cuts, so a branch from whose pair no agreement forest
// lies within its cuts holds no base case, and ending it changes nothing that search finds. For
// the same reason the fewest cuts to an agreement forest of the input pair is at most its
// distance, and every budget below it fails.
//
// Why the answer is exact. Write F2 for the pair's Forest 2 and say that F2 reaches an agreement
// forest F within r cuts when F comes from F2 by cutting edges and has at most r more components.
// A base case is such an F. The reductions and the bound of cut_bound.h keep or end the same
// pairs as in the two-tree search. On the first cherry (a, c) of Tree 1, with A and C their mates:
// - In different components of F2, every agreement forest F refining F2 has a or c alone: the
//   two leaves are siblings in Tree 1, so components holding a with another leaf and c with
//   another leaf would share the parent of a and c in Tree 1. Two branches: cut a, or cut c.
// - In one component, with more than one subtree hanging off the path between A and C, the three
//   branches of the two-tree search: F has a alone, or c alone, or a and c in one component,
//   where every hanging subtree is cut off, as no leaf of it can share a component with a and c,
//   nor, without crossing that component's path, with a leaf outside it.
// - In one component with exactly one hanging subtree B, next to A (F2 holds ((A, B), C) below
//   the meeting node m, u the parent of A and B): two branches, cut c, or cut B. An F with a and
//   c together cuts B off, and an F with c alone refines the first branch. Let F have a alone
//   and c in a component K of more leaves. Then F' = F - {a} - K + {c} + (K - c + a), with a in
//   the place of c, is an agreement forest of as many components in which c is alone: in Tree 1
//   a and c are siblings, so K - c + a spans the same shape there; in F2, K - c + a spans the
//   same shape as K too, as a and c each hang next to B's leaves (if K has any: in K they and c
//   are siblings below m, in K - c + a they and a are siblings below u) or else each hangs
//   straight off the path up from m. The new shape uses the edge above a, which only a's own
//   component could use, and the node u, which a component of B's leaves passes only on its way
//   to m, where K already stands; so the components stay disjoint. Symmetrically, with B next
//   to C, the branches are cut a, or cut B.
// The answer needs one agreement forest, not all of them, which is why the last rule serves here
// wherever it applies; the search for an acyclic one takes it only where pair_branching.h shows
// that the exchange closes no cycle. Forests known to reach no agreement forest within their cuts
// are shared with the table of dead_ends.h, whose notes mean the same thing; the answer does not
// depend on what the table holds, so a process may ask anywhere in the branching.
//
// The same walk, testing each agreement forest it reaches as the two-tree search's base case
// does, is a quicker way to settle a budget: an acyclic agreement forest within the budget is
// all that success there means, however it was found. It reaches only some of them, so where
// it finds none the full search decides.
//
// A walk that finds none within r cuts may still settle the budget after it. Where it reaches an
// agreement forest F with no cut left, F lies r cuts from the pair, and the base case given one
// cut more (splitting a component of a cycle of F) succeeds only on an acyclic agreement forest
// within that cut of F, as it does in the two-tree search, so within r + 1 cuts of the pair.
// The search with budget r + 1 succeeds exactly when such a forest exists, so a deepening that
// comes to that budget may take it as succeeded without searching it. The test costs a cycle
// search more per such F, and is made only until one succeeds.
//
// The walk to the first budget is a deepening loop of its own (search/deepening.h): its budget r
// walks with r cuts, and what a budget finds is an or over its branches: whether the walk reached
// some agreement forest, whether it reached an acyclic one, and whether one it reached with no
// cut left splits into an acyclic one with a cut more. So its branches may be shared out among
// processes as the two-tree search's are. The notes of dead_ends.h mean the same for both
// (no agreement forest within the cuts), whichever process made them, and a process looks at
// them and makes them only where every branch below is its own, as the two-tree search does;
// above the shared depth, where the walk is the same in every process, it takes the bound of
// cut_bound.h in its one order, which does not depend on what the process has counted before.
// A process that finds the budget settled elsewhere stops: nothing can change that.
// The fewest cuts is the same in every run, as the walk is exact wherever its branches are
// walked. Which agreement forests it reaches before it stops at an acyclic one is not: settled
// and nextSettled are ors over what the processes happened to meet, and may differ from a run on
// one core and from run to run. Each only ever says that a budget succeeds where it does, so the
// distance is the same. The loop's owner takes the ors in at the end of each budget, and the
// processes of the pair's deepening are copies of it made later, which all see the same values.
#pragma once
#include "search/branching.h"
#include "search/forest_pair.h"

namespace quibo {

// Where exactly one subtree hangs off the path between A and C in their component, met at
// meeting: 1 when it hangs next to A (Forest 2 holds ((A, B), C) there), 2 next to C, else 0.
inline int loneHangingSide(ForestNode* mateOfA, ForestNode* mateOfC, ForestNode* meeting) {
    ForestNode* aboveA = mateOfA->parent;
    ForestNode* aboveC = mateOfC->parent;
    if (aboveA != meeting && aboveA->parent == meeting && aboveC == meeting) return 1;
    if (aboveC != meeting && aboveC->parent == meeting && aboveA == meeting) return 2;
    return 0;
}

// The walk's branches on the cherry (the rules above), in its order: true as soon as one of them
// is, take(cut) entering the branch whose cuts cut() makes.
template <class Take>
bool anyWalkBranch(ForestPair* pair, ForestNode* cherry, Take&& take) {
    ForestNode* mateOfA = cherry->leftChild->mate;
    ForestNode* mateOfC = cherry->rightChild->mate;
    ForestNode* meeting = meetingNode(mateOfA, mateOfC);
    auto cutA = [] { return cutCherryLeaf(true); };
    auto cutC = [] { return cutCherryLeaf(false); };
    auto cutPath = [pair] { return cutCherryPath((*pair)[1]); };
    if (meeting == nullptr) return take(cutA) || take(cutC);
    const int side = loneHangingSide(mateOfA, mateOfC, meeting);
    if (side == 1) return take(cutPath) || take(cutC);
    if (side == 2) return take(cutPath) || take(cutA);
    return take(cutA) || take(cutC) || take(cutPath);
}

// Within a search (the pair reduced, the reduction's marks clear): whether the pair reaches an
// agreement forest within cuts cuts. Leaves the pair as it was given.
bool reachesAgreementWithin(ForestPair* pair, int cuts);

// Whether the branching above reaches, within cuts cuts, an agreement forest that the two-tree
// search's base case finds acyclic (or splits into one within the cuts left); sets found when it
// does. Not every acyclic one is reached, so a no decides nothing. Where it finds none, sets
// withOneMore when an agreement forest it reached with no cut left splits into an acyclic one
// with one cut more (above), which settles the budget cuts + 1. Outside a search, on the pair of
// positions b[0] and b[1]; leaves the pair as it was given.
bool acyclicAgreementWithin(ForestPair* pair, int cuts, bool& withOneMore);

// Where a pair's deepening starts: the fewest cuts from the pair to an agreement forest, at least
// the bound of cut_bound.h (0 for a pair that agrees or has none), and whether the walk of
// acyclicAgreementWithin has already found an acyclic one there, which settles the distance, or
// else one with one cut more, which settles the next budget. Every agreement forest that the
// walk reaches there has no cut left, as the budget before reaches none.
struct FirstBudget {
    int cuts = 0;
    bool settled = false;
    bool nextSettled = false;
};
FirstBudget firstBudget(ForestPair* pair);

}  // namespace quibo
