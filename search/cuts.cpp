#include "search/cuts.h"

#include "common/fatal.h"
#include "input/input_trees.h"
#include "input/node_pool.h"
#include "search/reduction.h"
#include "search/search_state.h"
#include "search/undo_log.h"

namespace quibo {
namespace {
// A node taken out of the forest: freed outside a search, kept for the undo inside one.
void retire(ForestNode* v) {
    if (!logging()) freeNode(v);
}

// p takes the place of its child s; p keeps its own parent and list links, so a component root
// stays where it stands in the component list.
void contract(ForestNode* p, ForestNode* s) {
    setNumber(p->id, s->id);
    if (isLeaf(s)) {
        setLink(p->mate, s->mate);
        setLink(s->mate->mate, p);
    }
    setLink(p->leftChild, s->leftChild);
    setLink(p->rightChild, s->rightChild);
    setLink(p->origin, s->origin);
    if (!isLeaf(s)) {
        setLink(s->rightChild->parent, p);
        setLink(s->leftChild->parent, p);
    }
    retire(s);
}

// A contraction in Forest 2 that leaves a leaf gives that leaf a new parent, and its mate in
// Tree 1 may now hang in a common pendant subtree. An inner node that takes its child's place
// changes no relation the reduction looks at: the child's children only change parent's name.
void seedAfterContractionInForest2(ForestNode* p) {
    if (logging() && isLeaf(p)) seedReduction(p->mate);
}

void pushIsolated(ForestNode* x) {
    setLink(x->next, isolated);
    setLink(isolated, x);
}

}  // namespace

void cutLeafInTree1(ForestNode* x) {
    if (x->parent == nullptr) fatalf("Tree 1 is not a tree. Leaf: %d\n", x->id);
    if (x->id == leaves) fatal("About to cut the dummy node off Tree 1.");
    ForestNode* s = siblingOf(x);
    if (s == nullptr) fatal("found a unifurcate node.");
    ForestNode* p = x->parent;
    contract(p, s);
    retire(x);
    if (logging()) seedReduction(p);
}

void cutLeafInTree2(ForestNode* x) {
    if (x->id == leaves) fatal("About to cut off the dummy in Tree 2 (2)");
    if (x->parent == nullptr) fatalf("Tree 2 is not a tree. Leaf: %d\n", x->id);
    ForestNode* s = siblingOf(x);
    if (s == nullptr) fatal("found a unifurcate node.");
    ForestNode* p = x->parent;
    contract(p, s);
    setLink(x->parent, nullptr);
    pushIsolated(x);
    seedAfterContractionInForest2(p);
}

void cutNodeInTree2(ForestNode* head, ForestNode* x) {
    if (x->id == leaves) fatal("About to cut off the dummy in Tree 2 (1)");
    ForestNode* p = x->parent;
    ForestNode* s = siblingOf(x);
    // The node that s was copied from now leads to p, which stands for it from here on.
    setLink(s->twin->twin, p);
    setLink(p->twin, s->twin);
    contract(p, s);
    setLink(x->parent, nullptr);
    setLink(x->next, head->next);
    setLink(head->next, x);
    setLink(x->prev, head);
    setLink(x->next->prev, x);
    seedAfterContractionInForest2(p);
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
        setLink(q->next, c->next);
        setLink(c->next->prev, q);
        pushIsolated(c);
        cutLeafInTree1(c->mate);
        c = q->next;
    }
    return result;
}

}  // namespace quibo
