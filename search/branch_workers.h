// Helper processes for the long searches of a deepening loop. What one budget finds is an or of
// its branches (and, over all trees, the least extra value of them), so its branches may be
// searched in any process, as long as every outcome is taken in before the budget is judged.
// Once a loop has run for a while, the process that runs it forks helpers on the idle cores,
// each a copy of it at that point. Every process then walks the same branching, and the
// branches at one depth are shared out: a process searches such a branch only if it is the
// first to claim it. Every walk meets those branches in the same order, so one count of claims
// says which are taken. At the end of each budget the processes wait for each other and take in
// the common outcome, so that all of them go on to the next budget alike; helpers end with the
// loop.
#pragma once

namespace quibo {

void beginDeepening();   // before a deepening loop
void endDeepening();     // after it; a helper ends here
void beginBudget();      // before each call of the loop
void endBudget();        // after it: every process of the loop takes in found and globalLB

bool foundElsewhere();     // another process has set found in this budget
bool settledElsewhere();   // another process has set found with globalLB 0 in this budget

extern int branchDepth;    // branches entered and not yet left
bool takeBranch();         // false when the branch about to be entered is another process's

template <class Body>
void runBranch(Body&& body) {
    if (!takeBranch()) return;
    branchDepth++;
    body();
    branchDepth--;
}

}  // namespace quibo
