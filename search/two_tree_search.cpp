#include "search/two_tree_search.h"

#include <climits>

#include "search/agreement_bound.h"
#include "search/branching.h"
#include "search/component_graph.h"
#include "search/cut_bound.h"
#include "search/dead_ends.h"
#include "search/deepening.h"
#include "search/finished_cycle.h"
#include "search/pair_branching.h"
#include "search/search_state.h"

namespace quibo {
namespace {

// Another process of this budget may have succeeded: then so has this one.
bool succeeded() {
    if (found == 0 && foundElsewhere()) found = 1;
    return found == 1;
}

// Agreement forests reached so far: a node that adds none has nothing below it.
long long baseCases = 0;

void searchBelow(ForestPair* pair, int remainCuts, bool fresh);

// Below a forest known to hold only cyclic agreement forests within the cuts left nothing is
// searched; it counts as a base case, since agreement forests do lie there and the table of
// dead_ends.h must not note it. A forest is noted where every branch below was this process's
// own, at entry and at the end, and the search below ran to its end without success.
void searchUnlessCyclicEnd(ForestPair* pair, int remainCuts, bool fresh) {
    if (!ownsEveryBranchBelow()) {
        searchBelow(pair, remainCuts, fresh);
        return;
    }
    if (knownCyclicEnd(pair, remainCuts)) {
        baseCases++;
        return;
    }
    const long long before = baseCases;
    searchBelow(pair, remainCuts, fresh);
    if (baseCases != before && !succeeded() && ownsEveryBranchBelow()) noteCyclicEnd(pair, remainCuts);
}

bool step(ForestPair* pair, int remainCuts, bool fresh, bool mayPutOff) {
    countSearchNode(0);
    if (remainCuts < 0 || succeeded()) return true;
    // A search that stopped once the budget was decided may have left branches unsearched.
    return searchUnlessDeadEnd(
        pair, remainCuts, baseCases, mayPutOff, [&] { searchUnlessCyclicEnd(pair, remainCuts, fresh); }, succeeded);
}

void searchBelow(ForestPair* pair, int remainCuts, bool fresh) {
    if (!reduceInPlace(pair, fresh)) return;

    if (agrees(*pair)) {
        baseCases++;
        acyclicBaseCase(pair, remainCuts);
        return;
    }
    // Every branch spends at least one cut, so with nothing left each would return at its entry.
    if (remainCuts == 0) return;
    // No base case lies within the cuts left.
    // The walk above the shared depth is the same in every process (cut_bound.h).
    const int need =
        ownsEveryBranchBelow() ? cutsStillNeededInOrders(pair, remainCuts) : cutsStillNeeded(pair, remainCuts);
    if (need > remainCuts) return;
    // No acyclic one does (finished_cycle.h). Agreement forests may lie there, so the node counts
    // as a base case: the table of dead_ends.h must not note it.
    if (cyclesExceedSpareCuts(pair, need, remainCuts)) {
        baseCases++;
        return;
    }
    if (!reachesAgreementWithin(pair, remainCuts)) return;
    branchOnPairCherry(
        pair, remainCuts, [&](int cutsLeft, bool mayPutOff) { return step(pair, cutsLeft, false, mayPutOff); },
        succeeded);
}

}  // namespace

void distance2(ForestPair* pair, int remainCuts) {
    searchInPlace([&] { step(pair, remainCuts, true, false); });
    releaseCyclicEnds();
    releaseFinishedCycle();
}

int distanceAtLeast(ForestPair* pair) {
    int bound = 0;
    searchInPlace([&] {
        if (!reduceInPlace(pair, true) || agrees(*pair)) return;
        bound = cutsStillNeeded(pair, INT_MAX - 1);
    });
    return bound;
}

}  // namespace quibo
