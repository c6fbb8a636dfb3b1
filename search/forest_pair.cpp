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

// Steps of each climb before the near climb gives way to the climb by depths.
constexpr int kNearSteps = 5;

inline bool among(ForestNode* const (&kept)[kNearSteps], ForestNode* v) {
    // One test of all places: where a node lies among them is no pattern a branch could learn.
    bool hit = false;
    for (ForestNode* k : kept) hit |= k == v;
    return hit;
}

// Climbs from both parents in turn, each side keeping what it passes, for a few steps each. The
// first node where one climb finds what the other kept is the meeting node: such a node lies
// above both leaves, and the climb that got to the meeting node second finds it kept by the
// first there, before it can pass any node above. Where both climbs reached their roots without
// it, the roots differ, since a common root would have been found: `apart` is set. Null when
// neither; nothing is written to the nodes.
ForestNode* nearMeeting(ForestNode* l, ForestNode* r, bool& apart) {
    // Places not filled hold null, which no node of a climb is.
    ForestNode* keptL[kNearSteps] = {};
    ForestNode* keptR[kNearSteps] = {};
    ForestNode* x = l;
    ForestNode* y = r;
    for (int i = 0; i < kNearSteps; i++) {
        if (x != nullptr) {
            if (among(keptR, x)) return x;
            keptL[i] = x;
            x = x->parent;
        }
        if (y != nullptr) {
            if (among(keptL, y)) return y;
            keptR[i] = y;
            y = y->parent;
        }
        if (x == nullptr && y == nullptr) {
            apart = true;
            return nullptr;
        }
    }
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
