#include "search/branching.h"

#include "common/fatal.h"
#include "input/input_trees.h"
#include "input/node_pool.h"
#include "search/component_graph.h"
#include "search/cut_bound.h"
#include "search/cuts.h"
#include "search/dead_ends.h"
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

// After a walk of moveIsolated no component but the head is a lone leaf: the walk takes every
// one it passes, and what it writes besides is Tree 1 and the lists. Only a collapse or a cut
// makes one in Forest 2, so where the reduction after a walk collapsed nothing (and wrote
// nothing in Forest 2), a second walk would find nothing to move, and is not made.
bool reduceInPlace(ForestPair* pair, bool fresh) {
    for (bool whole = fresh, walked = false;; whole = false, walked = true) {
        const int reduced = whole ? reduceWhole(pair) : reduceAround(pair);
        if (walked && reduced != 1) return true;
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

int cutCherryPath(ForestNode* forest2Head) {
    ForestNode* leftMate = tip->leftChild->mate;
    ForestNode* rightMate = tip->rightChild->mate;
    ForestNode* meeting = meetingNode(leftMate, rightMate);
    if (meeting == nullptr) return -1;
    int count = cutPathBelow(forest2Head, leftMate, meeting);
    count += cutPathBelow(forest2Head, rightMate, meeting);
    return count;
}

bool acyclicBaseCase(ForestPair* pair, int remainCuts) {
    ForestNode* head = pushHeadCopy((*pair)[1], "Out of memory(32).");
    if (acyclicOrCutMore(remainCuts)) found = 1;
    popHeadCopy(head);
    return found == 1;
}

}  // namespace quibo
