#include "search/agreement_bound.h"

#include <climits>
#include <cstddef>

#include "search/branching.h"
#include "search/cut_bound.h"
#include "search/cuts.h"
#include "search/dead_ends.h"
#include "search/finished_cycle.h"
#include "search/reduction.h"
#include "search/search_state.h"
#include "search/undo_log.h"

namespace quibo {
namespace {

bool reaches(ForestPair* pair, int cuts, bool fresh);

// The cuts of one branch on the cherry, the search below them, and every change taken back.
template <class Cut>
bool branch(ForestPair* pair, ForestNode* cherry, int cuts, Cut&& cut) {
    const std::size_t mark = undoMark();
    tip = cherry;
    const int spent = cut();
    const bool reached = spent >= 0 && spent <= cuts && reaches(pair, cuts - spent, false);
    clearSeeds();
    undoTo(mark);
    return reached;
}

// Whether the walk stops at an agreement forest only once it is acyclic within the cuts left,
// and the agreement forests it has reached so far.
bool wantAcyclic = false;
long long agreementsReached = 0;
// Whether an agreement forest the walk reached with no cut left splits into an acyclic one with
// one cut more.
bool acyclicWithOneMore = false;
// Whether the walk also ends where the finished components' cycles need more cuts than are left:
// only in the walk that settles a budget, as the walk to the first budget counts the agreement
// forests it reaches, and may not count nodes where perhaps none lies.
bool endCycles = false;

bool reachesBelow(ForestPair* pair, int cuts, bool fresh) {
    if (!reduceInPlace(pair, fresh)) return false;
    if (agrees(*pair)) {
        agreementsReached++;
        if (!wantAcyclic) return true;
        if (acyclicBaseCase(pair, cuts)) return true;
        if (cuts == 0 && !acyclicWithOneMore) {
            acyclicWithOneMore = acyclicBaseCase(pair, 1);
            // Success there is the next budget's, not this walk's.
            found = 0;
        }
        return false;
    }
    if (cuts == 0) return false;
    const int need = cutsStillNeededInOrders(pair, cuts);
    if (need > cuts) return false;
    // No acyclic one lies below either (finished_cycle.h); agreement forests may, so the node
    // counts as one reached, and the table of dead_ends.h does not note it.
    if (endCycles && cyclesExceedSpareCuts(pair, need, cuts)) {
        agreementsReached++;
        return false;
    }
    ForestNode* cherry = firstCherry((*pair)[0]);
    return anyWalkBranch(pair, cherry, [&](auto&& cut) { return branch(pair, cherry, cuts, cut); });
}

// Its nodes count as the two-tree search's: they are the work of its bound.
bool reaches(ForestPair* pair, int cuts, bool fresh) {
    countSearchNode(0);
    if (cuts < 0) return false;
    if (knownDeadEnd(pair, cuts)) return false;
    const long long before = agreementsReached;
    if (reachesBelow(pair, cuts, fresh)) return true;
    if (agreementsReached == before) noteDeadEnd(pair, cuts);
    return false;
}

}  // namespace

bool reachesAgreementWithin(ForestPair* pair, int cuts) {
    ForestNode* const savedTip = tip;
    const bool reached = reaches(pair, cuts, false);
    tip = savedTip;
    return reached;
}

bool acyclicAgreementWithin(ForestPair* pair, int cuts, bool& withOneMore) {
    bool reached = false;
    wantAcyclic = true;
    endCycles = true;
    acyclicWithOneMore = false;
    searchInPlace([&] { reached = reaches(pair, cuts, true); });
    endCycles = false;
    wantAcyclic = false;
    releaseFinishedCycle();
    withOneMore = !reached && acyclicWithOneMore;
    return reached;
}

FirstBudget firstBudget(ForestPair* pair) {
    FirstBudget first;
    // A search before may have left it set, and the acyclicity test stops at once on it.
    found = 0;
    searchInPlace([&] {
        if (!reduceInPlace(pair, true) || agrees(*pair)) return;
        wantAcyclic = true;
        acyclicWithOneMore = false;
        for (first.cuts = cutsStillNeededInOrders(pair, INT_MAX - 1, true);; first.cuts++) {
            const long long before = agreementsReached;
            first.settled = reaches(pair, first.cuts, false);
            if (first.settled || agreementsReached > before) break;
        }
        wantAcyclic = false;
    });
    first.nextSettled = !first.settled && acyclicWithOneMore;
    found = 0;
    return first;
}

}  // namespace quibo
