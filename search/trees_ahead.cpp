#include "search/trees_ahead.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
// many cuts, by level (see levelPairReaches in the header). Open addressing over a few slots from
// the hashed one; it doubles when half full or when those slots are taken, up to its limit, and
// past that a new forest takes the slot of the one noted with the fewest cuts there, which loses
// a shortcut, never gives a wrong one. Keys are kept whole, so one forest is never taken for
// another.
using Word = std::uint64_t;
constexpr std::size_t kWalkFirstSlots = 1024;
constexpr std::size_t kWalkProbes = 8;
constexpr std::size_t kWalkBytes = std::size_t{32} << 20;

struct WalkNotes {
    std::size_t words = 0;   // per key: one bit per node of tree 0
    std::size_t slots = 0;   // a power of two
    std::size_t used = 0;
    Word* hashes = nullptr;  // 0 where the slot is free
    int* levels = nullptr;
    int* cuts = nullptr;     // the most cuts with which the forest was found to reach none
    Word* keys = nullptr;    // slots x words
    Word* key = nullptr;     // the forest being looked at
};
WalkNotes walkNotes;

std::size_t walkBytes(std::size_t slots, std::size_t words) {
    return slots * (sizeof(Word) * (words + 1) + 2 * sizeof(int));
}

void allocateWalkSlots(WalkNotes& t, std::size_t slots) {
    // What the search keeps to save work, with the carried pairs' message.
    t.slots = slots;
    t.used = 0;
    t.hashes = allocate<Word>(slots, "Out of memory(4)");
    t.levels = allocate<int>(slots, "Out of memory(4)");
    t.cuts = allocate<int>(slots, "Out of memory(4)");
    t.keys = allocate<Word>(slots * t.words, "Out of memory(4)");
}

void freeWalkSlots(WalkNotes& t) {
    std::free(t.hashes);
    std::free(t.levels);
    std::free(t.cuts);
    std::free(t.keys);
}

// Sets the key to the forest (Forest 2's components and the finished ones) and returns its
// hash with the level's, never 0.
Word readWalkForest(ForestPair* pair, int level) {
    WalkNotes& t = walkNotes;
    if (t.key == nullptr) {
        t.words = (static_cast<std::size_t>(total) + 63) / 64;
        t.key = allocate<Word>(t.words, "Out of memory(4)");
        allocateWalkSlots(t, kWalkFirstSlots);
    }
    readForestKey(pair, t.key, t.words);
    Word h = mixKeyWord(static_cast<Word>(level));
    for (std::size_t w = 0; w < t.words; w++) h = mixKeyWord(h ^ t.key[w]);
    return h == 0 ? 1 : h;
}

bool holdsWalkKey(const WalkNotes& t, std::size_t slot, Word hash, const Word* key, int level) {
    return t.hashes[slot] == hash && t.levels[slot] == level &&
           std::memcmp(t.keys + slot * t.words, key, t.words * sizeof(Word)) == 0;
}

// The cuts the forest of the level was noted with, or -1.
int walkNoted(Word hash, int level) {
    const WalkNotes& t = walkNotes;
    for (std::size_t k = 0; k < kWalkProbes; k++) {
        const std::size_t slot = (hash + k) & (t.slots - 1);
        if (t.hashes[slot] == 0) return -1;
        if (holdsWalkKey(t, slot, hash, t.key, level)) return t.cuts[slot];
    }
    return -1;
}

void putWalkNote(WalkNotes& t, Word hash, const Word* key, int level, int cuts);

void growWalkNotes(WalkNotes& t) {
    WalkNotes old = t;
    allocateWalkSlots(t, 2 * old.slots);
    for (std::size_t s = 0; s < old.slots; s++) {
        if (old.hashes[s] != 0) putWalkNote(t, old.hashes[s], old.keys + s * old.words, old.levels[s], old.cuts[s]);
    }
    freeWalkSlots(old);
}

bool walkNotesMayGrow(const WalkNotes& t) { return walkBytes(2 * t.slots, t.words) <= kWalkBytes; }

void putWalkNote(WalkNotes& t, Word hash, const Word* key, int level, int cuts) {
    std::size_t chosen = t.slots;
    for (std::size_t k = 0; k < kWalkProbes; k++) {
        const std::size_t slot = (hash + k) & (t.slots - 1);
        if (t.hashes[slot] == 0) {
            chosen = slot;
            t.used++;
            break;
        }
        if (holdsWalkKey(t, slot, hash, key, level)) {
            if (t.cuts[slot] < cuts) t.cuts[slot] = cuts;
            return;
        }
        if (chosen == t.slots || t.cuts[slot] < t.cuts[chosen]) chosen = slot;
    }
    if (t.hashes[chosen] != 0 && walkNotesMayGrow(t)) {
        growWalkNotes(t);
        putWalkNote(t, hash, key, level, cuts);
        return;
    }
    t.hashes[chosen] = hash;
    t.levels[chosen] = level;
    t.cuts[chosen] = cuts;
    std::memcpy(t.keys + chosen * t.words, key, t.words * sizeof(Word));
}

void noteWalkForest(Word hash, int level, int cuts) {
    WalkNotes& t = walkNotes;
    if (2 * t.used >= t.slots && walkNotesMayGrow(t)) growWalkNotes(t);
    putWalkNote(t, hash, t.key, level, cuts);
}

void releaseWalkNotes() {
    if (walkNotes.key == nullptr) return;
    freeWalkSlots(walkNotes);
    std::free(walkNotes.key);
    walkNotes = WalkNotes{};
}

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
    const Word hash = readWalkForest(pair, walkLevel);
    if (walkNoted(hash, walkLevel) >= cuts) return false;
    if (mayReachUnnoted(pair, cuts)) return true;
    // The walk below has rewritten the key.
    noteWalkForest(readWalkForest(pair, walkLevel), walkLevel, cuts);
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
    releaseWalkNotes();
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
