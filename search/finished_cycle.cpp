#include "search/finished_cycle.h"

#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "search/search_state.h"

namespace quibo {
namespace {

// What the test keeps from one node to the next: per finished component of several leaves its
// origin and its roots in the two trees, and the arcs' in-counts and ready list of Kahn's count.
const char* const kOutOfMemory = "Out of memory(30)";
int capacity = 0;
ForestNode** origins = nullptr;
int* roots = nullptr;   // 2 per component
int* into = nullptr;
int* ready = nullptr;
int* alive = nullptr;   // 1 in play, 2 peeled in this round, 0 on a cycle taken

void reserve(int n) {
    if (n <= capacity) return;
    int c = capacity < 16 ? 16 : capacity;
    while (c < n) c *= 2;
    releaseFinishedCycle();
    origins = allocate<ForestNode*>(c, kOutOfMemory);
    roots = allocate<int>(2 * static_cast<std::size_t>(c), kOutOfMemory);
    into = allocate<int>(c, kOutOfMemory);
    ready = allocate<int>(c, kOutOfMemory);
    alive = allocate<int>(c, kOutOfMemory);
    capacity = c;
}

// Folds the leaves below v, up to marked nodes, into the lowest common ancestors r0 and r1 of
// the trees at b[0] and b[1] (0 while no leaf has been met).
void foldLeaves(ForestNode* v, int& r0, int& r1) {
    if (v->leftChild == nullptr || v->rightChild == nullptr) {
        r0 = r0 == 0 ? v->id : lcaId(lca[b[0]], total, r0, v->id);
        r1 = r1 == 0 ? v->id : lcaId(lca[b[1]], total, r1, v->id);
        return;
    }
    if (v->leftChild->debug != 1) foldLeaves(v->leftChild, r0, r1);
    if (v->rightChild->debug != 1) foldLeaves(v->rightChild, r0, r1);
}

// A root lies strictly above another in the tree of table: ids grow upwards, so it is the lowest
// common ancestor of the two and differs from the other.
bool above(const int* table, int x, int y) { return x != y && lcaId(table, total, x, y) == x; }

bool arc(int i, int j) {
    return above(lca[b[0]], roots[2 * i], roots[2 * j]) || above(lca[b[1]], roots[2 * i + 1], roots[2 * j + 1]);
}

}  // namespace

int disjointFinishedCycles(ForestPair* pair, int limit) {
    int n = 0;
    for (ForestNode* e = isolated; e != nullptr; e = e->next) {
        if (e->origin->leftChild != nullptr && e->origin->rightChild != nullptr) n++;
    }
    if (n < 2 || limit <= 0) return 0;
    reserve(n);
    n = 0;
    for (ForestNode* e = isolated; e != nullptr; e = e->next) {
        if (e->origin->leftChild != nullptr && e->origin->rightChild != nullptr) origins[n++] = e->origin;
    }
    // Every component's origin bounds the others' walks.
    ForestNode* head = (*pair)[1];
    ForestNode* c = head;
    do {
        c->origin->debug = 1;
        c = c->next;
    } while (c != head);
    for (ForestNode* e = isolated; e != nullptr; e = e->next) e->origin->debug = 1;
    for (int i = 0; i < n; i++) {
        int r0 = 0;
        int r1 = 0;
        foldLeaves(origins[i], r0, r1);
        roots[2 * i] = r0;
        roots[2 * i + 1] = r1;
    }
    c = head;
    do {
        c->origin->debug = 0;
        c = c->next;
    } while (c != head);
    for (ForestNode* e = isolated; e != nullptr; e = e->next) e->origin->debug = 0;

    // Peel the components no cycle passes (Kahn's count over those still in play), take a
    // cycle of what is left by walking arcs backwards, put its components out of play, again.
    for (int j = 0; j < n; j++) alive[j] = 1;
    int cycles = 0;
    while (cycles < limit) {
        for (int j = 0; j < n; j++) {
            into[j] = 0;
            if (alive[j] == 0) continue;
            for (int i = 0; i < n; i++) {
                if (i != j && alive[i] == 1 && arc(i, j)) into[j]++;
            }
        }
        int numReady = 0;
        for (int j = 0; j < n; j++) {
            if (alive[j] == 1 && into[j] == 0) ready[numReady++] = j;
        }
        while (numReady > 0) {
            const int i = ready[--numReady];
            alive[i] = 2;
            for (int j = 0; j < n; j++) {
                if (alive[j] == 1 && into[j] > 0 && arc(i, j) && --into[j] == 0) ready[numReady++] = j;
            }
        }
        // Every component left has an arc in from another one left.
        int v = -1;
        for (int j = 0; j < n && v < 0; j++) {
            if (alive[j] == 1) v = j;
        }
        if (v < 0) break;
        for (int j = 0; j < n; j++) into[j] = -1;   // now the step at which the walk met j
        int stepNo = 0;
        while (into[v] < 0) {
            into[v] = stepNo++;
            int u = 0;
            while (u == v || alive[u] != 1 || !arc(u, v)) u++;
            v = u;
        }
        // v closes the cycle: the components met from its first meeting on.
        for (int j = 0; j < n; j++) {
            if (into[j] >= into[v]) alive[j] = 0;
        }
        cycles++;
        for (int j = 0; j < n; j++) {
            if (alive[j] == 2) alive[j] = 1;
        }
    }
    return cycles;
}

void releaseFinishedCycle() {
    std::free(origins);
    std::free(roots);
    std::free(into);
    std::free(ready);
    std::free(alive);
    origins = nullptr;
    roots = nullptr;
    into = nullptr;
    ready = nullptr;
    alive = nullptr;
    capacity = 0;
}

}  // namespace quibo
