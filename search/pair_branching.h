// The branching of the two-tree search on the first cherry (a, c) of Tree 1, with A and C their
// mates in Forest 2: the three branches of branching.h, or two of them where exactly one subtree
// B hangs off the path between A and C.
//
// Why two branches keep the search exact. The search finds success below a node whenever some
// acyclic agreement forest F within its cuts refines the node's pair, and each branch on a cherry
// must keep that. Say B hangs next to A (Forest 2 holds ((A, B), C) below the meeting node m, u
// the parent of A and B) and c is a leaf of the input trees, not a collapsed subtree. The
// branches are cut c and cut B. An F with a and c together cuts B off, and an F with c alone
// refines the first. Let F have a alone and c in a component K of more leaves. As in
// agreement_bound.h, F' = F - {a} - K + {c} + (K - c + a) is an agreement forest of as many
// components with c alone; it is acyclic too. Components are ordered by their roots, the lowest
// common ancestors of their leaves in each input tree, and a cycle needs a component with an arc
// in and an arc out.
// - {c} roots at a leaf of both trees, so no arc leaves it and no cycle passes it.
// - In Tree 1, K - c + a has the root of K: the other leaves of K lie outside the subtree of the
//   lowest common ancestor p of a and c (in the pair they are siblings), so the lowest common
//   ancestor of each set is the one of p and those leaves.
// - In Forest 2's input tree, K - c + a has the root of K when K has a leaf outside m's subtree.
//   Otherwise K is c with leaves of B, rooted at m (the node of the input tree where A's and C's
//   sides meet), and K - c + a roots at u (the input node where a and B's leaves meet), below
//   m. Its arcs out are then arcs out of K. An arc into it that K lacked would come from a
//   component rooted at m or on the path from u up to m; but Forest 2 comes from its input tree
//   by cutting edges, so its components are disjoint there, and K's leaves already join along
//   that path.
// So every cycle of F' is one of F, with K in the place of K - c + a. Symmetrically, with B next
// to C and a a leaf of the input trees, the branches are cut a and cut B.
//
// A collapsed subtree S in the place of the lone leaf c does as well where S is a whole cluster
// of both input trees, that is, where no leaf outside S lies below S's root in either of them.
// The proof above reads c as its set of leaves throughout (the agreement forest part is the one
// of agreement_bound.h, which holds for collapsed subtrees); it uses that c is a leaf only in
// saying that no arc leaves {c}. An arc from {S} to a component Z needs Z's root strictly below
// S's root in one input tree, so Z's leaves below S's root, hence inside S, which Z does not
// meet. Elsewhere, with leaves cut out from below S's root, other components may root there,
// and the search keeps all three branches.
//
// The test of a whole cluster. Let o2 be the origin of S's node in Forest 2, the lowest common
// ancestor of S in its input tree. Forest 2 comes from that tree by cutting edges, so the
// subtrees its components span are disjoint there, and each component's origin is the lowest
// common ancestor of its leaves. A component Z with a leaf below o2 but no leaf of S spans no
// node that S's component spans, o2 among them, so all of Z lies below o2 and Z's origin lies
// strictly below o2. So S is the whole cluster of o2 exactly when no component's origin lies
// strictly below o2. In the other input tree S lies below the origin o1 of S's node in Tree 1,
// so there S is the whole cluster of o1 exactly when o1 has as many leaves below it as S has.
#pragma once

#include "input/input_trees.h"
#include "search/agreement_bound.h"
#include "search/branching.h"

namespace quibo {

// The leaf of Tree 1 stands for a leaf of the input trees.
inline bool inputLeaf(ForestNode* v) { return v->origin->id < leaves; }

// The leaf v of Tree 1, a collapsed subtree, holds every leaf below its root in both input trees.
bool wholeInputCluster(ForestPair* pair, ForestNode* v);

// Whether no arc of any agreement forest leaves the component of the lone leaf v.
inline bool loneWithoutArcsOut(ForestPair* pair, ForestNode* v) { return inputLeaf(v) || wholeInputCluster(pair, v); }

// Which leaf branch is left out: 1 the left leaf's, 2 the right leaf's, 0 none.
inline int leafBranchLeftOut(ForestPair* pair, ForestNode* cherry) {
    ForestNode* mateOfA = cherry->leftChild->mate;
    ForestNode* mateOfC = cherry->rightChild->mate;
    ForestNode* meeting = meetingNode(mateOfA, mateOfC);
    if (meeting == nullptr) return 0;
    const int side = loneHangingSide(mateOfA, mateOfC, meeting);
    if (side == 1 && loneWithoutArcsOut(pair, cherry->rightChild)) return 1;
    if (side == 2 && loneWithoutArcsOut(pair, cherry->leftChild)) return 2;
    return 0;
}

template <class Search, class Settled>
void branchOnPairCherry(ForestPair* pair, int remainCuts, Search&& search, Settled&& settled) {
    branchOnCherry(pair, remainCuts, search, settled, leafBranchLeftOut(pair, firstCherry((*pair)[0])));
}

}  // namespace quibo
