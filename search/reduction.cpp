#include "search/reduction.h"

#include "input/input_trees.h"

namespace quibo {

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
    ForestNode* w = v->mate;
    freeMemory(v->leftChild);
    freeMemory(v->rightChild);
    freeMemory(w->leftChild);
    freeMemory(w->rightChild);
    w->mate = v;
    w->id = v->max;
    v->id = w->id;
    v->leftChild = v->rightChild = nullptr;
    w->leftChild = w->rightChild = nullptr;
}

int reduceForest(ForestPair* pair) {
    ForestNode* root = (*pair)[0];
    clearFields(root);
    matchNodes(root);
    int collapsed = highMatchNodes(root);
    cutOffIdentical(root);
    clearFields(root);
    return collapsed;
}

}  // namespace quibo
