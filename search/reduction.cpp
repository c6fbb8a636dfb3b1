#include "search/reduction.h"

#include <cstddef>
#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "search/undo_log.h"

namespace quibo {
namespace {

// Tree 1's nodes marked for the next reduceAround: every marked node's ancestors are marked too,
// so a walk up from a new place stops at the first mark.
ForestNode** seeds = nullptr;
std::size_t numSeeds = 0;
std::size_t seedCapacity = 0;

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
    setLink(w->mate, v);
    setLink(v->mate, w);
    setNumber(w->id, rep);
    setNumber(v->id, rep);
    setLink(v->leftChild, nullptr);
    setLink(v->rightChild, nullptr);
    setLink(w->leftChild, nullptr);
    setLink(w->rightChild, nullptr);
}

// The leaf at the end of the leftChild path names a collapsed subtree, as in matchNodes.
int representative(ForestNode* v) {
    while (!isLeaf(v)) v = v->leftChild;
    return v->id;
}

// What v in Tree 1 matches in Forest 2: a leaf its mate; an inner node off the marked paths
// nothing, unless the whole tree is walked. The highest matches below an unmatched node or the
// root collapse, as highMatchNodes and cutOffIdentical would have them.
template <bool whole>
ForestNode* matchAround(ForestNode* v, int* collapsed) {
    if (isLeaf(v)) return v->mate;
    if (!whole && v->mark == 0) return nullptr;
    ForestNode* l = v->leftChild;
    ForestNode* r = v->rightChild;
    ForestNode* ml = matchAround<whole>(l, collapsed);
    ForestNode* mr = matchAround<whole>(r, collapsed);
    ForestNode* m = ml != nullptr && mr != nullptr && ml->parent != nullptr && ml->parent == mr->parent ? ml->parent : nullptr;
    if (m == nullptr || v->parent == nullptr) {
        if (ml != nullptr && !isLeaf(l)) {
            collapse(l, ml, representative(l));
            *collapsed = 1;
        }
        if (mr != nullptr && !isLeaf(r)) {
            collapse(r, mr, representative(r));
            *collapsed = 1;
        }
    }
    return m;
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
    for (; v != nullptr && v->mark == 0; v = v->parent) {
        if (numSeeds == seedCapacity) {
            seedCapacity = seedCapacity < 256 ? 256 : seedCapacity * 2;
            // Memory a branch needs to search its pair in place: the message of a copied pair's nodes.
            seeds = reallocate(seeds, seedCapacity, "Out of memory(2)");
        }
        v->mark = 1;
        seeds[numSeeds++] = v;
    }
}

void clearSeeds() {
    while (numSeeds > 0) seeds[--numSeeds]->mark = 0;
}

void releaseSeeds() {
    clearSeeds();
    std::free(seeds);
    seeds = nullptr;
    seedCapacity = 0;
}

int reduceAround(ForestPair* pair) {
    int collapsed = 0;
    ForestNode* root = (*pair)[0];
    if (root->mark != 0) matchAround<false>(root, &collapsed);
    clearSeeds();
    return collapsed;
}

int reduceWhole(ForestPair* pair) {
    clearSeeds();
    int collapsed = 0;
    matchAround<true>((*pair)[0], &collapsed);
    return collapsed;
}

}  // namespace quibo
