// Forests that a search has already found to need more cuts than it had left. Branches that cut
// the same edges in another order meet the same forest again, and most of the forests a search
// meets lead nowhere, so each search looks a forest up before it searches below it.
//
// Why a forest alone decides. Below a node lies a base case (an agreement forest of the search's
// trees, reached before its cycles are tested) exactly when some agreement forest of those trees
// comes from the node's forest by at most remainCuts cuts: the three branches on a cherry are
// exact, the reductions keep every agreement forest, and the bounds end only branches without
// one. In the search over all trees, every tree already brought in agrees with the forest and
// with every forest its cuts lead to, so the same holds with all the trees, whatever the level.
// Neither the order of the components nor the cherry a branch takes changes it. A forest noted
// with remainCuts is therefore a dead end for every node of the same search with that forest and
// no more cuts left.
//
// A forest is known by the set of its components' origins (each the node of Forest 2's source
// tree where its leaves meet), kept whole in the table, so a look-up never mistakes one forest
// for another. The table lasts one search: endSearchInPlace gives it back.
//
// The processes of a deepening loop that shares its budgets (search/deepening.h) search one
// budget's search together, of the same trees with the same budget, so the argument above holds
// for their nodes alike: a note that one of them made is a dead end for every node of every one
// of them with that forest and no more cuts left. They keep one table, in memory they share,
// which lasts one budget: a slot counts only in the budget it was written in. A process notes a
// forest there only where every branch below was its own and searched, or ended at a note, and
// shows there, while it searches below a forest, that it does (a hint, which at worst makes
// another process put a branch off and come back to it).
#pragma once
#include "search/deepening.h"
#include "search/forest_pair.h"

namespace quibo {

// Whether the forest of pair's Forest 2 with the finished components on the isolated list has
// been noted with remainCuts or more.
bool knownDeadEnd(ForestPair* pair, int remainCuts);

// Notes that no agreement forest of the search's trees comes from that forest by remainCuts cuts.
void noteDeadEnd(ForestPair* pair, int remainCuts);

void releaseDeadEnds();

// The processes of a deepening loop note their forests in one table: what one of them has
// searched in vain is so for all, as they search the same trees with the same budget. The loop's
// owner shares it, with what it has noted in the budget so far, as it makes its first helper, and
// stops after they have ended; every process moves
// it on to the next budget as it ends one, with the slots that all of them took in the budget
// ended (the sum of their slotsWritten), which sizes the next budget's part of the table alike in
// every process.
void shareDeadEnds();
long long slotsWritten();
void nextBudgetOfDeadEnds(long long writtenByAll);
void stopSharingDeadEnds();

// How a search step meets a forest. Where several processes search alongside, each shows in the
// shared table (show) the forests it is searching below, and a forest that another process is
// searching below may be put off: the step's caller searches its other branches first and then
// comes back, when the forest is often known.
enum class Visit { deadEnd, putOff, entered, enteredAndShown };
// With fewer cuts left the search below a forest is too short for another process to wait for.
constexpr int kCutsWorthShowing = 3;
Visit visitForest(ForestPair* pair, int remainCuts, bool mayPutOff, bool show);
// After an entered forest has been searched, with what visitForest said; inVain notes it as a
// dead end.
void leaveForest(ForestPair* pair, int remainCuts, Visit visit, bool inVain);

// A search step's frame: runs below() unless the forest is a known dead end, and notes it as one
// when below() added no base case (baseCases, the search's count of them, is unchanged) and
// stopped() does not say that the search was cut short. Only where every branch below is this
// process's own, at entry and at the end. False when the forest was put off and below() did not
// run.
template <class Below, class Stopped>
bool searchUnlessDeadEnd(ForestPair* pair, int remainCuts, const long long& baseCases, bool mayPutOff, Below&& below,
                         Stopped&& stopped) {
    if (!ownsEveryBranchBelow()) {
        below();
        return true;
    }
    const Visit visit = visitForest(pair, remainCuts, mayPutOff, remainCuts >= kCutsWorthShowing && searchingAlongside());
    if (visit == Visit::putOff) return false;
    if (visit == Visit::deadEnd) return true;
    const long long before = baseCases;
    below();
    // Helpers made while below() ran share the branches below a node above the shared depth.
    leaveForest(pair, remainCuts, visit, baseCases == before && !stopped() && ownsEveryBranchBelow());
    return true;
}

}  // namespace quibo
