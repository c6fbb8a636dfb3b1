#include "search/multi_tree_search.h"

#include <climits>
#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "search/branching.h"
#include "search/clusters.h"
#include "search/component_graph.h"
#include "search/cut_bound.h"
#include "search/cuts.h"
#include "search/dead_ends.h"
#include "search/deepening.h"
#include "search/extra_bound.h"
#include "search/finished_cycle.h"
#include "search/search_state.h"
#include "search/trees_ahead.h"
#include "search/undo_log.h"

namespace quibo {
namespace {

// Base cases from which an acyclic agreement forest was reached, as they stand or by the extra
// cuts, and those not asked: a node that adds none has no acyclic agreement forest within its
// cuts (multi_tree_search.h), and the dead-end table may note it.
long long acyclicReached = 0;

// The extra cuts stop once found is set, as they decide nothing more then. Where this process may
// note the forests above, they are tried all the same, with found put aside and given back after,
// so that their answer counts; found ends the same either way.
void testAcyclicity(int remainCuts) {
    const int foundBefore = found;
    const bool ask = ownsEveryBranchBelow();
    if (ask) found = 0;
    const bool asItStands = acyclicOrCutMore(remainCuts);
    if (found == 1 || asItStands || !ask) acyclicReached++;
    if (foundBefore == 1) found = 1;
    if (!asItStands) return;
    // The matrix sorted each cluster by leaf rank; the extra bound needs the walk order again.
    findClusters();
    int vertices = 0;
    int extra = 0;
    GraphVertex* simple = createSimpleGraph(&vertices, &extra);
    clearGraph(simple, vertices);
    if (extra < globalLB) globalLB = extra;
    found = 1;
}

// The pair that a level brings in at each depth: the tree at that position, as Tree 1, with the
// tree at position 0, as Forest 2. Copied once per search and given back whole after each use,
// since every change to it is undone; `standing` keeps what the copy set each node of tree 0's
// twin to, the node of Forest 2 that stands for it.
struct Carried {
    ForestPair pair;
    ForestNode** standing;
};
Carried* carriedPairs = nullptr;

Carried& carriedAt(int depth) {
    if (carriedPairs == nullptr) carriedPairs = allocate<Carried>(numTrees, "Out of memory(4)");
    Carried& c = carriedPairs[depth];
    if (c.standing == nullptr) {
        c.pair = copyForestPair(hqq[depth], hqq[0]);
        c.standing = allocate<ForestNode*>(total, "Out of memory(4)");
        for (int i = 0; i < total; i++) c.standing[i] = direct[0][i]->twin;
    }
    return c;
}

// Pairs the tree at position depth, as Tree 1, with the tree at position 0 cut into the
// components on the isolated list, and searches on with the same budget. The mates are linked
// first, as the copy of the pair needs them.
void carry(int remainCuts, int depth) {
    linkMates(0, depth);
    Carried& carried = carriedAt(depth);
    // The twins as a new copy would leave them, for the nodes the cuts below start from.
    for (ForestNode* e = isolated; e != nullptr; e = e->next) e->origin->twin = carried.standing[e->origin->id - 1];
    const std::size_t mark = undoMark();
    int count = 0;
    for (ForestNode* e = isolated; e != nullptr; e = e->next) {
        count++;
        ForestNode* v = e->origin->twin;
        if (v->parent != nullptr) cutNodeInTree2(carried.pair[1], v);
    }
    if (count - 1 != gBound - remainCuts)
        fatalf("gBound: %d  #(already cuts): %d  #(remain cuts): %d\n", gBound, count - 1, remainCuts);
    ForestNode* outerHead = isolated;
    isolated = nullptr;
    distance(&carried.pair, remainCuts, depth + 1);
    isolated = outerHead;
    undoTo(mark);
}

// Once a forest of the budget is acyclic with extra value 0, the search cannot lower globalLB
// any further, and the driver's loop ends with this budget: nothing found afterwards could
// change a bound it prints.
bool boundsSettled() { return (found == 1 && globalLB == 0) || settledElsewhere(); }

// The bound by the trees together costs several times what the rest of a node does, and ends
// nothing where the cuts left exceed it by much. A branch takes the slack of the nearest node
// above where it was counted (the cuts left less the count), less the cuts made since, and
// counts it again only once that is down to kSlackLooked: a node not counted is searched as
// before, so this decides only how soon a branch without base cases is ended.
constexpr int kSlackUnknown = INT_MIN / 2;
constexpr int kSlackLooked = 0;
int slackAbove = kSlackUnknown;

// Where the budget comes near the leaves, the forests are mostly single leaves, every cut costs
// the pairs ahead more, and the count by the trees together ends few branches more than the
// pairs' own bounds do (measured): there it is left out. With three trees the chain has one
// pair ahead, which bounds alone already; it ended a seventh of the nodes of 100 3 26 1, and
// that run was slower: left out too. The budget, the leaves and the trees alone decide,
// so that every process of a budget walks the same branches.
bool togetherPays() { return numTrees > 3 && 2 * gBound <= leaves; }

// The exact question to the trees ahead costs a walk that grows with the cuts left by a power of
// three at most: asked only where few are left, which depends on the node alone.
constexpr int kCutsAskedExactly = 2;
bool outOfReachAhead(ForestPair* pair, int remainCuts, int depth) {
    return depth < numTrees && remainCuts <= kCutsAskedExactly && treesAheadOutOfReach(pair, remainCuts, depth);
}

// The bound of finished_cycle.h on the finished components' cycles in tree 0 and the level's
// Tree 1, which reads the two trees from b; b serves the two-tree search alone and is given
// back. Cycles in other pairs of trees ended no more branches (measured). With three trees the
// search is mostly the first pair's, where the bound ended a quarter of the nodes of 100 3 26 1;
// with more it ended none on 50 8 3 1 and 60 6 6 1, and on sets of four trees the branches it
// ended left forests unnoted that others met again, and the runs grew: there it is left out. The
// trees alone decide, so that every process of a budget walks the same branches.
bool finishedCyclesExceed(ForestPair* pair, int need, int remainCuts, int depth) {
    if (numTrees != 3) return false;
    const int saved[2] = {b[0], b[1]};
    b[0] = 0;
    b[1] = depth - 1;
    const bool exceed = cyclesExceedSpareCuts(pair, need, remainCuts);
    b[0] = saved[0];
    b[1] = saved[1];
    return exceed;
}

// The walk of levelPairReaches costs a path down to an agreement forest where one lies, and
// saves the search a subtree growing with the cuts left where none does: asked only where many
// are left, and where the level's tree is farther from tree 0 than that (nearer, its distance
// says that one lies). On 100 3 26 1 it ended the first pair's search where the bound of the cuts
// still needed lay ten cuts below the fewest; on sets whose pairs lie within a dozen cuts of each
// other it is never asked, and asked everywhere there it cost more than it ended (measured). The
// node alone decides, so that every process of a budget walks the same branches.
constexpr int kCutsWalked = 16;
bool levelPairOutOfReach(ForestPair* pair, int remainCuts, int depth) {
    return remainCuts >= kCutsWalked && !levelPairReaches(pair, remainCuts, depth);
}

void searchBelow(ForestPair* pair, int remainCuts, int depth, bool fresh);

bool step(ForestPair* pair, int remainCuts, int depth, bool fresh, bool mayPutOff) {
    countSearchNode(1);
    if (remainCuts < 0 || boundsSettled()) return true;
    // A search that stopped once the budget was decided may have left branches unsearched.
    return searchUnlessDeadEnd(pair, remainCuts, acyclicReached, mayPutOff,
                               [&] { searchBelow(pair, remainCuts, depth, fresh); }, boundsSettled);
}

void searchBelow(ForestPair* pair, int remainCuts, int depth, bool fresh) {
    // The pairs ahead are reduced whole once per search, where it starts.
    if (depth == 2 && fresh && depth < numTrees) startPairsAhead(depth);
    if (!reduceInPlace(pair, fresh)) return;

    if (agrees(*pair)) {
        // Bringing in the next tree costs a copy's cuts and a whole reduction: ruled out first.
        if (depth < numTrees && treesAheadNeedMore(pair, remainCuts, depth)) return;
        if (depth < numTrees && togetherPays() && cutsNeededTogether(pair, false, remainCuts, depth) > remainCuts) return;
        if (outOfReachAhead(pair, remainCuts, depth)) return;
        slackAbove = kSlackUnknown;
        ForestNode* head = pushHeadCopy((*pair)[1], "Out of memory(27).");
        if (depth < numTrees) {
            carry(remainCuts, depth);
        } else {
            testAcyclicity(remainCuts);
        }
        popHeadCopy(head);
        return;
    }
    // Every branch spends at least one cut, so with nothing left each would return at its entry.
    if (remainCuts == 0) return;
    // No base case lies within the cuts left.
    if (distanceToFirst(depth - 1) > remainCuts) {
        const int need = cutsStillNeeded(pair, remainCuts);
        if (need > remainCuts) return;
        // Nor an acyclic one (multi_tree_search.h).
        if (finishedCyclesExceed(pair, need, remainCuts, depth)) return;
    }
    if (depth < numTrees && treesAheadNeedMore(pair, remainCuts, depth)) return;
    if (outOfReachAhead(pair, remainCuts, depth)) return;
    // Nor does an agreement forest of the level's own pair (trees_ahead.h).
    if (distanceToFirst(depth - 1) > remainCuts && levelPairOutOfReach(pair, remainCuts, depth)) return;
    int slack = slackAbove;
    if (depth < numTrees && togetherPays() && slack <= kSlackLooked) {
        const int together = cutsNeededTogether(pair, true, remainCuts, depth);
        if (together > remainCuts) return;
        slack = remainCuts - together;
    }
    branchOnCherry(
        pair, remainCuts,
        [&](int cutsLeft, bool mayPutOff) {
            slackAbove = slack - (remainCuts - cutsLeft);
            return step(pair, cutsLeft, depth, false, mayPutOff);
        },
        boundsSettled);
}

// The pairs this search keeps while it runs: those its levels bring in and those of the trees
// ahead.
void releaseCarriedPairs() {
    releasePairsAhead();
    if (carriedPairs == nullptr) return;
    for (int t = 0; t < numTrees; t++) {
        if (carriedPairs[t].standing == nullptr) continue;
        cleanUp(&carriedPairs[t].pair);
        std::free(carriedPairs[t].standing);
    }
    std::free(carriedPairs);
    carriedPairs = nullptr;
}

}  // namespace

// The carried pairs last as long as the outermost search: the levels it brings in use them again.
void distance(ForestPair* pair, int remainCuts, int depth) {
    slackAbove = kSlackUnknown;
    searchInPlace([&] { step(pair, remainCuts, depth, true, false); });
    if (logging()) return;
    releaseCarriedPairs();
    releaseFinishedCycle();
}

}  // namespace quibo
