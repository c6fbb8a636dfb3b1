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

// The base case of a pair that agrees, in the search for an acyclic agreement forest of two
// trees: sets found when the forest, or one its components split into on a cycle within the
// cuts left, is acyclic; gives found.
bool acyclicBaseCase(ForestPair* pair, int remainCuts);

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
// between their mates in Forest 2. search(cuts left, may put off) goes on from the branch's state
// and is false when it put the branch off; settled() says after a leaf branch that nothing
// further can change the result. A branch put off is searched after the others, as a second
// round, and then never put off: what a budget finds is the same in any order of its branches.
// leftOut 1 or 2 leaves out the branch that cuts the left or the right leaf, where a proof allows
// it (pair_branching.h); 0 keeps all three.
template <class Search, class Settled>
void branchOnCherry(ForestPair* pair, int remainCuts, Search&& search, Settled&& settled, int leftOut = 0) {
    ForestNode* cherry = firstCherry((*pair)[0]);
    const bool mayPutOff = mayReorderBranches();
    bool putOff[3] = {false, false, false};
    for (int round = 0; round < (mayPutOff ? 2 : 1); round++) {
        for (int branch = 0; branch < 3; branch++) {
            if (branch == leftOut - 1 || (round == 1 && !putOff[branch])) continue;
            const std::size_t mark = undoMark();
            reverseComponents((*pair)[1]);
            tip = cherry;
            const int count = branch < 2 ? cutCherryLeaf(branch == 0) : cutCherryPath((*pair)[1]);
            if (count >= 0) runBranch([&] { putOff[branch] = !search(remainCuts - count, round == 0 && mayPutOff); });
            clearSeeds();
            undoTo(mark);
            if (branch < 2 && count >= 0 && settled()) return;
        }
    }
}

}  // namespace quibo
