/*
 * Debugging dumps and network-building helpers over forest nodes. The dumps walk trees recursively
 * and print each node's links. The cluster routines collect leaf ids into the shared intArray,
 * with tempInt as the write position, and rework runs in it. The copy routines duplicate trees and
 * leave each original's twin pointing at its copy, which later routines read, so a tree must be
 * copied before twins are read through it. Several routines set debug or parent on nodes for the
 * length of a walk and reset them afterwards.
 */
#include "search/diagnostics.h"

#include <cstdio>
#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "input/node_pool.h"
#include "search/clusters.h"
#include "search/search_state.h"

namespace quibo {

// Reset to 0 before each cluster in disconnect; connectedComponent advances it by one for each
// node it records.
int tempInt = 0;

namespace {

bool hasNoChildren(const ForestNode* v) { return v->leftChild == nullptr && v->rightChild == nullptr; }

}  // namespace

void checkMatrix(ForestNode* v) {
    if (v->leftChild == nullptr || v->rightChild == nullptr) return;
    // Prints prev and next as the children and recurses through them, stopping at any node whose
    // leftChild or rightChild is null.
    std::printf("%d has left child %d and right child %d\n", v->id, v->prev->id, v->next->id);
    checkMatrix(v->prev);
    checkMatrix(v->next);
}

void printGraph(GraphVertex* g, int n) {
    std::printf("Create graph: \n");
    for (int i = 0; i < n; i++) {
        std::printf("%d: ", i);
        for (AdjNode* a = g[i].list; a != nullptr; a = a->nextAdj) std::printf("%d ", a->vertex);
        std::printf("\n");
    }
    std::fflush(stdout);
}

void check(ForestNode* v) {
    if (hasNoChildren(v)) {
        if (v->parent == nullptr) {
            // Leaves are printed with their mate's id, so every leaf reached needs a mate.
            std::printf("leaf %d with mate %d and debug %d\n", v->id, v->mate->id, v->debug);
        } else {
            std::printf("leaf %d with mate %d, parent %d, and debug %d\n", v->id, v->mate->id, v->parent->id,
                        v->debug);
        }
        return;
    }
    // An internal node's mate is optional and printed only when set.
    if (v->mate != nullptr) {
        std::printf("internal node %d with mate %d, max %d, min %d, and debug %d\n", v->id, v->mate->id, v->max,
                    v->min, v->debug);
    }
    if (v->parent == nullptr) {
        std::printf("%d has children %d, %d, origin %d, and debug %d\n", v->id, v->leftChild->id,
                    v->rightChild->id, v->origin->id, v->debug);
    } else {
        std::printf("%d has children %d, %d , parent %d, origin %d, and debug %d\n", v->id, v->leftChild->id,
                    v->rightChild->id, v->parent->id, v->origin->id, v->debug);
    }
    check(v->leftChild);
    check(v->rightChild);
}

void checkForests(ForestPair* pair) {
    // A null second list head is reported as empty, and nothing is walked.
    if ((*pair)[1] == nullptr) {
        std::printf("Empty forests.\n");
        return;
    }
    // Each forest is a circular list of component roots linked by next, walked from its head back
    // to it.
    for (int forest = 1; forest <= 2; forest++) {
        ForestNode* listHead = (*pair)[forest - 1];
        int component = 1;
        ForestNode* root = listHead;
        do {
            std::printf("\ncheck tree %d in forest %d:\n", component++, forest);
            check(root);
            std::fflush(stdout);
            root = root->next;
        } while (root != listHead);
    }
}

void checkCopiedTree1(ForestNode* v) {
    if (hasNoChildren(v)) {
        std::printf("leaf %d \n", v->id);
        return;
    }
    std::printf("%d has children %d, %d\n", v->id, v->leftChild->id, v->rightChild->id);
    checkCopiedTree1(v->leftChild);
    checkCopiedTree1(v->rightChild);
}

void checkCopiedTree2(ForestNode* v) {
    if (hasNoChildren(v)) {
        if (v->mate != nullptr) {
            std::printf("leaf %d with mate %d and debug %d, type %d from Tree %d\n", v->id, v->mate->id, v->debug,
                        v->type, v->max);
        } else {
            std::printf("leaf %d and debug %d, type %d from Tree %d\n", v->id, v->debug, v->type, v->max);
        }
        return;
    }
    std::printf("%d has children %d from tree %d, %d from tree %d and type %d, debug %d from Tree %d", v->id,
                v->leftChild->id, v->leftChild->max, v->rightChild->id, v->rightChild->max, v->type, v->debug,
                v->max);
    if (v->mate != nullptr) {
        std::printf(" and mate %d\n", v->mate->id);
    } else {
        std::printf("\n");
    }
    checkCopiedTree2(v->leftChild);
    checkCopiedTree2(v->rightChild);
}

void connectedComponent(ForestNode* v) {
    if (v->leftChild != nullptr && v->rightChild != nullptr) {
        // An origin made its own parent marks where another cluster begins.
        if (v->leftChild->parent != v->leftChild) connectedComponent(v->leftChild);
        if (v->rightChild->parent != v->rightChild) connectedComponent(v->rightChild);
        return;
    }
    // Any node lacking a child is recorded here, at tempInt, which the caller resets for each
    // cluster.
    intArray[tempInt++] = v->id;
}

void disconnect() {
    for (int i = 0; i < arraySize; i++) intArray[i] = -1;
    // Every isolated origin is cut (parent saved in twin, made its own parent) before any cluster
    // is walked, so each walk below stops at all the other origins.
    for (ForestNode* e = isolated; e != nullptr; e = e->next) {
        ForestNode* o = e->origin;
        o->twin = o->parent;
        o->parent = o;
        o->debug = 1;
    }
    for (ForestNode* e = isolated; e != nullptr; e = e->next) {
        tempInt = 0;
        connectedComponent(e->origin);
        // Sorting puts the ids in order for the mate pairing below; ids below leaves print as
        // their words, and ids from leaves up print as dummy.
        quickSort(intArray, 0, tempInt - 1, 0);
        std::printf("( ");
        for (int i = 0; i < tempInt; i++) {
            int id = intArray[i];
            std::printf("%s ", id < leaves ? wordList[id - 1] : "dummy");
        }
        std::printf(") ");
        for (int i = 1; i < tempInt; i++) {
            // Each pair of neighbouring sorted ids pairs its lca in forest 0 with its lca in
            // forest 1 as mates; for example, ids 3 and 7 give mates lca_f(0,3,7) and
            // lca_f(1,3,7).
            ForestNode* a = lca_f(0, intArray[i - 1], intArray[i]);
            ForestNode* c = lca_f(1, intArray[i - 1], intArray[i]);
            a->mate = c;
            c->mate = a;
        }
    }
    std::printf("\n");
    // Restores the parents saved in twin and clears debug, only after every cluster is done.
    for (ForestNode* e = isolated; e != nullptr; e = e->next) {
        ForestNode* o = e->origin;
        o->parent = o->twin;
        o->debug = 0;
    }
}

void findClusters2(ForestNode** nodes, int count) {
    for (int i = 0; i < arraySize; i++) intArray[i] = -1;
    // debug 1 marks every start before any group is collected and is cleared once all are; each
    // group is ended by a 0.
    for (int i = 0; i < count; i++) nodes[i]->debug = 1;
    int position = 0;
    for (int i = 0; i < count; i++) {
        connectedComponent2(nodes[i], position);
        intArray[position++] = 0;
    }
    for (int i = 0; i < count; i++) nodes[i]->debug = 0;
}

void sortAll(int* clusters) {
    struct Cluster {
        int first;
        int start;
    };
    int* content = allocate<int>(2 * leaves + 1, "Out of memory(1)");
    Cluster* runs = allocate<Cluster>(leaves + 2, "Out of memory(1)");
    int numRuns = 0;
    // Runs are ended by 0 and the array by -1; each run is insertion-sorted ascending and recorded
    // by its first, now least, element. For example, 5 2 0 3 1 0 -1 gives runs 2 5 and 1 3, which
    // are then ordered as 1 3 0 2 5 0 -1.
    for (int s = 0; clusters[s] != -1;) {
        int e = s;
        while (clusters[e] != 0) e++;
        for (int i = s + 1; i < e; i++) {
            for (int j = i; j > s && clusters[j] < clusters[j - 1]; j--) {
                int swap = clusters[j];
                clusters[j] = clusters[j - 1];
                clusters[j - 1] = swap;
            }
        }
        runs[numRuns++] = {clusters[s], s};
        s = e + 1;
    }
    // Strict < keeps runs with equal first elements in their input order.
    for (int i = 1; i < numRuns; i++) {
        for (int j = i; j > 0 && runs[j].first < runs[j - 1].first; j--) {
            Cluster swap = runs[j];
            runs[j] = runs[j - 1];
            runs[j - 1] = swap;
        }
    }
    int length = 0;
    for (int r = 0; r < numRuns; r++) {
        for (int i = runs[r].start; clusters[i] != 0; i++) content[length++] = clusters[i];
        content[length++] = 0;
    }
    // length counts the same elements and zeros as before, so the ending -1 is left in place.
    for (int i = 0; i < length; i++) clusters[i] = content[i];
    std::free(content);
    std::free(runs);
}

// On a tie, both return a.
int max(int a, int b) { return a < b ? b : a; }
int min(int a, int b) { return b < a ? b : a; }

namespace {

int firstDifference(const int* x, const int* y) {
    int i = 0;
    while (x[i] == y[i] && x[i] != -1) i++;
    return i;
}

}  // namespace

int less(const int* x, const int* y) {
    int i = firstDifference(x, y);
    // Since elements are at least 0, a sequence that ends first is less: {1,2,-1} against
    // {1,2,3,-1} differs at index 2, where -1 < 3.
    return x[i] < y[i] ? 1 : 0;
}

int equal(const int* x, const int* y) {
    int i = firstDifference(x, y);
    // Equal only when both reach -1 at the same index.
    return x[i] == -1 && y[i] == -1 ? 1 : 0;
}

int key(const int* x) { return x[0]; }

void setKey(int** destination, const int* source) {
    int i = 0;
    // Copies up to the first negative element, then writes -1; the destination needs room for all
    // of them plus the terminator.
    for (; source[i] >= 0; i++) (*destination)[i] = source[i];
    (*destination)[i] = -1;
}

namespace {

// Copies v's subtree children first; every copy takes all fields of its node, then its copied
// children. The copy's twin and the top copy's parent stay those of the node.
template <class Finish>
ForestNode* copyBelow(ForestNode* v, ForestNode* (*copier)(ForestNode*), const char* leafLine,
                      const char* innerLine, Finish finish) {
    // Children are copied before the node itself, so finish runs after every copy below it exists.
    ForestNode* l = v->leftChild != nullptr ? copier(v->leftChild) : nullptr;
    ForestNode* r = v->rightChild != nullptr ? copier(v->rightChild) : nullptr;
    ForestNode* c = allocateNodeCopy(v, hasNoChildren(v) ? leafLine : innerLine);
    c->leftChild = l;
    c->rightChild = r;
    if (l != nullptr) l->parent = c;
    if (r != nullptr) r->parent = c;
    finish(v, c);
    return c;
}

}  // namespace

ForestNode* copyTreeB(ForestNode* v) {
    // Leaves each original's twin pointing at its copy, which copyTree2B reads through mates.
    return copyBelow(v, copyTreeB, "Out of memory(10)", "Out of memory(11)",
                     [](ForestNode* node, ForestNode* c) { node->twin = c; });
}

ForestNode* copyTree2B(ForestNode* v) {
    return copyBelow(v, copyTree2B, "Out of memory(12)", "Out of memory(13)", [](ForestNode* node, ForestNode* c) {
        // The copy's mate becomes the copy of the original's mate only where copyTreeB has already
        // set that mate's twin, so the mate's tree must be copied first.
        if (node->mate != nullptr) c->mate = node->mate->twin;
    });
}

ForestNode* copySubTree(ForestNode* v) {
    if (v == nullptr) return nullptr;
    // A node with debug above 0 is copied as a leaf and the copy stops there; moveSubTree relies
    // on this to cut at marked nodes.
    if (v->debug > 0) {
        ForestNode* c = allocateNodeCopy(v, "Out of memory(14)");
        c->leftChild = c->rightChild = nullptr;
        v->twin = c;
        return c;
    }
    ForestNode* l = copySubTree(v->leftChild);
    ForestNode* r = copySubTree(v->rightChild);
    ForestNode* c = allocateNodeCopy(v, "Out of memory(15)");
    c->leftChild = l;
    c->rightChild = r;
    if (l != nullptr) l->parent = c;
    if (r != nullptr) r->parent = c;
    v->twin = c;
    return c;
}

namespace {

// Any from that is not the left child is taken to be the right one.
void replaceChild(ForestNode* parent, ForestNode* from, ForestNode* to) {
    if (parent->leftChild == from) {
        parent->leftChild = to;
    } else {
        parent->rightChild = to;
    }
    to->parent = parent;
}

}  // namespace

void moveSubTree(ForestNode* v) {
    if (v == nullptr) return;
    // Postorder: nodes below v are handled before v.
    moveSubTree(v->leftChild);
    moveSubTree(v->rightChild);
    if (v->parent == nullptr || v->debug != 1) return;
    ForestNode* w = v;
    while (w->parent != nullptr && w->parent->debug == 0) w = w->parent;
    if (w == v) return;
    // Copying w also copies v, as a leaf because its debug is 1, and sets v->twin to that leaf
    // copy, which is read next.
    ForestNode* s = copySubTree(w);
    ForestNode* c = v->twin;
    ForestNode* m = v->mate;
    // s takes m's place under m's parent, then m takes the place of v's leaf copy inside s, and
    // that copy is freed.
    replaceChild(m->parent, m, s);
    replaceChild(c->parent, c, m);
    freeNode(c);
}

void printExtNewick(ForestNode* v) {
    if (hasNoChildren(v)) {
        // Labels print only for ids below leaves, from wordList at id - 1; a type above 0 adds the
        // #H label.
        if (v->id < leaves) std::printf("%s", wordList[v->id - 1]);
        if (v->type > 0) {
            std::printf("#H%d", v->type);
            std::fflush(stdout);
        }
        return;
    }
    std::printf("(");
    std::fflush(stdout);
    // The right child is printed before the left.
    printExtNewick(v->rightChild);
    std::printf(",");
    std::fflush(stdout);
    printExtNewick(v->leftChild);
    std::printf(")");
    if (v->type > 0) std::printf("#H%d", v->type);
    std::fflush(stdout);
}

}  // namespace quibo
