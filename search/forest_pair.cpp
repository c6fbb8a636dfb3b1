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

ForestNode* meetingNode(ForestNode* leftMate, ForestNode* rightMate) {
    for (ForestNode* v = rightMate->parent; v != nullptr; v = v->parent) v->min = 0;
    ForestNode* leftRoot = leftMate;
    for (ForestNode* v = leftMate->parent; v != nullptr; v = v->parent) {
        v->min = 1;
        leftRoot = v;
    }
    // The climb never tests the right mate itself: a contraction can leave a stale mark on it.
    ForestNode* meeting = rightMate;
    while (meeting->parent != nullptr) {
        meeting = meeting->parent;
        if (meeting->min == 1) break;
    }
    if (meeting->parent == nullptr && meeting != leftRoot) return nullptr;
    return meeting;
}

}  // namespace quibo
