#include "search/trees_ahead.h"

#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "search/agreement_bound.h"
#include "search/branching.h"
#include "search/cut_bound.h"
#include "search/cuts.h"
#include "search/dead_ends.h"
#include "search/reduction.h"
#include "search/undo_log.h"

namespace quibo {
namespace {

// The trees whose pairs bound the search alone, at every step (see the header); the others'
// pairs serve only the bound by the trees together.
constexpr int kTreesAlone = 2;

struct Ahead {
    ForestPair pair;
    ForestNode** standing;   // by tree 0's ids: the node of Forest 2 that stands for that node
    int* cut;                // by tree 0's ids: 1 once cut here as a component's origin
    ForestNode* seen;        // the newest finished component of the search looked at here
    int dead;                // 1 once its dummy stood alone, where it bounds nothing
    int bound;               // the bound of cuts still needed, last time it was counted
    int cutsSince;           // the cuts made in it since
    bool alone;              // whether it bounds the search alone too
};
Ahead* ahead = nullptr;      // by position; a pair only where the tree's is kept

// Whether the tree at position t is one of the trees whose pairs are kept, the farthest from
// tree 0 first and, among equals, the first.
bool boundsAlone(int t) {
    int before = 0;
    for (int u = 2; u < numTrees; u++) {
        if (distanceToFirst(u) > distanceToFirst(t) || (distanceToFirst(u) == distanceToFirst(t) && u < t)) before++;
    }
    return before < kTreesAlone;
}

void createPairsAhead() {
    ahead = allocate<Ahead>(numTrees, "Out of memory(4)");
    for (int t = 0; t < numTrees; t++) {
        Ahead& a = ahead[t];
        a = Ahead{ForestPair{nullptr, nullptr}, nullptr, nullptr, nullptr, 0, 0, 1, false};
        if (t < 2) continue;
        a.alone = boundsAlone(t);
        linkMates(0, t);
        a.pair = copyForestPair(hqq[t], hqq[0]);
        a.standing = allocate<ForestNode*>(total, "Out of memory(4)");
        for (int i = 0; i < total; i++) a.standing[i] = direct[0][i]->twin;
        a.cut = allocate<int>(total, "Out of memory(4)");
        for (int i = 0; i < total; i++) a.cut[i] = 0;
    }
}

// The node that x stands within: x while every link up to its component's root holds, else the
// collapsed leaf above the highest link that fails.
ForestNode* holderOf(ForestNode* x) {
    ForestNode* holder = x;
    for (ForestNode* y = x; y->parent != nullptr; y = y->parent) {
        if (y->parent->leftChild != y && y->parent->rightChild != y) holder = y->parent;
    }
    return holder;
}

// Whether no leaf below v, a node of tree 0, is still joined to v's parent: each lies in a part
// taken off at v or below.
bool takenOff(const Ahead& a, ForestNode* v) {
    if (a.cut[v->id - 1] == 1) return true;
    if (isLeaf(v) == 1) return false;
    return takenOff(a, v->leftChild) && takenOff(a, v->rightChild);
}

// Whether the part below origin is all that the collapsed leaf w stands for: no part taken off
// between the two, and every subtree hanging off the path up to w's origin taken off whole.
bool takesAll(const Ahead& a, ForestNode* origin, ForestNode* w) {
    for (ForestNode* u = origin;; u = u->parent) {
        ForestNode* up = u->parent;
        if (up == nullptr) return false;
        if (up != w->origin && a.cut[up->id - 1] == 1) return false;
        if (!takenOff(a, up->leftChild == u ? up->rightChild : up->leftChild)) return false;
        if (up == w->origin) return true;
    }
}

// Cuts the pair where the search has made origin a component's origin.
void cutAhead(Ahead& a, ForestNode* origin) {
    ForestNode* x = a.standing[origin->id - 1];
    ForestNode* w = holderOf(x);
    bool cut = true;
    if (w != x) {
        cut = takesAll(a, origin, w);
        if (cut) {
            // w stands for the part of origin from here on.
            setLink(w->origin, origin);
            setLink(a.standing[origin->id - 1], w);
            x = w;
        }
    }
    if (cut && x->parent != nullptr && x->id != leaves) {
        ForestNode* p = x->parent;
        cutNodeInTree2(a.pair[1], x);
        setNumber(a.cutsSince, a.cutsSince + 1);
        // p now holds its other child's place, origin included.
        setLink(a.standing[p->origin->id - 1], p);
        // A new common pendant subtree can only hold p's leaves, so one of them leads up to it.
        ForestNode* leaf = p;
        while (!isLeaf(leaf)) leaf = leaf->leftChild;
        seedReduction(leaf->mate);
    }
    setNumber(a.cut[origin->id - 1], 1);
}

void reduceAhead(Ahead& a, bool whole) {
    ForestNode* outer = isolated;
    if (!reduceInPlace(&a.pair, whole)) setNumber(a.dead, 1);
    clearSeeds();
    setLink(isolated, outer);
}

// Brings the pair up to the search's components and reduces it.
void catchUp(Ahead& a, ForestPair* pair) {
    const int cutsBefore = a.cutsSince;
    auto look = [&](ForestNode* root) {
        if (a.cut[root->origin->id - 1] == 0) cutAhead(a, root->origin);
    };
    ForestNode* head = (*pair)[1];
    for (ForestNode* c = head->next; c != head; c = c->next) look(c);
    for (ForestNode* e = isolated; e != nullptr && e != a.seen; e = e->next) look(e);
    setLink(a.seen, isolated);
    if (a.cutsSince != cutsBefore) reduceAhead(a, false);
}

// The forests of the levels' own pairs from which the walk found no agreement forest within so
// many cuts, by level (see levelPairReaches in the header).
constexpr std::size_t kWalkBytes = std::size_t{32} << 20;
ForestTable* walkNotes = nullptr;

// The level whose own pair the walk in progress is on, whose forests it notes; 0 on a pair
// ahead, where it notes nothing.
int walkLevel = 0;

bool mayReach(ForestPair* pair, int cuts);

// One branch on the cherry: its cuts, the walk below them, and every change taken back.
template <class Cut>
bool mayReachBy(ForestPair* pair, ForestNode* cherry, int cuts, Cut&& cut) {
    const std::size_t mark = undoMark();
    tip = cherry;
    const int spent = cut();
    bool reached = true;
    if (spent >= 0) reached = spent <= cuts && (reduceInPlace(pair, false) ? mayReach(pair, cuts - spent) : true);
    clearSeeds();
    undoTo(mark);
    return reached;
}

// The walk on a reduced pair (see the header): false only where no agreement forest lies within
// cuts cuts.
bool mayReachUnnoted(ForestPair* pair, int cuts) {
    if (isLeaf((*pair)[0]) == 1 || agrees(*pair)) return true;
    if (cuts == 0 || cutsStillNeeded(pair, cuts) > cuts) return false;
    ForestNode* cherry = firstCherry((*pair)[0]);
    return anyWalkBranch(pair, cherry, [&](auto&& cut) { return mayReachBy(pair, cherry, cuts, cut); });
}

// A no is proven wherever it is given, so a note of one ends the walk there again; a yes is
// never noted, as the dummy's conventions may give one where none lies.
bool mayReach(ForestPair* pair, int cuts) {
    if (walkLevel == 0) return mayReachUnnoted(pair, cuts);
    if (walkNotes == nullptr) walkNotes = createLevelNotes(kWalkBytes);
    if (levelNoted(walkNotes, pair, walkLevel) >= cuts) return false;
    if (mayReachUnnoted(pair, cuts)) return true;
    noteAtLevel(walkNotes, pair, walkLevel, cuts);
    return false;
}

// The pair of tree t, caught up with the search's pair, where it bounds the search alone and
// may need more than the cuts left (a tree within them of tree 0 cannot); null elsewhere.
Ahead* aloneAndCaughtUp(int t, ForestPair* pair, int remainCuts) {
    Ahead& a = ahead[t];
    if (a.standing == nullptr || !a.alone || distanceToFirst(t) <= remainCuts) return nullptr;
    catchUp(a, pair);
    return a.dead == 1 ? nullptr : &a;
}

// The rounds of the bound by the trees together, cut off so far (see the header).
CutOrigins jointCuts;

}  // namespace

void startPairsAhead(int depth) {
    if (ahead == nullptr) createPairsAhead();
    for (int t = depth; t < numTrees; t++) {
        if (ahead[t].standing != nullptr) reduceAhead(ahead[t], true);
    }
}

bool treesAheadNeedMore(ForestPair* pair, int remainCuts, int depth) {
    for (int t = depth; t < numTrees; t++) {
        Ahead* const held = aloneAndCaughtUp(t, pair, remainCuts);
        if (held == nullptr) continue;
        Ahead& a = *held;
        if (a.bound - a.cutsSince > remainCuts) return true;
        if (a.cutsSince == 0) continue;
        int need = cutsStillNeeded(&a.pair, remainCuts);
        if (a.bound - a.cutsSince > need) need = a.bound - a.cutsSince;
        setNumber(a.bound, need);
        setNumber(a.cutsSince, 0);
        if (need > remainCuts) return true;
    }
    return false;
}

bool treesAheadOutOfReach(ForestPair* pair, int remainCuts, int depth) {
    for (int t = depth; t < numTrees; t++) {
        Ahead* const held = aloneAndCaughtUp(t, pair, remainCuts);
        if (held == nullptr) continue;
        Ahead& a = *held;
        ForestNode* const savedTip = tip;
        ForestNode* const outer = isolated;
        const std::size_t mark = undoMark();
        const bool reached = mayReach(&a.pair, remainCuts);
        undoTo(mark);
        isolated = outer;
        tip = savedTip;
        if (!reached) return true;
    }
    return false;
}

bool levelPairReaches(ForestPair* pair, int remainCuts, int depth) {
    ForestNode* const savedTip = tip;
    ForestNode* const outer = isolated;
    const std::size_t mark = undoMark();
    walkLevel = depth;
    const bool reached = mayReach(pair, remainCuts);
    walkLevel = 0;
    undoTo(mark);
    isolated = outer;
    tip = savedTip;
    return reached;
}

int cutsNeededTogether(ForestPair* pair, bool withOwn, int remainCuts, int depth) {
    // The pairs that bound the search only here keep what they catch up with, as the alone ones
    // do, so that the next look below takes in only the cuts made since.
    for (int t = depth; t < numTrees; t++) {
        if (ahead[t].standing != nullptr && !ahead[t].alone) catchUp(ahead[t], pair);
    }
    const std::size_t mark = undoMark();
    jointCuts.count = 0;
    int count = 0;
    bool chained = true;
    if (withOwn) {
        count = cutsStillNeeded(pair, remainCuts, jointCuts);
        chained = jointCuts.finishedRounds == count;
    }
    for (int t = depth; t < numTrees && chained && count <= remainCuts; t++) {
        Ahead& a = ahead[t];
        if (a.standing == nullptr) continue;
        // The others caught up above, and the search's pair and the finished components have
        // not changed since: the bound of the search's pair leaves it as it was, and the pairs
        // before this one give the finished list back.
        if (a.alone) catchUp(a, pair);
        const int cutsBefore = a.cutsSince;
        for (std::size_t i = 0; i < jointCuts.count; i++) {
            ForestNode* origin = jointCuts.origins[i];
            if (a.cut[origin->id - 1] == 0) cutAhead(a, origin);
        }
        if (a.cutsSince != cutsBefore) reduceAhead(a, false);
        // A pair reduced to one leaf agrees: it needs nothing, and the chain goes on.
        if (a.dead == 1 || isLeaf(a.pair[0]) == 1) continue;
        const int rounds = cutsStillNeeded(&a.pair, remainCuts - count, jointCuts);
        count += rounds;
        chained = jointCuts.finishedRounds == rounds;
    }
    undoTo(mark);
    return count;
}

void releasePairsAhead() {
    releaseCutOrigins(jointCuts);
    releaseLevelNotes(walkNotes);
    if (ahead == nullptr) return;
    for (int t = 0; t < numTrees; t++) {
        if (ahead[t].standing == nullptr) continue;
        cleanUp(&ahead[t].pair);
        std::free(ahead[t].standing);
        std::free(ahead[t].cut);
    }
    std::free(ahead);
    ahead = nullptr;
}

}  // namespace quibo
