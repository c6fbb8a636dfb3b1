#include "search/multi_tree_search.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "search/deepening.h"
#include "search/branching.h"
#include "search/clusters.h"
#include "search/component_graph.h"
#include "search/cut_bound.h"
#include "search/cuts.h"
#include "search/dead_ends.h"
#include "search/extra_bound.h"
#include "search/reduction.h"
#include "search/search_state.h"
#include "search/two_tree_search.h"
#include "search/undo_log.h"

namespace quibo {
namespace {

void restoreAllTrees() {
    for (int t = 0; t < numTrees; t++) resetScratch(t);
}

void testAcyclicity(int remainCuts) {
    findClusters();
    int n = 0;
    Matrix m = createMatrix(intArray, &n);
    GraphVertex* g = createGraph(m, n);
    int length = 0;
    int* cycle = DFS(g, n, &length);
    clearGraph(g, n);
    if (cycle != nullptr) {
        quickSort2(cycle, 0, length - 1);
        cutMore(m, n, numTrees, remainCuts, cycle, length);
        std::free(cycle);
        freeMatrix(m, numTrees);
        restoreAllTrees();
        return;
    }
    freeMatrix(m, numTrees);
    restoreAllTrees();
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

// The trees not yet brought in bound the search too: each of them must agree with the forest
// the search ends with, which refines the components it has cut so far. For such a tree a pair
// is kept, that tree as Tree 1 with tree 0 cut into the search's components as Forest 2, reduced,
// so that the bound of the cuts still needed applies to it. It follows the search in the undo
// log: where a step looks at it, it is cut at the origins (nodes of tree 0) of the components
// that are new since it last looked, and reduced around those cuts.
//
// Where such an origin lies inside a subtree that the pair has collapsed, the subtree is common
// to both of its trees, and so is every part of it. Say the collapsed leaf w stands for the set
// W of tree 0's leaves, and the cut takes off the part P. If P is less than W, both parts stay
// common pendant subtrees: P is a finished component, which the reduction would set aside, and
// w goes on standing for the rest. The pair is then what reducing the cut pair would give, and
// nothing is cut. If P is W, w itself is cut off. And a part of a part already taken off
// changes nothing either. To tell these apart, `rest` keeps for each node of tree 0 how many of
// its leaves are still in the component it lies in: W and P are the rests of their nodes (a
// collapsed leaf's origin is the node of its W), and a node already cut on the way up from the
// origin to w's marks a part taken off.
//
// Keeping a pair costs about what bounding the search's own pair does, at every step: on many
// trees that is more than the branches it ends save (measured), so only the two trees farthest
// from tree 0, whose bounds end the most branches, are kept.
constexpr int kTreesAhead = 100;

// The distance of the tree at position t to tree 0 bounds from above the cuts that a pair of
// the two still needs: the components of the pair's forest, each cut further into the parts of
// a smallest agreement forest of the two trees, agree with the tree. Unknown without the
// pairwise phase.
int distanceToFirst(int t) { return firstTreeDistance == nullptr ? INT_MAX : firstTreeDistance[t]; }

struct Ahead {
    ForestPair pair;
    ForestNode** standing;   // by tree 0's ids: the node of Forest 2 that stands for that node
    int* cut;                // by tree 0's ids: 1 once cut here as a component's origin
    int* rest;               // by tree 0's ids: leaves below it in its own component
    ForestNode* seen;        // the newest finished component of the search looked at here
    int dead;                // 1 once its dummy stood alone, where it bounds nothing
    int bound;               // the bound of cuts still needed, last time it was counted
    int cutsSince;           // the cuts made in it since
};
Ahead* ahead = nullptr;      // by position; a pair only where the tree's is kept

int countLeaves(ForestNode* v, int* rest) {
    const int n = isLeaf(v) ? 1 : countLeaves(v->leftChild, rest) + countLeaves(v->rightChild, rest);
    rest[v->id - 1] = n;
    return n;
}

// Whether the tree at position t is one of the trees whose pairs are kept, the farthest from
// tree 0 first and, among equals, the first.
bool keptAhead(int t) {
    int before = 0;
    for (int u = 2; u < numTrees; u++) {
        if (distanceToFirst(u) > distanceToFirst(t) || (distanceToFirst(u) == distanceToFirst(t) && u < t)) before++;
    }
    return before < kTreesAhead;
}

void createPairsAhead() {
    ahead = allocate<Ahead>(numTrees, "Out of memory(4)");
    for (int t = 0; t < numTrees; t++) {
        Ahead& a = ahead[t];
        a = Ahead{ForestPair{nullptr, nullptr}, nullptr, nullptr, nullptr, nullptr, 0, 0, 1};
        if (t < 2 || !keptAhead(t)) continue;
        linkMates(0, t);
        a.pair = copyForestPair(hqq[t], hqq[0]);
        a.standing = allocate<ForestNode*>(total, "Out of memory(4)");
        for (int i = 0; i < total; i++) a.standing[i] = direct[0][i]->twin;
        a.cut = allocate<int>(total, "Out of memory(4)");
        for (int i = 0; i < total; i++) a.cut[i] = 0;
        a.rest = allocate<int>(total, "Out of memory(4)");
        countLeaves(hqq[0], a.rest);
    }
}

void releasePairsAhead() {
    if (ahead == nullptr) return;
    for (int t = 0; t < numTrees; t++) {
        if (ahead[t].standing == nullptr) continue;
        cleanUp(&ahead[t].pair);
        std::free(ahead[t].standing);
        std::free(ahead[t].cut);
        std::free(ahead[t].rest);
    }
    std::free(ahead);
    ahead = nullptr;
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

// Whether the part below origin is all that the collapsed leaf w stands for.
bool takesAll(const Ahead& a, ForestNode* origin, ForestNode* w) {
    for (ForestNode* up = origin->parent; up != w->origin; up = up->parent) {
        if (up == nullptr || a.cut[up->id - 1] == 1) return false;
    }
    return a.rest[origin->id - 1] == a.rest[w->origin->id - 1];
}

// Cuts the pair where the search has made origin a component's origin, and takes that part out
// of the rests above it, up to its own component's origin.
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
    const int part = a.rest[origin->id - 1];
    for (ForestNode* up = origin->parent; up != nullptr; up = up->parent) {
        setNumber(a.rest[up->id - 1], a.rest[up->id - 1] - part);
        if (a.cut[up->id - 1] == 1) break;
    }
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

// Whether a tree not yet brought in needs more cuts than are left. A cut lowers the cuts still
// needed by one at most, so a pair's bound less the cuts made in it since still holds, and a
// pair no cut has reached keeps its bound. A pair whose tree is within the cuts left of tree 0
// cannot end the branch and is not looked at.
bool treesAheadNeedMore(ForestPair* pair, int remainCuts, int depth) {
    for (int t = depth; t < numTrees; t++) {
        Ahead& a = ahead[t];
        if (a.standing == nullptr || distanceToFirst(t) <= remainCuts) continue;
        catchUp(a, pair);
        if (a.dead == 1) continue;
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

// The trees bound the search together. Write need(F) for the fewest cuts of the forest F (tree 0
// cut into the search's components, finished ones included) that leave an agreement forest of
// all the trees; a node with need(F) > remainCuts holds no base case (see dead_ends.h), so ending
// it changes nothing that the search meets, in which order, or what it finds.
//
// A round of cutsStillNeeded on the pair of any one tree T with F, reduced, lowers need(F) by
// one at least, since the argument of cut_bound.h holds for every agreement forest of all the
// trees, not only for the smallest of the pair. Let (A, C) be the round's cherry of T, each a leaf
// or a collapsed subtree common to T and F, and F* any agreement forest of all the trees that
// comes from F by the cuts S. If one component of F* holds leaves of both A and C, no leaf of a
// subtree B hanging off the path between them in F lies in it (its three leaves would have
// different shapes in F and in T), so the part of B that S leaves joined to the path holds no
// leaf, and trading one of the cuts around that part for the edge above B leaves the same
// components with as many cuts. Otherwise, were there components meeting A and C that each held
// a leaf from outside A and C, both would pass through the parent of A and C in T; so all of A's
// or all of C's leaves lie in components within it, and the same trade puts the edge above it
// in S. The reductions keep this: a finished component leaves T, and the components of F*
// within it do not touch the rest of T; a common cherry becomes one collapsed subtree. So some
// S of least size holds one of the round's edges, cutting it lowers need by one, and the
// round's further cuts never raise it (a part of an agreeing component agrees, and parts of
// disjoint ones stay disjoint).
//
// Rounds may therefore follow one another across the trees: the rounds of the search's own pair,
// then with the parts they cut off cut in the first pair kept ahead as well, that pair's rounds,
// and so on; the count of them all is at most need(F). A count that ends on an unfinished round
// (one that would leave the dummy alone) still counts it, as the pair does not agree yet, and
// ends the chain. The pairs ahead are cut and reduced as catchUp does, in the log, and every
// change is taken back before the bound returns.
CutOrigins jointCuts;

int jointBound(ForestPair* pair, bool withOwn, int remainCuts, int depth) {
    const std::size_t mark = undoMark();
    jointCuts.count = 0;
    int total = 0;
    bool chained = true;
    if (withOwn) {
        total = cutsStillNeeded(pair, remainCuts, jointCuts);
        chained = jointCuts.finishedRounds == total;
    }
    for (int t = depth; t < numTrees && chained && total <= remainCuts; t++) {
        Ahead& a = ahead[t];
        if (a.standing == nullptr) continue;
        catchUp(a, pair);
        const int cutsBefore = a.cutsSince;
        for (std::size_t i = 0; i < jointCuts.count; i++) {
            ForestNode* origin = jointCuts.origins[i];
            if (a.cut[origin->id - 1] == 0) cutAhead(a, origin);
        }
        if (a.cutsSince != cutsBefore) reduceAhead(a, false);
        if (a.dead == 1) continue;
        const int rounds = cutsStillNeeded(&a.pair, remainCuts - total, jointCuts);
        total += rounds;
        chained = jointCuts.finishedRounds == rounds;
    }
    undoTo(mark);
    return total;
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
    if (count - 1 != gBound - remainCuts) {
        std::printf("gBound: %d  #(already cuts): %d  #(remain cuts): %d\n", gBound, count - 1, remainCuts);
        std::fflush(stdout);
        std::exit(1);
    }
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

// Base cases reached so far: a node that adds none has nothing below it.
long long baseCases = 0;

void searchBelow(ForestPair* pair, int remainCuts, int depth, bool fresh);

void step(ForestPair* pair, int remainCuts, int depth, bool fresh) {
    countSearchNode(1);
    if (remainCuts < 0 || boundsSettled()) return;
    // A search that stopped once the budget was decided may have left branches unsearched.
    searchUnlessDeadEnd(pair, remainCuts, baseCases, [&] { searchBelow(pair, remainCuts, depth, fresh); },
                        boundsSettled);
}

void searchBelow(ForestPair* pair, int remainCuts, int depth, bool fresh) {
    // The pairs ahead are reduced whole once per search, where it starts.
    if (depth == 2 && fresh && depth < numTrees) {
        if (ahead == nullptr) createPairsAhead();
        for (int t = depth; t < numTrees; t++) {
            if (ahead[t].standing != nullptr) reduceAhead(ahead[t], true);
        }
    }
    if (!reduceInPlace(pair, fresh)) return;

    if (agrees(*pair)) {
        // Bringing in the next tree costs a copy's cuts and a whole reduction: ruled out first.
        if (depth < numTrees && treesAheadNeedMore(pair, remainCuts, depth)) return;
        if (depth < numTrees && jointBound(pair, false, remainCuts, depth) > remainCuts) return;
        ForestNode* head = pushHeadCopy((*pair)[1], "Out of memory(27).");
        if (depth < numTrees) {
            carry(remainCuts, depth);
        } else {
            baseCases++;
            testAcyclicity(remainCuts);
        }
        popHeadCopy(head);
        return;
    }
    // Every branch spends at least one cut, so with nothing left each would return at its entry.
    if (remainCuts == 0) return;
    // No base case lies within the cuts left.
    if (distanceToFirst(depth - 1) > remainCuts && cutsStillNeeded(pair, remainCuts) > remainCuts) return;
    if (depth < numTrees && treesAheadNeedMore(pair, remainCuts, depth)) return;
    if (depth < numTrees && jointBound(pair, true, remainCuts, depth) > remainCuts) return;
    branchOnCherry(pair, remainCuts, [&](int cutsLeft) { step(pair, cutsLeft, depth, false); }, boundsSettled);
}

}  // namespace


void releaseCarriedPairs() {
    releasePairsAhead();
    releaseCutOrigins(jointCuts);
    if (carriedPairs == nullptr) return;
    for (int t = 0; t < numTrees; t++) {
        if (carriedPairs[t].standing == nullptr) continue;
        cleanUp(&carriedPairs[t].pair);
        std::free(carriedPairs[t].standing);
    }
    std::free(carriedPairs);
    carriedPairs = nullptr;
}

void distance(ForestPair* pair, int remainCuts, int depth) {
    searchInPlace([&] { step(pair, remainCuts, depth, true); });
}

}  // namespace quibo
