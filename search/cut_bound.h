// A lower bound on the cuts that a forest pair still needs before it agrees, which lets a search
// end a branch that cannot reach a base case within the cuts it has left.
//
// Why it is a bound. Write need(P) for the fewest edges of Forest 2 whose cuts turn the pair P
// into an agreement forest. Every base case that a branch reaches is one (its Tree 1 has come
// down to the dummy and one leaf), reached with at most the branch's cuts, and an acyclic
// agreement forest is an agreement forest: so a branch whose pair has need(P) > remainCuts holds
// no base case within its budget, and ending it changes nothing that any search finds.
// The bound changes the pair's links as it goes and puts each one back before it returns. It
// takes the cherries (a, c) of Tree 1 off the dummy one at a time, with A and C their mates in
// Forest 2, the newest cherry first.
// Two steps keep need as it is: where A or C is alone in its component, that leaf is finished and
// leaves Tree 1; where A and C are siblings, the cherry is common and becomes one leaf in both.
// Otherwise a round cuts from Forest 2 the edges above A and C and, when A and C lie in one
// component, the edge above the subtree that hangs off the path between them next to A (next
// to C where A hangs from the meeting node itself). Some smallest set of cuts holds one of these
// edges: with A and C in different components, every agreement forest cuts above A or above C,
// since the two sibling leaves of Tree 1 cannot each share a component with other leaves; in one
// component some smallest set cuts above A, above C, or above every subtree on the path, which is
// why the searches' three branches on a cherry are exact. Where exactly one subtree B hangs off
// that path, next to A, the round cuts only B and C (and A stays): some smallest set cuts B or
// C, as the exchange in agreement_bound.h shows (an agreement forest with a alone and c in a
// larger component K gives one as large with c alone and a in K's place); next to C, it cuts B
// and A. Cutting an edge of a smallest set lowers need by one and further cuts never raise it (a
// part of an agreement forest's component agrees too), so every round lowers need by at least
// one, and a pair that does not agree needs at least one cut more. A round that would leave the
// dummy alone ends the count there. Each round holds for the pair it finds, whatever came before
// it, so the rounds may come in any order: those that would cut three edges wait until no other
// cherry is left, since the rounds that cut fewer take less of the pair away and leave more
// rounds to count.
#pragma once
#include <cstddef>

#include "search/forest_pair.h"

namespace quibo {

// need(pair) is at least the value returned; counting stops once it exceeds limit. Leaves the
// pair as it was given.
int cutsStillNeeded(ForestPair* pair, int limit);

// The largest of the counts in three orders of the first cherries: the count above, which notes
// them in a post-order of Tree 1 with the left child first, one with the right child first, and
// one with the right child first at the root and the sides swapped at every level below. Each
// count is one of rounds in some order, so each is a bound of need, and so is the largest. The
// orders take the pair apart differently, and the largest ends many branches that the first
// leaves. The other orders are counted only where the first comes within kOrdersSlack of limit
// (or everyOrder): elsewhere they seldom go past limit, and the count costs a walk of Tree 1.
// On some pairs they seldom go past it anywhere, so they are counted only while they have lately
// ended a share of the branches that they were counted on (and once in a while to see again).
// Which count is given depends on what this process has counted before, so a search whose walk
// must be the same in every process of a deepening uses it only where its branches are its own.
constexpr int kOrdersSlack = 1;
int cutsStillNeededInOrders(ForestPair* pair, int limit, bool everyOrder = false);

// What the rounds cut: for each round finished (its edges all cut), the origins (nodes of Forest
// 2's source tree) of the parts it took off, appended, and how many rounds were finished. The
// count's last round may be unfinished, where it ended the count.
struct CutOrigins {
    ForestNode** origins = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
    int finishedRounds = 0;
};
int cutsStillNeeded(ForestPair* pair, int limit, CutOrigins& origins);
void releaseCutOrigins(CutOrigins& origins);
void releaseCutBound();   // gives the memory of its notes back

}  // namespace quibo
