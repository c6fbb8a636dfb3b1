#include "search/reduction.h"

#include <cstddef>
#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "search/undo_log.h"

namespace quibo {
namespace {

// The places the cuts changed in Tree 1 since the last reduction, as the cuts gave them; a place
// may be given twice, or be taken out of the tree by a later cut.
ForestNode** seeds = nullptr;
std::size_t numSeeds = 0;
std::size_t seedCapacity = 0;

// A match that reduceAround has found for an inner node of Tree 1. The node's `mark` holds the
// entry's index while the reduction runs, and its own value again afterwards; an index counts
// only where the entry names the node back.
struct Matched {
    ForestNode* node;
    ForestNode* match;
    int oldMark;
    bool collapses;
};
Matched* matched = nullptr;
std::size_t numMatched = 0;
std::size_t matchedCapacity = 0;

// Frees a subtree outside a search; inside one it stays whole for the undo.
void retireTree(ForestNode* v) {
    if (!logging()) freeMemory(v);
}

// v in Tree 1 and its match w in Forest 2 become one leaf, named by rep.
void collapse(ForestNode* v, ForestNode* w, int rep) {
    retireTree(v->leftChild);
    retireTree(v->rightChild);
    retireTree(w->leftChild);
    retireTree(w->rightChild);
    StepWrites writes(8);
    writes.link(w->mate, v);
    writes.link(v->mate, w);
    writes.number(w->id, rep);
    writes.number(v->id, rep);
    writes.link(v->leftChild, nullptr);
    writes.link(v->rightChild, nullptr);
    writes.link(w->leftChild, nullptr);
    writes.link(w->rightChild, nullptr);
}

// The leaf at the end of the leftChild path names a collapsed subtree, as in matchNodes.
int representative(ForestNode* v) {
    while (!isLeaf(v)) v = v->leftChild;
    return v->id;
}

// What the children of v match decides v's match: the parent of both matches, where there is one.
ForestNode* matchOfParent(ForestNode* ml, ForestNode* mr) {
    return ml != nullptr && mr != nullptr && ml->parent != nullptr && ml->parent == mr->parent ? ml->parent : nullptr;
}

// What v in Tree 1 matches in Forest 2, over the whole subtree. The highest matches below an
// unmatched node or the root collapse, as highMatchNodes and cutOffIdentical would have them.
ForestNode* matchWhole(ForestNode* v, int* collapsed) {
    ForestNode* l = v->leftChild;
    ForestNode* r = v->rightChild;
    // A leaf matches its mate: tested here, so that the walk is called on inner nodes only.
    const bool leafL = isLeaf(l);
    const bool leafR = isLeaf(r);
    ForestNode* ml = leafL ? l->mate : matchWhole(l, collapsed);
    ForestNode* mr = leafR ? r->mate : matchWhole(r, collapsed);
    ForestNode* m = matchOfParent(ml, mr);
    if (m == nullptr || v->parent == nullptr) {
        if (ml != nullptr && !leafL) {
            collapse(l, ml, representative(l));
            *collapsed = 1;
        }
        if (mr != nullptr && !leafR) {
            collapse(r, mr, representative(r));
            *collapsed = 1;
        }
    }
    return m;
}

const Matched* entryOf(ForestNode* v) {
    const std::size_t i = static_cast<std::size_t>(static_cast<unsigned int>(v->mark));
    return i < numMatched && matched[i].node == v ? &matched[i] : nullptr;
}

void noteMatch(ForestNode* v, ForestNode* m) {
    if (numMatched == matchedCapacity) {
        matchedCapacity = matchedCapacity < 256 ? 256 : matchedCapacity * 2;
        // Memory a branch needs to search its pair in place: the message of a copied pair's nodes.
        matched = reallocate(matched, matchedCapacity, "Out of memory(2)");
    }
    matched[numMatched] = Matched{v, m, v->mark, false};
    v->mark = static_cast<int>(numMatched++);
}

// What a child matches as far as the climbs know: a leaf its mate, an inner node what a climb
// found, else nothing yet.
ForestNode* knownMatch(ForestNode* c) {
    if (isLeaf(c)) return c->mate;
    const Matched* e = entryOf(c);
    return e == nullptr ? nullptr : e->match;
}

// Works out matches from v upwards, for as long as both children's are known and v matches.
void climbFrom(ForestNode* v) {
    for (;;) {
        if (entryOf(v) != nullptr) return;
        ForestNode* ml = knownMatch(v->leftChild);
        if (ml == nullptr) return;
        ForestNode* m = matchOfParent(ml, knownMatch(v->rightChild));
        if (m == nullptr) return;
        noteMatch(v, m);
        if (v->parent == nullptr) return;
        v = v->parent;
    }
}

// A place a cut gave, or where a later cut took it out of the tree, the node that took its place:
// a node left out keeps its parent link, which leads to that node.
ForestNode* inTree(ForestNode* v) {
    for (ForestNode* p = v->parent; p != nullptr && p->leftChild != v && p->rightChild != v; p = v->parent) v = p;
    return v;
}

}  // namespace

void clearFields(ForestNode* v) {
    if (v == nullptr) return;
    v->max = 0;
    v->min = 0;
    if (isLeaf(v)) return;
    v->mate = nullptr;
    clearFields(v->leftChild);
    clearFields(v->rightChild);
}

void matchNodes(ForestNode* v) {
    if (v == nullptr) return;
    if (isLeaf(v)) {
        v->max = v->id;
        return;
    }
    ForestNode* l = v->leftChild;
    ForestNode* r = v->rightChild;
    matchNodes(l);
    matchNodes(r);
    if (l->mate != nullptr && r->mate != nullptr && l->mate->parent != nullptr &&
        l->mate->parent == r->mate->parent) {
        v->mate = l->mate->parent;
        v->max = l->max;
    }
}

int highMatchNodes(ForestNode* v) {
    if (v == nullptr || isLeaf(v)) return 0;
    int a = highMatchNodes(v->leftChild);
    int b = highMatchNodes(v->rightChild);
    int m = a > b ? a : b;
    if (v->parent == nullptr) return m;
    if (v->mate != nullptr && (v->parent->mate == nullptr || v->parent->parent == nullptr)) {
        v->min = 1;
        m = 1;
    }
    return m;
}

void cutOffIdentical(ForestNode* v) {
    if (v == nullptr || isLeaf(v)) return;
    cutOffIdentical(v->leftChild);
    cutOffIdentical(v->rightChild);
    if (v->min != 1) return;
    collapse(v, v->mate, v->max);
}

int reduceForest(ForestPair* pair) {
    ForestNode* root = (*pair)[0];
    clearSeeds();
    clearFields(root);
    matchNodes(root);
    int collapsed = highMatchNodes(root);
    cutOffIdentical(root);
    clearFields(root);
    return collapsed;
}

void seedReduction(ForestNode* v) {
    // The cuts along a path give the same leaf once for each cut: a place given twice adds nothing.
    if (v == nullptr || (numSeeds > 0 && seeds[numSeeds - 1] == v)) return;
    if (numSeeds == seedCapacity) {
        seedCapacity = seedCapacity < 256 ? 256 : seedCapacity * 2;
        // Memory a branch needs to search its pair in place: the message of a copied pair's nodes.
        seeds = reallocate(seeds, seedCapacity, "Out of memory(2)");
    }
    seeds[numSeeds++] = v;
}

void clearSeeds() { numSeeds = 0; }

void releaseSeeds() {
    clearSeeds();
    std::free(seeds);
    seeds = nullptr;
    seedCapacity = 0;
    std::free(matched);
    matched = nullptr;
    matchedCapacity = 0;
}

// The places name the pair: its root is not needed.
int reduceAround(ForestPair*) {
    numMatched = 0;
    for (std::size_t i = 0; i < numSeeds; i++) {
        ForestNode* v = inTree(seeds[i]);
        if (isLeaf(v)) v = v->parent;
        if (v != nullptr) climbFrom(v);
    }
    // The highest matches below an unmatched node or the root collapse: chosen before any
    // collapses, since a collapse outside a search frees the nodes below it.
    for (std::size_t i = 0; i < numMatched; i++) {
        Matched& e = matched[i];
        ForestNode* p = e.node->parent;
        e.collapses = p != nullptr && (p->parent == nullptr || entryOf(p) == nullptr);
    }
    for (std::size_t i = numMatched; i > 0; i--) matched[i - 1].node->mark = matched[i - 1].oldMark;
    int collapsed = 0;
    for (std::size_t i = 0; i < numMatched; i++) {
        const Matched& e = matched[i];
        if (!e.collapses) continue;
        collapse(e.node, e.match, representative(e.node));
        collapsed = 1;
    }
    numMatched = 0;
    clearSeeds();
    return collapsed;
}

int reduceWhole(ForestPair* pair) {
    clearSeeds();
    int collapsed = 0;
    ForestNode* root = (*pair)[0];
    if (!isLeaf(root)) matchWhole(root, &collapsed);
    return collapsed;
}

}  // namespace quibo
