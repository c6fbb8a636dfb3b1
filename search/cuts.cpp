#include "search/cuts.h"

#include "common/fatal.h"
#include "input/input_trees.h"
#include "input/node_pool.h"
#include "search/search_state.h"

namespace quibo {
namespace {

ForestNode* siblingOf(ForestNode* x) {
    ForestNode* p = x->parent;
    return p->leftChild == x ? p->rightChild : p->leftChild;
}

// p takes the place of its child s; p keeps its own parent and list links, so a component root
// stays where it stands in the component list.
void contract(ForestNode* p, ForestNode* s) {
    p->id = s->id;
    if (isLeaf(s)) {
        p->mate = s->mate;
        s->mate->mate = p;
    }
    p->leftChild = s->leftChild;
    p->rightChild = s->rightChild;
    p->origin = s->origin;
    if (!isLeaf(s)) {
        s->rightChild->parent = p;
        s->leftChild->parent = p;
    }
    freeNode(s);
}

void pushIsolated(ForestNode* x) {
    x->next = isolated;
    isolated = x;
}

}  // namespace

void cutLeafInTree1(ForestNode* x) {
    if (x->parent == nullptr) fatalf("Tree 1 is not a tree. Leaf: %d\n", x->id);
    if (x->id == leaves) fatal("About to cut the dummy node off Tree 1.");
    ForestNode* s = siblingOf(x);
    if (s == nullptr) fatal("found a unifurcate node.");
    contract(x->parent, s);
    freeNode(x);
}

void cutLeafInTree2(ForestNode* x) {
    if (x->id == leaves) fatal("About to cut off the dummy in Tree 2 (2)");
    if (x->parent == nullptr) fatalf("Tree 2 is not a tree. Leaf: %d\n", x->id);
    ForestNode* s = siblingOf(x);
    if (s == nullptr) fatal("found a unifurcate node.");
    contract(x->parent, s);
    x->parent = nullptr;
    pushIsolated(x);
}

void cutNodeInTree2(ForestNode* head, ForestNode* x) {
    if (x->id == leaves) fatal("About to cut off the dummy in Tree 2 (1)");
    ForestNode* p = x->parent;
    ForestNode* s = siblingOf(x);
    // The node that s was copied from now leads to p, which stands for it from here on.
    s->twin->twin = p;
    p->twin = s->twin;
    contract(p, s);
    x->parent = nullptr;
    x->next = head->next;
    head->next = x;
    x->prev = head;
    x->next->prev = x;
}

int moveIsolated(ForestNode* head) {
    int result = 0;
    ForestNode* q = head;
    ForestNode* c = head->next;
    while (c != head) {
        if (!isLeaf(c)) {
            q = c;
            c = c->next;
            continue;
        }
        if (c->id == leaves) return -1;
        result = 1;
        q->next = c->next;
        c->next->prev = q;
        pushIsolated(c);
        cutLeafInTree1(c->mate);
        c = q->next;
    }
    return result;
}

}  // namespace quibo
