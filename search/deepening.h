// Deepening loops and the helper processes that share their branches. A loop searches with the
// budget gBound, then one more, and so on, until a budget finds an acyclic agreement forest (in
// the walk to a pair's first budget, agreement_bound.h, any agreement forest). What one budget
// finds is an or of its branches (and, over all trees, the least extra value of them), so its
// branches may be searched in any process, as long as every outcome is taken in before the
// budget is judged.
//
// Once a loop has run for a while, the process that runs it (its owner) forks helpers on the
// idle cores, each a copy of it at that point. From then on every process walks the same
// branching, and the branches at one depth (the shared depth) are shared out: a process searches
// such a branch only if it is the first to claim it. One count of claims says which are taken,
// and that is sound only because every process walks the same branching in the same order:
// above the shared depth, once helpers exist, whether a branch is entered may depend on the node
// and the budget alone, never on what only some processes have seen, such as the forests noted
// as searched in vain (stopping once the budget is decided is the one exception). Before the
// first helper the owner is the only process, and its walk is its own: it looks forests up at
// every depth, as one process does, and each helper starts as a copy of it at one point of that
// walk, the same in every process. A node above the shared depth that was entered before the
// helpers came is never noted as searched in vain: branches below it went to other processes.
// At the end of each budget the processes wait for each other and take in the common outcome,
// so that all of them go on to the next budget alike. The owner waits for its helpers by the pids
// it recorded, and a helper that ends before the loop does ends the run; helpers end with the
// loop.
//
// Below the shared depth each process's branches are its own, and there the processes help each
// other without changing what a budget finds:
// - They note the forests searched in vain in one table (search/dead_ends.h). A note says that
//   no base case lies within so many cuts of the forest (in the search over all trees, none that
//   reaches an acyclic forest), in this budget's search, whichever process searched it; so a
//   process that ends a branch at a forest another one noted loses nothing that any base case
//   gives, just as when it ends one at its own note.
// - A process may search its own branches in another order: it puts off a branch whose forest
//   another process is searching below right now, and comes back to it once the node's other
//   branches are done, when the forest is often noted. The node a branch leads to depends only
//   on the path to it (every change is undone before the next branch), so the base cases below
//   each branch, and with them found and the least extra value over them, are the same in any
//   order; a branch put off is searched in the second round whatever the table says then, so
//   none is left out, and a note is made only where every branch below was searched or ended at
//   a note. Stopping once the budget is decided ends a budget whose outcome no further base case
//   can change, in any order. (With six or more trees the Extra bound's random orders come from
//   the process that meets a base case, as they did before helpers put branches off.)
// Neither happens above the shared depth, where the walk stays the same in every process.
#pragma once
#include <functional>

namespace quibo {

// How a loop goes. Helpers come once it has run helpersAfterMilliseconds. With keepNotes the
// forests noted as searched in vain in its last budget stay noted in the owner, for a search of
// the same trees that follows (dead_ends.h).
struct DeepeningTerms {
    long long helpersAfterMilliseconds = 20;
    bool keepNotes = false;
};

// Runs search(budget) for each budget from firstBudget up, until one sets found; gBound is the
// budget in progress and ends one past the one that found, and found and globalLB are the same
// in every process of the loop after each budget. Only the owner returns.
void deepen(int firstBudget, const std::function<void(int)>& search, DeepeningTerms terms = {});

// The helpers that the last loop this process owned made: none where it ran alone.
int helpersMade();

bool foundElsewhere();     // another process has set found in this budget
bool settledElsewhere();   // another process has set found with globalLB 0 in this budget

extern int branchDepth;    // branches entered and not yet left
bool takeBranch();         // false when the branch about to be entered is another process's

// Whether every branch below the node in progress is this process's to search, as the branches
// shared out all lie above it or no helper has come yet: only there may a process end a branch by
// what it alone has seen, and only there does finding nothing below a node say that nothing is
// there.
bool ownsEveryBranchBelow();

// Whether other processes search this budget alongside this one, so that telling them what it is
// searching can pay.
bool searchingAlongside();

// Whether the branches of the node in progress may be searched in another order than the walk's:
// only among a process's own branches, below the shared depth, and only while other processes
// search alongside.
bool mayReorderBranches();

template <class Body>
void runBranch(Body&& body) {
    if (!takeBranch()) return;
    branchDepth++;
    body();
    branchDepth--;
}

}  // namespace quibo
