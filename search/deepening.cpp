#include "search/deepening.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <new>

#include "common/cores.h"
#include "common/fatal.h"
#include "common/processes.h"
#include "search/dead_ends.h"
#include "search/search_state.h"

namespace quibo {

int branchDepth = 0;

namespace {

// What the processes of one budget share. Two budgets' worth, so that the next one can be made
// ready while the last processes still read the one just ended.
struct Outcome {
    std::atomic<int> found;
    std::atomic<int> globalLB;
    std::atomic<int> claimed;   // branches at the shared depth claimed so far, in walk order
    std::atomic<long long> slotsWritten;   // in the shared table of dead ends
};

struct Loop {
    Outcome outcomes[2];
    std::atomic<int> processes;   // the owner and its helpers
    std::atomic<int> arrived;     // processes done with the current budget
    std::atomic<int> budgetsEnded;
};

// Helpers come only after a loop has run a while (DeepeningTerms): making one costs a fraction of a
// millisecond, and a copy of the process pays more the first time it writes each page.
constexpr long long kNanosecondsPerMillisecond = 1000000;
// The depth whose branches are shared out: deep enough for many of them, so that the work
// spreads evenly, and shallow enough that walking down to them costs little.
constexpr int kSharedDepth = 7;
// While it walks, the owner looks at its helpers this often, and only every so many branches
// reads the clock for it.
constexpr long long kLookNanoseconds = 10000000;
constexpr int kBranchesBetweenLooks = 1024;

Loop* loop = nullptr;
pid_t loopOwner = 0;
bool sharing = false;
bool isHelper = false;
bool helped = false;      // helpers have been made in this loop (so in a helper too)
pid_t* helpers = nullptr;   // the owner's helpers not yet waited for; -1 once waited for
int numHelpers = 0;
int helpersOfLastLoop = 0;
int budget = 0;          // budgets begun in this loop
long long loopStart = 0;
long long helpersAfter = 0;   // nanoseconds into the loop
int branchesSeen = 0;    // branches at the shared depth met by this process in this budget
int branchesSinceLook = 0;
long long nextLook = 0;

Outcome& current() { return loop->outcomes[budget % 2]; }

void reset(Outcome& o) {
    o.found.store(0);
    o.globalLB.store(INT_MAX);
    o.claimed.store(0);
    o.slotsWritten.store(0);
}

void waitAMoment() {
    const timespec fiftyMicroseconds{0, 50000};
    nanosleep(&fiftyMicroseconds, nullptr);
}

// Takes in the helpers that have ended, or waits for each. A helper ends well only at the end of
// the loop, so one that ends otherwise ends the run, and the other helpers with it.
void reapHelpers(bool wait) {
    for (int i = 0; i < numHelpers; i++) {
        if (helpers[i] < 0) continue;
        int status = 0;
        pid_t got;
        while ((got = waitpid(helpers[i], &status, wait ? 0 : WNOHANG)) < 0) {
            if (errno == EINTR) continue;
            endChildren(helpers, numHelpers);
            workerLost();
        }
        if (got == 0) continue;
        helpers[i] = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            endChildren(helpers, numHelpers);
            checkWorker(status);
        }
    }
}

// Helpers start from the very point of the walk where the owner stands.
void forkHelpers() {
    while (takeIdleCore()) {
        // The forests noted so far go over to the table that the helpers will share.
        shareDeadEnds();
        helped = true;
        loop->processes.fetch_add(1);
        const pid_t pid = forkWorker();
        if (pid < 0) {
            loop->processes.fetch_sub(1);
            giveBackCore();
            return;
        }
        if (pid == 0) {
            isHelper = true;
            numHelpers = 0;
            return;
        }
        helpers[numHelpers++] = pid;
    }
}

void beginDeepening() {
    sharing = false;
    isHelper = false;
    helped = false;
    numHelpers = 0;
    budget = 0;
    if (workerCount() == 1) return;
    // A job worker runs loops of its own, which must not share its parent's.
    if (loop == nullptr || loopOwner != getpid()) {
        void* p = sharedMemory(sizeof(Loop));
        if (p == nullptr) return;
        loop = new (p) Loop;
        loopOwner = getpid();
    }
    if (helpers == nullptr) helpers = allocate<pid_t>(workerCount(), "Out of memory(42).");
    reset(loop->outcomes[0]);
    reset(loop->outcomes[1]);
    loop->processes.store(1);
    loop->arrived.store(0);
    loop->budgetsEnded.store(0);
    loopStart = monotonicNanoseconds();
    nextLook = loopStart;
    branchesSinceLook = 0;
    sharing = true;
}

void endDeepening(bool keepNotes) {
    if (!sharing) return;
    if (isHelper) {
        giveBackCore();
        _exit(0);
    }
    helpersOfLastLoop = numHelpers;
    reapHelpers(true);
    stopSharingDeadEnds(keepNotes);
    sharing = false;
    helped = false;
}

void beginBudget() {
    branchDepth = 0;
    branchesSeen = 0;
}

void endBudget() {
    if (!sharing) return;
    Outcome& o = current();
    if (found == 1) o.found.store(1);
    o.slotsWritten.fetch_add(slotsWritten());
    int least = o.globalLB.load();
    while (globalLB < least && !o.globalLB.compare_exchange_weak(least, globalLB)) {
    }
    // The owner counts as a process until it arrives, so no helper can be the last before the
    // owner has stopped adding helpers.
    const int ended = loop->budgetsEnded.load();
    if (loop->arrived.fetch_add(1) + 1 == loop->processes.load()) {
        reset(loop->outcomes[(budget + 1) % 2]);
        loop->arrived.store(0);
        loop->budgetsEnded.fetch_add(1);
    } else {
        while (loop->budgetsEnded.load() == ended) {
            if (!isHelper) reapHelpers(false);
            waitAMoment();
        }
    }
    if (o.found.load() == 1) found = 1;
    least = o.globalLB.load();
    if (least < globalLB) globalLB = least;
    nextBudgetOfDeadEnds(o.slotsWritten.load());
    budget++;
}

// The owner's look at its helpers while it walks, so that a helper that died ends the run before
// the budget does.
void lookAtHelpers() {
    branchesSinceLook = 0;
    if (numHelpers == 0) return;
    const long long t = monotonicNanoseconds();
    if (t < nextLook) return;
    nextLook = t + kLookNanoseconds;
    reapHelpers(false);
}

}  // namespace

void deepen(int firstBudget, const std::function<void(int)>& search, DeepeningTerms terms) {
    helpersOfLastLoop = 0;
    gBound = firstBudget;
    helpersAfter = terms.helpersAfterMilliseconds * kNanosecondsPerMillisecond;
    found = 0;
    // A loop inside a search starts with the finished components its pair already has.
    ForestNode* const isolatedBefore = isolated;
    beginDeepening();
    while (found == 0) {
        beginBudget();
        search(gBound);
        endBudget();
        if (isolated != isolatedBefore) fatal("error: isolated");
        gBound++;
    }
    endDeepening(terms.keepNotes);
    if (helpers != nullptr) {
        std::free(helpers);
        helpers = nullptr;
    }
}

int helpersMade() { return helpersOfLastLoop; }

bool foundElsewhere() { return sharing && current().found.load(std::memory_order_relaxed) == 1; }

bool settledElsewhere() {
    return sharing && current().found.load(std::memory_order_relaxed) == 1 &&
           current().globalLB.load(std::memory_order_relaxed) == 0;
}

bool ownsEveryBranchBelow() { return !helped || branchDepth >= kSharedDepth; }

bool searchingAlongside() { return sharing && loop->processes.load(std::memory_order_relaxed) > 1; }

bool mayReorderBranches() { return branchDepth >= kSharedDepth && searchingAlongside(); }

bool takeBranch() {
    if (!sharing) return true;
    if (!isHelper && ++branchesSinceLook >= kBranchesBetweenLooks) lookAtHelpers();
    if (branchDepth + 1 != kSharedDepth) return true;
    if (!isHelper && monotonicNanoseconds() - loopStart >= helpersAfter) forkHelpers();
    // Every process has met the same branches before this one, each claimed by someone, so the
    // count of claims is at least this branch's number; it is this process's branch exactly
    // when nobody has claimed it yet.
    int number = branchesSeen++;
    return current().claimed.compare_exchange_strong(number, number + 1);
}

}  // namespace quibo
