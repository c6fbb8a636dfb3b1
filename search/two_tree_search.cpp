#include "search/two_tree_search.h"

#include <climits>
#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "input/node_pool.h"
#include "search/deepening.h"
#include "search/branching.h"
#include "search/clusters.h"
#include "search/component_graph.h"
#include "search/cut_bound.h"
#include "search/dead_ends.h"
#include "search/cuts.h"
#include "search/multi_tree_search.h"
#include "search/reduction.h"
#include "search/search_state.h"

namespace quibo {

void freeIsolatedBackTo(ForestNode* savedHead) {
    while (isolated != savedHead) {
        ForestNode* e = isolated;
        isolated = e->next;
        freeNode(e);
    }
}

// Its origin is an added root, so its cluster is every leaf left over.
ForestNode* pushHeadCopy(ForestNode* forest2Head, const char* outOfMemoryLine) {
    if (!isLeaf(forest2Head->leftChild) || !isLeaf(forest2Head->rightChild))
        fatal("Forest 2 is inconsistent with Tree 1.");
    ForestNode* e = allocateNodeCopy(forest2Head, outOfMemoryLine);
    e->parent = e->leftChild = e->rightChild = nullptr;
    e->next = isolated;
    isolated = e;
    return e;
}

void popHeadCopy(ForestNode* copy) {
    isolated = copy->next;
    freeNode(copy);
}

bool reduceInPlace(ForestPair* pair, bool fresh) {
    for (bool whole = fresh;; whole = false) {
        const int reduced = whole ? reduceWhole(pair) : reduceAround(pair);
        const int moved = moveIsolated((*pair)[1]);
        if (moved == -1) return false;
        if (reduced != 1 && moved != 1) return true;
    }
}

void endSearchInPlace() {
    clearSeeds();
    if (logging()) return;
    releaseUndoLog();
    releaseSeeds();
    releaseCarriedPairs();
    releaseCutBound();
    releaseDeadEnds();
}

int cutCherryLeaf(bool left) {
    ForestNode* leaf = left ? tip->leftChild : tip->rightChild;
    ForestNode* mate = leaf->mate;
    if (siblingOf(mate)->id == leaves) return -1;
    cutLeafInTree1(leaf);
    cutLeafInTree2(mate);
    return 1;
}

namespace {

// Another process of this budget may have succeeded: then so has this one.
bool succeeded() {
    if (found == 0 && foundElsewhere()) found = 1;
    return found == 1;
}

// Cuts every subtree hanging off the path from x up to (not including) the meeting node.
int cutPathBelow(ForestNode* head, ForestNode* x, ForestNode* meeting) {
    int count = 0;
    ForestNode* p = x->parent;
    while (p != meeting) {
        count++;
        cutNodeInTree2(head, p->leftChild == x ? p->rightChild : p->leftChild);
        // The cut contracted p into x: p now holds x's contents, so the walk goes on from p.
        x = p;
        p = p->parent;
    }
    return count;
}

}  // namespace

ForestNode* meetingNode(ForestNode* leftMate, ForestNode* rightMate) {
    for (ForestNode* v = rightMate->parent; v != nullptr; v = v->parent) v->min = 0;
    ForestNode* leftRoot = leftMate;
    for (ForestNode* v = leftMate->parent; v != nullptr; v = v->parent) {
        v->min = 1;
        leftRoot = v;
    }
    // The climb never tests the right mate itself: a contraction can leave a stale mark on it.
    ForestNode* meeting = rightMate;
    while (meeting->parent != nullptr) {
        meeting = meeting->parent;
        if (meeting->min == 1) break;
    }
    if (meeting->parent == nullptr && meeting != leftRoot) return nullptr;
    return meeting;
}

int cutCherryPath(ForestNode* forest2Head) {
    ForestNode* leftMate = tip->leftChild->mate;
    ForestNode* rightMate = tip->rightChild->mate;
    ForestNode* meeting = meetingNode(leftMate, rightMate);
    if (meeting == nullptr) return -1;
    int count = cutPathBelow(forest2Head, leftMate, meeting);
    count += cutPathBelow(forest2Head, rightMate, meeting);
    return count;
}

namespace {

// Agreement forests reached so far: a node that adds none has nothing below it.
long long baseCases = 0;

void searchBelow(ForestPair* pair, int remainCuts, bool fresh);

bool step(ForestPair* pair, int remainCuts, bool fresh, bool mayPutOff) {
    countSearchNode(0);
    if (remainCuts < 0 || succeeded()) return true;
    // A search that stopped once the budget was decided may have left branches unsearched.
    return searchUnlessDeadEnd(pair, remainCuts, baseCases, mayPutOff, [&] { searchBelow(pair, remainCuts, fresh); },
                               succeeded);
}

void searchBelow(ForestPair* pair, int remainCuts, bool fresh) {
    if (!reduceInPlace(pair, fresh)) return;

    if (agrees(*pair)) {
        baseCases++;
        ForestNode* head = pushHeadCopy((*pair)[1], "Out of memory(32).");
        findClusters();
        int n = 0;
        Matrix m = createMatrix2(intArray, &n);
        GraphVertex* g = createGraph2(m, n);
        int length = 0;
        int* cycle = DFS(g, n, &length);
        clearGraph(g, n);
        const bool acyclic = cycle == nullptr;
        if (!acyclic) {
            quickSort2(cycle, 0, length - 1);
            cutMore(m, n, 2, remainCuts, cycle, length);
            std::free(cycle);
        }
        freeMatrix(m, 2);
        resetScratch(b[0]);
        resetScratch(b[1]);
        if (acyclic) found = 1;
        popHeadCopy(head);
        return;
    }
    // Every branch spends at least one cut, so with nothing left each would return at its entry.
    if (remainCuts == 0) return;
    // No base case lies within the cuts left.
    if (cutsStillNeeded(pair, remainCuts) > remainCuts) return;
    branchOnCherry(
        pair, remainCuts, [&](int cutsLeft, bool mayPutOff) { return step(pair, cutsLeft, false, mayPutOff); },
        succeeded);
}

}  // namespace

void distance2(ForestPair* pair, int remainCuts) {
    searchInPlace([&] { step(pair, remainCuts, true, false); });
}

int distanceAtLeast(ForestPair* pair) {
    int bound = 0;
    searchInPlace([&] {
        if (!reduceInPlace(pair, true) || agrees(*pair)) return;
        bound = cutsStillNeeded(pair, INT_MAX - 1);
    });
    return bound;
}

}  // namespace quibo
