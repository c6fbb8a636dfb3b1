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
// The search over all trees notes more: forests below which no base case reaches an acyclic
// forest within the cuts, which depends on the forest and the cuts alone too (its proof is in
// multi_tree_search.h). A note there says that no acyclic agreement forest of all the trees
// lies within remainCuts cuts, which is all that its nodes look for.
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
#include <cstddef>
#include <cstdint>

#include "search/deepening.h"
#include "search/forest_pair.h"

namespace quibo {

// A forest's key, as above: one bit per node of tree 0 (words of them) for the origin of each
// component, the finished ones too. Any table of forests reads them so.
void readForestKey(ForestPair* pair, std::uint64_t* key, std::size_t words);
// One step of the hash of such keys.
std::uint64_t mixKeyWord(std::uint64_t x);

// A private table of forests, kept as the dead-end table is, for a walk with notes of its own:
// each forest with a level (the walk's own say in what a note means) and the most cuts with
// which it was noted, within maxBytes. levelNoted gives those cuts, or -1.
struct ForestTable;
ForestTable* createLevelNotes(std::size_t maxBytes);
int levelNoted(ForestTable* notes, ForestPair* pair, int level);
void noteAtLevel(ForestTable* notes, ForestPair* pair, int level, int cuts);
void releaseLevelNotes(ForestTable*& notes);

// Whether the forest of pair's Forest 2 with the finished components on the isolated list has
// been noted with remainCuts or more.
bool knownDeadEnd(ForestPair* pair, int remainCuts);

// Notes that no agreement forest of the search's trees comes from that forest by remainCuts cuts.
void noteDeadEnd(ForestPair* pair, int remainCuts);

void releaseDeadEnds();

// Forests from which the two-tree search found no acyclic agreement forest within the cuts it
// had left, although agreement forests lay there: every one it reached was cyclic, and no cuts
// left broke the cycles. Such forests are what makes a budget below a pair's distance costly,
// and branches that cut the same edges in another order meet them again; the table of
// dead-end table cannot end them, as its notes say that no agreement forest lies there at all.
// They are kept by the same rules in a table of their own.
//
// Why a forest alone decides. Below a node of the two-tree search lies success exactly when some
// acyclic agreement forest of the two trees comes from the node's forest by at most remainCuts
// cuts. If one does, the search finds success below the node: the branches on a cherry keep
// such a forest (branching.h, pair_branching.h), the reductions keep one, and the bounds and the
// dead-end table end only branches where no agreement forest lies at all. If the search
// finds success, the base case it met is an agreement forest reached with at most remainCuts
// cuts, which is acyclic or which the cuts left split into an acyclic one, refining the node's
// forest either way. So success depends on the forest and remainCuts only (Tree 1 is the first
// tree without the finished components' leaves, fixed by the forest too), not on the path to
// it, the budget or the cherry, and a forest searched in vain with remainCuts has no success
// below it with remainCuts or fewer. A forest is known by the set of its components' origins, as
// above, and kept whole, so that a look-up never mistakes one forest for another.
//
// Only a search that ran to its end says so: one stopped by success elsewhere is never noted.
// The table is this process's own, so a process consults it and notes in it only where every
// branch below the node is its own (deepening.h): there what it alone has seen may end a branch,
// as with the dead ends it noted before any helper came.

// Whether the forest was searched in vain with remainCuts cuts or more.
bool knownCyclicEnd(ForestPair* pair, int remainCuts);

// Notes that no acyclic agreement forest comes from that forest by remainCuts cuts.
void noteCyclicEnd(ForestPair* pair, int remainCuts);

// Gives the table back; the next note starts an empty one.
void releaseCyclicEnds();

// The processes of a deepening loop note their forests in one table: what one of them has
// searched in vain is so for all, as they search the same trees with the same budget. The loop's
// owner shares it, with what it has noted in the budget so far, as it makes its first helper, and
// stops after they have ended; every process moves
// it on to the next budget as it ends one, with the slots that all of them took in the budget
// ended (the sum of their slotsWritten), which sizes the next budget's part of the table alike in
// every process. As it stops, the owner's own table starts afresh, with the notes of the budget
// ended last when keepLastBudget: they hold for every later search of the same trees, and a
// search with that budget meets their forests with the same cuts left.
void shareDeadEnds();
long long slotsWritten();
void nextBudgetOfDeadEnds(long long writtenByAll);
void stopSharingDeadEnds(bool keepLastBudget = false);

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
// when below() added no base case (baseCases, the search's count of them, is unchanged; the
// search over all trees counts only those that may reach an acyclic forest) and stopped() does
// not say that the search was cut short. Only where every branch below is this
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
