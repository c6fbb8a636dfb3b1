#include "search/cut_bound.h"

#include <cstddef>
#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "search/agreement_bound.h"
#include "search/forest_pair.h"

namespace quibo {
namespace {

// The links the rounds change, with their old values, put back before the bound returns.
struct Write {
    ForestNode** field;
    ForestNode* old;
};
Write* writes = nullptr;
std::size_t numWrites = 0;
std::size_t writeCapacity = 0;

// Out of line, so that the writes themselves stay small enough to be inlined.
[[gnu::noinline]] void growWrites() {
    writeCapacity = writeCapacity < 256 ? 256 : 2 * writeCapacity;
    // Memory a branch needs to search its pair in place: the message of a copied pair's nodes.
    writes = reallocate(writes, writeCapacity, "Out of memory(2)");
}

inline void put(ForestNode*& field, ForestNode* value) {
    if (numWrites == writeCapacity) [[unlikely]] growWrites();
    writes[numWrites++] = Write{&field, field};
    field = value;
}

void takeBack() {
    while (numWrites > 0) {
        numWrites--;
        *writes[numWrites].field = writes[numWrites].old;
    }
}

// Takes x off its tree or component: its parent's place goes to x's sibling.
void detach(ForestNode* x) {
    ForestNode* p = x->parent;
    ForestNode* s = siblingOf(x);
    ForestNode* g = p->parent;
    put(s->parent, g);
    if (g != nullptr) put(g->leftChild == p ? g->leftChild : g->rightChild, s);
    put(x->parent, nullptr);
}

// Tree 1's nodes that have been cherries, the newest on top; one that no longer is one is
// passed over when it comes up.
ForestNode** cherries = nullptr;
std::size_t numCherries = 0;
std::size_t cherryCapacity = 0;

[[gnu::noinline]] void growCherries() {
    cherryCapacity = cherryCapacity < 256 ? 256 : 2 * cherryCapacity;
    cherries = reallocate(cherries, cherryCapacity, "Out of memory(2)");
}

// Cherries whose round would cut three edges, put off while others cut fewer.
ForestNode** deferred = nullptr;
std::size_t numDeferred = 0;
std::size_t deferredCapacity = 0;

[[gnu::noinline]] void growDeferred() {
    deferredCapacity = deferredCapacity < 256 ? 256 : 2 * deferredCapacity;
    deferred = reallocate(deferred, deferredCapacity, "Out of memory(2)");
}

inline void defer(ForestNode* v) {
    if (numDeferred == deferredCapacity) [[unlikely]] growDeferred();
    deferred[numDeferred++] = v;
}

inline void push(ForestNode* v) {
    if (numCherries == cherryCapacity) [[unlikely]] growCherries();
    cherries[numCherries++] = v;
}

// A cherry off the dummy: v's children are leaves, and v is not the root, whose children hold it.
void noteIfCherry(ForestNode* v) {
    if (v->parent != nullptr && !isLeaf(v) && isLeaf(v->leftChild) && isLeaf(v->rightChild)) push(v);
}

void noteCherries(ForestNode* v) {
    if (isLeaf(v)) return;
    noteCherries(v->leftChild);
    noteCherries(v->rightChild);
    noteIfCherry(v);
}

bool stillCherry(ForestNode* v) {
    ForestNode* p = v->parent;
    return (p->leftChild == v || p->rightChild == v) && !isLeaf(v) && isLeaf(v->leftChild) && isLeaf(v->rightChild);
}

// Drops a finished leaf from Tree 1.
void drop(ForestNode* x) {
    ForestNode* g = x->parent->parent;
    detach(x);
    noteIfCherry(g);
}

}  // namespace

int cutsStillNeeded(ForestPair* pair, int limit) {
    ForestNode* root = (*pair)[0];
    int rounds = 0;
    numCherries = 0;
    numDeferred = 0;
    bool forced = false;
    noteCherries(root);
    while (!isLeaf(root->leftChild) || !isLeaf(root->rightChild)) {
        if (numCherries == 0 && numDeferred > 0) {
            while (numDeferred > 0) push(deferred[--numDeferred]);
            forced = true;
        }
        // A tree that does not agree has a cherry off the dummy, and every new one is noted.
        if (numCherries == 0) fatal("Forest 2 is inconsistent with Tree 1.");
        ForestNode* v = cherries[--numCherries];
        if (!stillCherry(v)) continue;
        ForestNode* a = v->leftChild;
        ForestNode* c = v->rightChild;
        ForestNode* mateOfA = a->mate;
        ForestNode* mateOfC = c->mate;
        if (mateOfA->parent == nullptr) {
            drop(a);
            continue;
        }
        if (mateOfC->parent == nullptr) {
            drop(c);
            continue;
        }
        // A common cherry becomes one leaf in both.
        if (mateOfA->parent == mateOfC->parent) {
            ForestNode* p = mateOfA->parent;
            put(v->leftChild, nullptr);
            put(v->rightChild, nullptr);
            put(p->leftChild, nullptr);
            put(p->rightChild, nullptr);
            put(v->mate, p);
            put(p->mate, v);
            noteIfCherry(v->parent);
            continue;
        }
        // With the cherry under the root, cutting both leaves would take the dummy's sibling.
        if (v->parent == root) {
            rounds++;
            break;
        }
        ForestNode* meeting = meetingNode(mateOfA, mateOfC);
        const int side = meeting != nullptr ? loneHangingSide(mateOfA, mateOfC, meeting) : 0;
        if (meeting != nullptr && side == 0 && !forced) {
            defer(v);
            continue;
        }
        rounds++;
        if (rounds > limit) break;
        // One subtree hangs off the path: some smallest set cuts it or the leaf across.
        if (side == 1) {
            detach(siblingOf(mateOfA));
            detach(mateOfC);
            drop(c);
            continue;
        }
        if (side == 2) {
            detach(siblingOf(mateOfC));
            detach(mateOfA);
            drop(a);
            continue;
        }
        if (meeting != nullptr) {
            forced = false;
            detach(mateOfA->parent != meeting ? siblingOf(mateOfA) : siblingOf(mateOfC));
        }
        if (siblingOf(mateOfA)->id == leaves) break;
        detach(mateOfA);
        // Where cutting A left C alone, its edge went with A's.
        if (mateOfC->parent != nullptr) {
            if (siblingOf(mateOfC)->id == leaves) break;
            detach(mateOfC);
        }
        drop(a);
        drop(c);
    }
    takeBack();
    return rounds;
}

void releaseCutBound() {
    std::free(deferred);
    deferred = nullptr;
    deferredCapacity = 0;
    std::free(cherries);
    cherries = nullptr;
    cherryCapacity = 0;
    std::free(writes);
    writes = nullptr;
    writeCapacity = 0;
}

}  // namespace quibo
