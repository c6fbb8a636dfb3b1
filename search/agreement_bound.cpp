#include "search/agreement_bound.h"

#include <climits>
#include <cstddef>

#include "search/branching.h"
#include "search/cut_bound.h"
#include "search/cuts.h"
#include "search/dead_ends.h"
#include "search/deepening.h"
#include "search/finished_cycle.h"
#include "search/reduction.h"
#include "search/search_state.h"
#include "search/undo_log.h"

namespace quibo {
namespace {

// What the walk finds below a node: an agreement forest it stops at, none, or nothing yet, as
// the node was put off (a forest another process of a shared walk is searching below now).
enum class Reach { reached, none, putOff };

Reach reaches(ForestPair* pair, int cuts, bool fresh, bool mayPutOff);

// Whether the walk is the budget's search of a deepening loop, whose branches are shared out
// among its processes (firstBudget), rather than a step of another search.
bool sharedWalk = false;

// Whether every branch below the node in progress is this process's own: in a walk that is a
// step of another search, always (its answer does not depend on what the process has seen, so
// it may look anywhere).
bool ownsBelow() { return !sharedWalk || ownsEveryBranchBelow(); }

// The cuts of one branch on the cherry, the search below them, and every change taken back.
template <class Cut>
Reach branch(ForestPair* pair, ForestNode* cherry, int cuts, bool mayPutOff, Cut&& cut) {
    const std::size_t mark = undoMark();
    tip = cherry;
    const int spent = cut();
    Reach reached = Reach::none;
    if (spent >= 0 && spent <= cuts) {
        if (sharedWalk) {
            runBranch([&] { reached = reaches(pair, cuts - spent, false, mayPutOff); });
        } else {
            reached = reaches(pair, cuts - spent, false, false);
        }
    }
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
    // The walk above the shared depth is the same in every process (cut_bound.h).
    const int need = ownsBelow() ? cutsStillNeededInOrders(pair, cuts) : cutsStillNeeded(pair, cuts);
    if (need > cuts) return false;
    // No acyclic one lies below either (finished_cycle.h); agreement forests may, so the node
    // counts as one reached, and the table of dead_ends.h does not note it.
    if (endCycles && cyclesExceedSpareCuts(pair, need, cuts)) {
        agreementsReached++;
        return false;
    }
    ForestNode* cherry = firstCherry((*pair)[0]);
    // A branch put off is walked after the others, and then never put off (deepening.h): the
    // walk's answer, an or over the branches, is the same in either order.
    const bool mayPutOff = sharedWalk && mayReorderBranches();
    bool putOff[3] = {false, false, false};
    for (int round = 0; round < (mayPutOff ? 2 : 1); round++) {
        int number = 0;
        const bool reached = anyWalkBranch(pair, cherry, [&](auto&& cut) {
            const int i = number++;
            if (round == 1 && !putOff[i]) return false;
            const Reach r = branch(pair, cherry, cuts, round == 0 && mayPutOff, cut);
            putOff[i] = r == Reach::putOff;
            return r == Reach::reached;
        });
        if (reached) return true;
    }
    return false;
}

// Its nodes count as the two-tree search's: they are the work of its bound.
Reach reaches(ForestPair* pair, int cuts, bool fresh, bool mayPutOff) {
    countSearchNode(0);
    if (cuts < 0) return Reach::none;
    // Another process of a shared walk has settled the budget: nothing here can change that.
    if (sharedWalk && settledElsewhere()) return Reach::reached;
    // Notes are what a process alone has seen, so they serve only where every branch below is its
    // own (deepening.h), at entry and at the end.
    if (!ownsBelow()) return reachesBelow(pair, cuts, fresh) ? Reach::reached : Reach::none;
    const bool show = sharedWalk && cuts >= kCutsWorthShowing && searchingAlongside();
    const Visit visit = visitForest(pair, cuts, mayPutOff, show);
    if (visit == Visit::putOff) return Reach::putOff;
    if (visit == Visit::deadEnd) return Reach::none;
    const long long before = agreementsReached;
    const bool reached = reachesBelow(pair, cuts, fresh);
    // Helpers made while the walk went on below share the branches below a node above the
    // shared depth.
    leaveForest(pair, cuts, visit, !reached && agreementsReached == before && ownsBelow());
    return reached ? Reach::reached : Reach::none;
}

}  // namespace

bool reachesAgreementWithin(ForestPair* pair, int cuts) {
    ForestNode* const savedTip = tip;
    const bool reached = reaches(pair, cuts, false, false) == Reach::reached;
    tip = savedTip;
    return reached;
}

bool acyclicAgreementWithin(ForestPair* pair, int cuts, bool& withOneMore) {
    bool reached = false;
    wantAcyclic = true;
    endCycles = true;
    acyclicWithOneMore = false;
    searchInPlace([&] { reached = reaches(pair, cuts, true, false) == Reach::reached; });
    endCycles = false;
    wantAcyclic = false;
    releaseFinishedCycle();
    withOneMore = !reached && acyclicWithOneMore;
    return reached;
}

// The walk's budgets grow several times over from one to the next, so that most of a walk that
// has run this long is still ahead of it: helpers pay sooner than in the two-tree search.
constexpr long long kWalkHelpersAfterMilliseconds = 5;

FirstBudget firstBudget(ForestPair* pair) {
    FirstBudget first;
    // A search before may have left it set, and the acyclicity test stops at once on it.
    found = 0;
    const int savedGlobalLB = globalLB;
    searchInPlace([&] {
        if (!reduceInPlace(pair, true) || agrees(*pair)) return;
        wantAcyclic = true;
        sharedWalk = true;
        // Each budget's outcome, an or over its branches, goes to the loop as found (some
        // agreement forest reached) and globalLB, the least over the processes: 0 where an
        // acyclic one was, 1 where one splits into an acyclic one with a cut more.
        deepen(cutsStillNeededInOrders(pair, INT_MAX - 1, true), [&](int cuts) {
            const long long before = agreementsReached;
            acyclicWithOneMore = false;
            const bool acyclic = reaches(pair, cuts, false, false) == Reach::reached;
            found = acyclic || agreementsReached > before ? 1 : 0;
            globalLB = acyclic ? 0 : acyclicWithOneMore ? 1 : INT_MAX;
        }, DeepeningTerms{kWalkHelpersAfterMilliseconds, true});
        sharedWalk = false;
        wantAcyclic = false;
        first.cuts = gBound - 1;
        first.settled = globalLB == 0;
        first.nextSettled = globalLB == 1;
    });
    globalLB = savedGlobalLB;
    found = 0;
    return first;
}

}  // namespace quibo
