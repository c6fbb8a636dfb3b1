// A bound of the two-tree search that sees cycles: where the finished components of a node's
// forest already close c cycles, no two through one component, every acyclic agreement forest
// below the node needs c cuts more than the agreement forests do.
//
// Why. Let the node's forest have the finished components D (those on the isolated list) and the
// pair P of Tree 1 and the components still in Forest 2, and let A be an acyclic agreement forest
// of the two trees that refines the node's forest with k more components. Each component of D is
// a union of components of A. The components of A inside P's leaves form an agreement forest of
// P (restricting an agreement forest to a union of its components keeps it one, and each such
// component lies inside one of P's components), so they number at least need(P) more than P's
// components (cut_bound.h). If no component of D is split in A, then D's components are
// components of A with the same leaves, so the same roots, the lowest common ancestors of their
// leaves in each input tree, and the same arcs among them: A would hold D's cycle. So A splits
// some component of each cycle, of c cycles with no component in common c different components,
// each one component more on top of those of P's part: k >= need(P) + c. A node whose bound of
// need(P) plus c exceeds its cuts left has no acyclic agreement forest below it, and the search
// may end it.
//
// The cycle test here reads each finished component's leaves off the input tree that Forest 2
// was copied from: below the component's origin, up to the origins of the other components
// (finished or not), as a base case's test does once every component is finished. A component
// of one leaf roots at that leaf, which lies above no other root, so it lies on no cycle and is
// left out.
#pragma once
#include "search/forest_pair.h"

namespace quibo {

// Within a two-tree search (the pair reduced): cycles of the finished components, no two
// through one component, in the input trees at positions b[0] and b[1], as many as it finds up
// to limit (each taken, with the components that lie on no cycle peeled off first, by walking
// arcs backwards). Gives the input trees' scratch back as it was.
int disjointFinishedCycles(ForestPair* pair, int limit);

// Whether the cycles exceed the cuts left beyond need, the bound of need(P) that the caller
// found: then no acyclic agreement forest lies below the node. Counts them only where few cuts
// are to spare, as counting costs more than it ends elsewhere.
inline bool cyclesExceedSpareCuts(ForestPair* pair, int need, int remainCuts) {
    constexpr int kSpareWorthCounting = 2;
    const int spare = remainCuts - need;
    return spare <= kSpareWorthCounting && disjointFinishedCycles(pair, spare + 1) > spare;
}

void releaseFinishedCycle();

}  // namespace quibo
