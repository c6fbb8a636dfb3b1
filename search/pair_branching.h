// The branching of the two-tree search on the first cherry (a, c) of Tree 1, with A and C their
// mates in Forest 2: the three branches of branching.h, or two of them where exactly one subtree
// B hangs off the path between A and C.
//
// Why two branches keep the search exact. The search finds success below a node whenever some
// acyclic agreement forest F within its cuts refines the node's pair, and each branch on a cherry
// must keep that. Say B hangs next to A (Forest 2 holds ((A, B), C) below the meeting node m, u
// the parent of A and B); a and c are leaves of the pair, each a leaf of the input trees or a
// collapsed subtree, read below as its set of leaves. The branches are cut c and cut B. An F
// with a and c together cuts B off, and an F with c alone refines the first. Let F have a alone
// and c in a component K of more leaves. As in agreement_bound.h, F' = F - {a} - K + {c} + K'
// with K' = K - c + a is an agreement forest of as many components with c alone; it is acyclic
// too. A component's root in an input tree is the lowest common ancestor of its leaves there,
// and an arc runs from one component to another where its root lies strictly above the other's
// in one of the two trees. The components of an agreement forest occupy disjoint parts of each
// input tree (their leaves, and the paths between them), and K's part holds the path from c's
// root up to K's root, as c's leaves are K's.
// - Arcs of {c}. One out, to Z, has Z's root below c's root, so below K's: K has it in F. One in,
//   from W, has W's root above c's root; it is not on the path up to K's root, which is K's,
//   so it lies above K's root: W has an arc into K in F.
// - Roots of K'. In Tree 1's input tree K' has the root of K: the other leaves of K lie outside
//   the subtree of the lowest common ancestor p of a and c (in the pair they are siblings), so
//   the lowest common ancestor of each set is the one of p and those leaves. In Forest 2's
//   input tree K' has the root of K when K has a leaf outside m's subtree. Otherwise K is c with
//   leaves of B, rooted at m (the node of the input tree where A's and C's sides meet), and K'
//   roots at u (the input node where a and B's leaves meet), below m. Its arcs out are then
//   arcs out of K. An arc into it that K lacked would come from a component rooted at m or on
//   the path from u up to m; but K's part holds that path.
// - Between {c} and K'. No arc runs from {c} to K': in Tree 1's tree K' has K's root, at or
//   above c's; in Forest 2's tree it has K's root too, or u, on A's side of m, while c's root
//   lies on C's side.
// So with K in the place of both {c} and K', every arc of F' is an arc of F, or one from K' to
// {c}, which becomes none. A cycle of F' passes a component other than those two, as no arc
// runs from {c} to K', so it becomes a closed walk of F with an arc, which holds a cycle: F'
// is acyclic where F is. Symmetrically, with B next to C, the branches are cut a and cut B.
#pragma once

#include "search/agreement_bound.h"
#include "search/branching.h"

namespace quibo {

// Which leaf branch is left out: 1 the left leaf's, 2 the right leaf's, 0 none.
inline int leafBranchLeftOut(ForestNode* cherry) {
    ForestNode* mateOfA = cherry->leftChild->mate;
    ForestNode* mateOfC = cherry->rightChild->mate;
    ForestNode* meeting = meetingNode(mateOfA, mateOfC);
    if (meeting == nullptr) return 0;
    return loneHangingSide(mateOfA, mateOfC, meeting);
}

template <class Search, class Settled>
void branchOnPairCherry(ForestPair* pair, int remainCuts, Search&& search, Settled&& settled) {
    branchOnCherry(pair, remainCuts, search, settled, leafBranchLeftOut(firstCherry((*pair)[0])));
}

}  // namespace quibo
