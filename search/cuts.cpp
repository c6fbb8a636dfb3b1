#include "search/cuts.h"

#include "common/fatal.h"
#include "input/input_trees.h"
#include "input/node_pool.h"
#include "search/reduction.h"
#include "search/search_state.h"
#include "search/undo_log.h"

namespace quibo {
namespace {
// Most writes of each step, for StepWrites.
constexpr std::size_t kContractWrites = 7;
constexpr std::size_t kPushWrites = 2;
constexpr std::size_t kLeafCutWrites = kContractWrites;
constexpr std::size_t kMoveWrites = 2 + kPushWrites + kLeafCutWrites;

// A node taken out of the forest: freed outside a search, kept for the undo inside one.
void retire(const StepWrites& w, ForestNode* v) {
    if (!w.logs()) freeNode(v);
}

// p takes the place of its child s; p keeps its own parent and list links, so a component root
// stays where it stands in the component list.
void contract(StepWrites& w, ForestNode* p, ForestNode* s) {
    w.number(p->id, s->id);
    const bool leaf = isLeaf(s);
    if (leaf) {
        w.link(p->mate, s->mate);
        w.link(s->mate->mate, p);
    }
    w.link(p->leftChild, s->leftChild);
    w.link(p->rightChild, s->rightChild);
    w.link(p->origin, s->origin);
    if (!leaf) {
        w.link(s->rightChild->parent, p);
        w.link(s->leftChild->parent, p);
    }
    retire(w, s);
}

// A contraction in Forest 2 that leaves a leaf gives that leaf a new parent, and its mate in
// Tree 1 may now hang in a common pendant subtree. An inner node that takes its child's place
// changes no relation the reduction looks at: the child's children only change parent's name.
void seedAfterContractionInForest2(const StepWrites& w, ForestNode* p) {
    if (w.logs() && isLeaf(p)) seedReduction(p->mate);
}

void pushIsolated(StepWrites& w, ForestNode* x) {
    w.link(x->next, isolated);
    w.link(isolated, x);
}

void cutLeafInTree1(StepWrites& w, ForestNode* x) {
    if (x->parent == nullptr) fatalf("Tree 1 is not a tree. Leaf: %d\n", x->id);
    if (x->id == leaves) fatal("About to cut the dummy node off Tree 1.");
    ForestNode* s = siblingOf(x);
    if (s == nullptr) fatal("found a unifurcate node.");
    ForestNode* p = x->parent;
    contract(w, p, s);
    retire(w, x);
    if (w.logs()) seedReduction(p);
}

}  // namespace

void cutLeafInTree1(ForestNode* x) {
    StepWrites w(kLeafCutWrites);
    cutLeafInTree1(w, x);
}

void cutLeafInTree2(ForestNode* x) {
    if (x->id == leaves) fatal("About to cut off the dummy in Tree 2 (2)");
    if (x->parent == nullptr) fatalf("Tree 2 is not a tree. Leaf: %d\n", x->id);
    ForestNode* s = siblingOf(x);
    if (s == nullptr) fatal("found a unifurcate node.");
    ForestNode* p = x->parent;
    StepWrites w(kContractWrites + 1 + kPushWrites);
    contract(w, p, s);
    w.link(x->parent, nullptr);
    pushIsolated(w, x);
    seedAfterContractionInForest2(w, p);
}

void cutNodeInTree2(ForestNode* head, ForestNode* x) {
    if (x->id == leaves) fatal("About to cut off the dummy in Tree 2 (1)");
    ForestNode* p = x->parent;
    ForestNode* s = siblingOf(x);
    StepWrites w(2 + kContractWrites + 5);
    // The node that s was copied from now leads to p, which stands for it from here on.
    w.link(s->twin->twin, p);
    w.link(p->twin, s->twin);
    contract(w, p, s);
    w.link(x->parent, nullptr);
    w.link(x->next, head->next);
    w.link(head->next, x);
    w.link(x->prev, head);
    w.link(x->next->prev, x);
    seedAfterContractionInForest2(w, p);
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
        StepWrites w(kMoveWrites);
        w.link(q->next, c->next);
        w.link(c->next->prev, q);
        pushIsolated(w, c);
        cutLeafInTree1(w, c->mate);
        c = q->next;
    }
    return result;
}

}  // namespace quibo
