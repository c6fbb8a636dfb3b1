#include "search/clusters.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "search/search_state.h"

namespace quibo {

void findClusters() {
    for (int i = 0; i < arraySize; i++) intArray[i] = -1;
    for (ForestNode* e = isolated; e != nullptr; e = e->next) e->origin->debug = 1;
    int position = 0;
    for (ForestNode* e = isolated; e != nullptr; e = e->next) {
        connectedComponent2(e->origin, position);
        intArray[position++] = 0;
    }
    for (ForestNode* e = isolated; e != nullptr; e = e->next) e->origin->debug = 0;
}

void connectedComponent2(ForestNode* v, int& position) {
    if (v->leftChild == nullptr || v->rightChild == nullptr) {
        intArray[position++] = v->id;
        return;
    }
    if (v->leftChild->debug != 1) connectedComponent2(v->leftChild, position);
    if (v->rightChild->debug != 1) connectedComponent2(v->rightChild, position);
}

namespace {

// Per position, whether a matrix has been built on the tree since its last reset; a position
// past the words is taken to be marked.
using Word = std::uint64_t;
constexpr int kTrackedTrees = 4096;
Word marked[kTrackedTrees / 64];

void noteMarked(int t) {
    if (t < kTrackedTrees) marked[t / 64] |= Word{1} << (t % 64);
}

}  // namespace

void restoreScratch(int t) {
    if (t >= kTrackedTrees || (marked[t / 64] >> (t % 64) & 1) != 0) resetScratch(t);
}

void resetScratch(int t) {
    if (t < kTrackedTrees) marked[t / 64] &= ~(Word{1} << (t % 64));
    ForestNode** nodes = direct[t];
    for (int i = 0; i < total; i++) {
        nodes[i]->mark = 0;
        nodes[i]->debug = 0;
        nodes[i]->next = nullptr;
        nodes[i]->prev = nullptr;
    }
    ForestNode* root = nodes[total - 1];
    root->next = root;
    root->prev = root;
    root->parent = nullptr;
}

namespace {

int countClusters(const int* clusters) {
    int n = 0;
    for (int i = 0; clusters[i] != -1; i++) {
        if (clusters[i] == 0) n++;
    }
    return n;
}

// Finds each cluster's root in tree t and marks its leaves and induced nodes with debug 1
// (the root with 2); sorting by leaf rank makes the induced nodes exactly the lowest common
// ancestors of neighbouring leaves.
void findRoots(int* clusters, ForestNode** row, int t) {
    int c = 0;
    for (int s = 0; clusters[s] != -1; c++) {
        int e = s;
        while (clusters[e + 1] != 0) e++;
        quickSort(clusters, s, e, t);
        ForestNode* entry = direct[t][clusters[s] - 1];
        entry->debug = 1;
        if (entry->id != clusters[s]) fatal("error in the direct array");
        for (int q = s + 1; q <= e; q++) {
            direct[t][clusters[q] - 1]->debug = 1;
            lca_f(t, clusters[q - 1], clusters[q])->debug = 1;
            entry = lca_f(t, entry->id, clusters[q]);
        }
        entry->debug = 2;
        row[c] = entry;
        s = e + 2;
    }
}

// Links every induced node to its two induced children: prev the part with the smaller least
// leaf id, next the other. Leaves climb in id order, so a node's mark is final when passed on.
void linkInducedNodes(int t) {
    for (int id = 1; id <= leaves; id++) {
        ForestNode* x = direct[t][id - 1];
        x->mark = x->id;
        while (x->debug <= 1) {
            ForestNode* w = x;
            while (w->parent->debug == 0) w = w->parent;
            ForestNode* y = w->parent;
            if (w == y->leftChild) {
                y->prev = x;
            } else {
                y->next = x;
            }
            if (y->mark == 0 || y->mark > x->mark) y->mark = x->mark;
            if (y->prev != nullptr && y->next != nullptr && y->prev->mark > y->next->mark) {
                ForestNode* swap = y->prev;
                y->prev = y->next;
                y->next = swap;
            }
            x->debug = 3;
            x = y;
        }
    }
}

// Row r stands for the tree at position trees[r], or at position r when trees is null.
Matrix buildMatrix(int* clusters, int* columns, int rows, const int* trees, const char* rowArrayLine,
                   const char* rowLine) {
    auto treeOf = [&](int r) { return trees == nullptr ? r : trees[r]; };
    int n = countClusters(clusters);
    *columns = n;
    Matrix m = allocate<ForestNode**>(rows, rowArrayLine);
    for (int r = 0; r < rows; r++) m[r] = allocate<ForestNode*>(n, rowLine);
    for (int r = 0; r < rows; r++) resetScratch(treeOf(r));
    for (int r = 0; r < rows; r++) {
        noteMarked(treeOf(r));
        findRoots(clusters, m[r], treeOf(r));
        linkInducedNodes(treeOf(r));
    }
    return m;
}

}  // namespace

Matrix createMatrix(int* clusters, int* columns) {
    return buildMatrix(clusters, columns, numTrees, nullptr, "Out of memory(21).", "Out of memory(22).");
}

Matrix createMatrix2(int* clusters, int* columns) {
    return buildMatrix(clusters, columns, 2, b, "Out of memory(28).", "Out of memory(29).");
}

void freeMatrix(Matrix m, int rows) {
    for (int r = 0; r < rows; r++) std::free(m[r]);
    std::free(m);
}

int partition(int* ids, int first, int last, int tree) {
    auto key = [&](int i) { return direct[tree][ids[i] - 1]->leafRank; };
    int pivot = key(last);
    int i = first - 1;
    int j = last;
    for (;;) {
        do i++; while (key(i) < pivot);
        do j--; while (j >= first && key(j) > pivot);
        if (i >= j) break;
        int swap = ids[i];
        ids[i] = ids[j];
        ids[j] = swap;
    }
    int swap = ids[i];
    ids[i] = ids[last];
    ids[last] = swap;
    return i;
}

// A cluster often comes already in rank order, where quicksort with the last key as pivot
// would take quadratic time and recurse once per leaf; the keys are distinct, so any sort gives
// the same order.
void quickSort(int* ids, int first, int last, int tree) {
    if (last <= first) return;
    ForestNode** nodes = direct[tree];
    std::sort(ids + first, ids + last + 1,
              [nodes](int a, int b) { return nodes[a - 1]->leafRank < nodes[b - 1]->leafRank; });
}

}  // namespace quibo
