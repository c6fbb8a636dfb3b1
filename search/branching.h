// The step that both searches share. A level works on the pair it is given in place: it reduces
// the pair, and each of its three branches on the first cherry of Tree 1 makes its cuts, searches
// on, and has every change taken back before the next branch, so that each branch starts from
// the state that a copy of the pair would have had, component order included.
#pragma once
#include <cstddef>
#include <initializer_list>

#include "search/deepening.h"
#include "search/forest_pair.h"
#include "search/reduction.h"
#include "search/search_state.h"
#include "search/undo_log.h"

namespace quibo {

// Frees the finished components pushed since savedHead by cuts made outside a search.
void freeIsolatedBackTo(ForestNode* savedHead);

// The last component, the one that holds the dummy, joins the isolated list as a new copy of
// Forest 2's head; the caller takes it off and frees it.
ForestNode* pushHeadCopy(ForestNode* forest2Head, const char* outOfMemoryLine);
void popHeadCopy(ForestNode* copy);

// One branch on the cherry `tip`. Each returns the cuts it spent, or -1 when it did not run (a
// dummy sibling, or mates in different components).
int cutCherryLeaf(bool left);
int cutCherryPath(ForestNode* forest2Head);

// Reduces and moves the finished components aside until neither changes anything; false when
// the dummy stood alone, so that no agreement forest is left. A fresh pair (one no search has
// reduced yet) is reduced whole the first time, a branch's pair only around its cuts.
bool reduceInPlace(ForestPair* pair, bool fresh);

// Runs step() on a pair given from outside the level, and leaves the pair as it was. The log, the
// reduction's marks, the cut bound's notes and the dead-end table are freed once no search is
// in progress.
void endSearchInPlace();
template <class Step>
void searchInPlace(Step&& step) {
    {
        UndoScope scope;
        step();
    }
    endSearchInPlace();
}

// The three branches: cut the cherry's left leaf, its right leaf, or every subtree on the path
// between their mates in Forest 2. search(cuts left) goes on from the branch's state; settled()
// says after a leaf branch that nothing further can change the result.
template <class Search, class Settled>
void branchOnCherry(ForestPair* pair, int remainCuts, Search&& search, Settled&& settled) {
    ForestNode* cherry = firstCherry((*pair)[0]);
    for (bool left : {true, false}) {
        const std::size_t mark = undoMark();
        reverseComponents((*pair)[1]);
        tip = cherry;
        const bool cut = cutCherryLeaf(left) >= 0;
        if (cut) runBranch([&] { search(remainCuts - 1); });
        clearSeeds();
        undoTo(mark);
        if (cut && settled()) return;
    }
    const std::size_t mark = undoMark();
    reverseComponents((*pair)[1]);
    tip = cherry;
    const int count = cutCherryPath((*pair)[1]);
    if (count >= 0) runBranch([&] { search(remainCuts - count); });
    clearSeeds();
    undoTo(mark);
}

}  // namespace quibo
