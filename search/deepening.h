// Deepening loops and the helper processes that share their branches. A loop searches with the
// budget gBound, then one more, and so on, until a budget finds an acyclic agreement forest.
// What one budget finds is an or of its branches (and, over all trees, the least extra value of
// them), so its branches may be searched in any process, as long as every outcome is taken in
// before the budget is judged.
//
// Once a loop has run for a while, the process that runs it (its owner) forks helpers on the
// idle cores, each a copy of it at that point. Every process then walks the same branching, and
// the branches at one depth are shared out: a process searches such a branch only if it is the
// first to claim it. One count of claims says which are taken, and that is sound only because
// every process walks the same branching in the same order: above the shared depth, whether a
// branch is entered may depend on the node and the budget alone, never on what only one process
// has seen, such as a memo table of its own (stopping once the budget is decided is the one
// exception); below it each process's branches are its own. At the
// end of each budget the processes wait for each other and take in the common outcome, so that
// all of them go on to the next budget alike. The owner waits for its helpers by the pids it
// recorded, and a helper that ends before the loop does ends the run; helpers end with the loop.
#pragma once
#include <functional>

namespace quibo {

// Runs search(budget) for each budget from firstBudget up, until one sets found; gBound is the
// budget in progress and ends one past the one that found, and found and globalLB are the same
// in every process of the loop after each budget. Only the owner returns.
void deepen(int firstBudget, const std::function<void(int)>& search);

bool foundElsewhere();     // another process has set found in this budget
bool settledElsewhere();   // another process has set found with globalLB 0 in this budget

extern int branchDepth;    // branches entered and not yet left
bool takeBranch();         // false when the branch about to be entered is another process's

// Whether every branch below the node in progress is this process's to search, as the branches
// shared out all lie above it: only there may a process end a branch by what it alone has seen,
// and only there does finding nothing below a node say that nothing is there.
bool ownsEveryBranchBelow();

// Whether the branches of the node in progress may be searched in another order than the walk's:
// only among a process's own branches, below the shared depth, and only while other processes
// search alongside, so that waiting for what they learn can pay.
bool mayReorderBranches();

template <class Body>
void runBranch(Body&& body) {
    if (!takeBranch()) return;
    branchDepth++;
    body();
    branchDepth--;
}

}  // namespace quibo
