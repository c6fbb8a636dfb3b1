#include "search/forest_pair.h"

#include <cstdio>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "input/node_pool.h"
#include "search/search_state.h"
#include "search/undo_log.h"

namespace quibo {

void linkMates(int p, int q) {
    for (int i = 0; i < leaves; i++) {
        direct[p][i]->mate = direct[q][i];
        direct[q][i]->mate = direct[p][i];
    }
}

namespace {

ForestNode* copyNode(ForestNode* v, const char* outOfMemoryLine) {
    ForestNode* c = allocateNodeCopy(v, outOfMemoryLine);
    v->twin = c;
    c->twin = v;
    return c;
}

void adopt(ForestNode* c, ForestNode* l, ForestNode* r) {
    l->parent = c;
    r->parent = c;
    c->leftChild = l;
    c->rightChild = r;
}

void checkChildren(ForestNode* v) {
    if ((v->leftChild == nullptr) != (v->rightChild == nullptr)) fatal("error in tree children");
}

void linkIntoList(ForestNode*& listHead, ForestNode* c) {
    if (listHead == nullptr) {
        listHead = c;
        c->next = c;
        c->prev = c;
        return;
    }
    c->next = listHead->next;
    listHead->next->prev = c;
    listHead->next = c;
    c->prev = listHead;
}

template <class Copier>
ForestNode* copyList(ForestNode* source, Copier copier) {
    ForestNode* listHead = nullptr;
    ForestNode* s = source;
    do {
        linkIntoList(listHead, copier(s));
        s = s->next;
    } while (s != source);
    return listHead;
}

}  // namespace

ForestNode* copyTree(ForestNode* v) {
    v->min = 0;
    if (v->leftChild == nullptr && v->rightChild == nullptr) {
        ForestNode* c = copyNode(v, "Out of memory(2)");
        if (v->parent != nullptr) v->parent->min++;
        return c;
    }
    checkChildren(v);
    ForestNode* l = copyTree(v->leftChild);
    ForestNode* r = copyTree(v->rightChild);
    ForestNode* c = copyNode(v, "Out of memory(3)");
    adopt(c, l, r);
    if (v->min == 2 && tip == nullptr && l->id != leaves && r->id != leaves) tip = c;
    return c;
}

ForestNode* copyTree2(ForestNode* v) {
    if (v->leftChild == nullptr && v->rightChild == nullptr) {
        ForestNode* c = copyNode(v, "Out of memory(4)");
        ForestNode* m = v->mate->twin;
        c->mate = m;
        m->mate = c;
        return c;
    }
    checkChildren(v);
    ForestNode* l = copyTree2(v->leftChild);
    ForestNode* r = copyTree2(v->rightChild);
    ForestNode* c = copyNode(v, "Out of memory(5)");
    adopt(c, l, r);
    return c;
}

ForestPair copyForestPair(ForestNode* tree1, ForestNode* forest2) {
    ForestPair copy;
    copy[0] = copyList(tree1, copyTree);
    copy[1] = copyList(forest2, copyTree2);
    return copy;
}

// copyTree takes the first node in post-order whose children are both leaves and neither the
// dummy: the first such node of the left subtree, else of the right one, else the node itself.
ForestNode* firstCherry(ForestNode* v) {
    if (isLeaf(v)) return nullptr;
    ForestNode* l = v->leftChild;
    ForestNode* r = v->rightChild;
    if (!isLeaf(l)) {
        if (ForestNode* c = firstCherry(l)) return c;
    }
    if (!isLeaf(r)) {
        if (ForestNode* c = firstCherry(r)) return c;
    }
    if (isLeaf(l) && isLeaf(r) && l->id != leaves && r->id != leaves) return v;
    return nullptr;
}

void reverseComponents(ForestNode* head) {
    ForestNode* first = head->next;
    if (first == head || first->next == head) return;
    ForestNode* last = head->prev;
    for (ForestNode* c = first; c != head;) {
        ForestNode* following = c->next;
        setLink(c->next, c->prev);
        setLink(c->prev, following);
        c = following;
    }
    setLink(head->next, last);
    setLink(head->prev, first);
}

void cleanUp(ForestPair* pair) {
    for (ForestNode*& element : *pair) {
        if (element == nullptr) continue;
        if (element->parent != nullptr) {
            std::printf("unknown error.\n");
            if (element->parent != element) std::printf("unknown error2.\n");
            std::fflush(stdout);
        }
        element->prev->next = nullptr;
        while (element != nullptr) {
            ForestNode* v = element;
            element = v->next;
            freeMemory(v);
        }
    }
}

namespace {

// Steps of the climb from the left parent that the near climb keeps.
constexpr int kNearSteps = 6;

// The left parent's first ancestors (itself first) are kept; the climb from the right parent
// then stops at the first node among them, which lies above both and has no lower such node on
// the right path: the meeting node. Where the left climb reached its root, every node above the
// left parent is kept, so a right climb to its own root without one means the roots differ:
// `apart` is set. Null when neither is known within the steps, and nothing is written to the
// nodes.
ForestNode* nearMeeting(ForestNode* l, ForestNode* r, bool& apart) {
    // Places not filled hold null, which no node on the right climb is.
    ForestNode* up[kNearSteps] = {};
    int kept = 0;
    ForestNode* x = l;
    for (; x != nullptr && kept < kNearSteps; x = x->parent) up[kept++] = x;
    const bool whole = x == nullptr;
    int steps = 0;
    for (ForestNode* y = r; y != nullptr; y = y->parent) {
        if (!whole && steps == kNearSteps) return nullptr;
        // One test of all places: where the meeting node lies among them is no pattern to learn.
        bool hit = false;
        for (int i = 0; i < kNearSteps; i++) hit |= up[i] == y;
        if (hit) return y;
        steps++;
    }
    apart = whole;
    return nullptr;
}

// Both climbs count their steps to the root, so that the deeper side can be lifted to the other's
// depth and the two then meet climbing in step.
ForestNode* meetingByDepths(ForestNode* leftMate, ForestNode* rightMate) {
    ForestNode* l = leftMate;
    ForestNode* r = rightMate;
    int depthL = 0;
    int depthR = 0;
    // Two climbs in one loop, so that neither waits on the other's loads.
    while (l->parent != nullptr && r->parent != nullptr) {
        l = l->parent;
        r = r->parent;
    }
    while (l->parent != nullptr) {
        l = l->parent;
        depthL++;
    }
    while (r->parent != nullptr) {
        r = r->parent;
        depthR++;
    }
    if (l != r) return nullptr;
    ForestNode* const root = l;
    l = leftMate->parent;
    r = rightMate->parent;
    if (l == nullptr || r == nullptr) return root;
    for (; depthL > 0; depthL--) l = l->parent;
    for (; depthR > 0; depthR--) r = r->parent;
    while (l != r) {
        l = l->parent;
        r = r->parent;
    }
    return l;
}

}  // namespace

// The meeting node is the lowest node above both leaves: with both parents present, the lowest
// common ancestor of the parents. Where either leaf has no parent, the two share their root only
// if that leaf is it. Mates of a cherry often meet a few steps up, where the near climb finds
// them without going to the root.
ForestNode* meetingNode(ForestNode* leftMate, ForestNode* rightMate) {
    ForestNode* l = leftMate->parent;
    ForestNode* r = rightMate->parent;
    if (l != nullptr && r != nullptr) {
        bool apart = false;
        if (ForestNode* meeting = nearMeeting(l, r, apart)) return meeting;
        if (apart) return nullptr;
    }
    return meetingByDepths(leftMate, rightMate);
}

}  // namespace quibo
