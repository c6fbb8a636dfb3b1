#include "search/extra_bound.h"

#include <cstdio>
#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"

namespace quibo {

int isVisited(ForestNode* v) {
    if (v == nullptr) return 0;
    if (v->debug == 2) return v->twin->id != 0 ? 1 : 0;
    return isVisited(v->leftChild) == 1 || isVisited(v->rightChild) == 1 ? 1 : 0;
}

void markVisited(ForestNode* v) {
    if (v == nullptr) return;
    if (v->debug == 2) {
        v->twin->id = 1;
        return;
    }
    markVisited(v->leftChild);
    markVisited(v->rightChild);
}

namespace {

bool contains(const int* list, int value) {
    for (int i = 0; list[i] != 0; i++) {
        if (list[i] == value) return true;
    }
    return false;
}

int lengthOf(const int* list) {
    int i = 0;
    while (list[i] != 0) i++;
    return i;
}

ForestNode* otherChild(ForestNode* v, ForestNode* child) {
    return v->leftChild == child ? v->rightChild : v->leftChild;
}

bool nextPermutation(int* a, int m) {
    int i = m - 2;
    while (i >= 0 && a[i] >= a[i + 1]) i--;
    if (i < 0) return false;
    int j = m - 1;
    while (a[j] <= a[i]) j--;
    int swap = a[i];
    a[i] = a[j];
    a[j] = swap;
    for (int l = i + 1, r = m - 1; l < r; l++, r--) {
        swap = a[l];
        a[l] = a[r];
        a[r] = swap;
    }
    return true;
}

void shuffle(int* a, int m) {
    for (int i = 0; i <= m - 2; i++) {
        int j = i + std::rand() % (m - i);
        int swap = a[i];
        a[i] = a[j];
        a[j] = swap;
    }
}

struct Passes {
    Matrix roots;
    ForestNode* visitedRecords;
    int numVertices;
    int* attachments;   // direct attachment edges first, then those a pass adds; ended by 0
    int direct;         // how many of them are direct

    // One pass over the tree list in its current order: each tree adds the edge its connecting
    // path leads to, unless a component already counted hangs on that path or the edge is known.
    int run(int p, const int* trees, int m) {
        for (int c = 0; c < numVertices; c++) visitedRecords[c].id = 0;
        for (int i = direct; i <= numTrees; i++) attachments[i] = 0;
        int count = 0;
        for (int q = 0; q < m; q++) {
            int t = trees[q];
            ForestNode* previous = roots[t][p];
            ForestNode* current = previous->parent;
            bool skip = false;
            while (current->debug <= 0) {
                if (isVisited(otherChild(current, previous)) == 1) {
                    skip = true;
                    break;
                }
                previous = current;
                current = current->parent;
            }
            if (skip || contains(attachments, current->mark)) continue;
            attachments[lengthOf(attachments)] = current->mark;
            count++;
            previous = roots[t][p];
            for (ForestNode* v = previous->parent; v->debug <= 0; previous = v, v = v->parent)
                markVisited(otherChild(v, previous));
        }
        return count;
    }
};

}  // namespace

GraphVertex* createSimpleGraph(int* numVertices, int* extraOut) {
    int n = 0;
    int used = 0;
    for (; intArray[used] != -1; used++) {
        if (intArray[used] == 0) n++;
    }
    *numVertices = n;
    const int K = used;

    char line[64];
    std::snprintf(line, sizeof line, "Out of memory(39): numVertices = %d", n);
    GraphVertex* graph = allocate<GraphVertex>(n, line);
    int* attachments = allocate<int>(numTrees + 1, line);
    int* trees = allocate<int>(numTrees, line);
    ForestNode* visitedRecords = allocate<ForestNode>(n, line);
    for (int i = 0; i < n; i++) graph[i].list = nullptr;
    Matrix roots = allocate<ForestNode**>(numTrees, "Out of memory(40)");
    for (int t = 0; t < numTrees; t++) roots[t] = allocate<ForestNode*>(n, "Out of memory(40)");
    int* candidates = allocate<int>(leaves > n ? leaves : n, line);

    // Component roots, and the induced nodes named by the edge id of their cluster position.
    for (int j = 0, c = 0; intArray[j] != -1; j++) {
        int a = intArray[j];
        if (a == 0) {
            c++;
            continue;
        }
        bool first = j == 0 || intArray[j - 1] == 0;
        for (int t = 0; t < numTrees; t++) {
            if (first) {
                roots[t][c] = direct[t][a - 1];
                if (roots[t][c]->id != a) fatal("error in the direct array");
            } else {
                roots[t][c] = lca_f(t, roots[t][c]->id, a);
                ForestNode* induced = lca_f(t, a, intArray[j - 1]);
                induced->debug = 1;
                induced->mark = j;
            }
        }
    }
    for (int i = 1; i <= leaves; i++) {
        for (int t = 0; t < numTrees; t++) {
            direct[t][i - 1]->debug = 1;
            direct[t][i - 1]->mark = K + i - 1;
        }
    }
    for (int c = 0; c < n; c++) {
        for (int t = 0; t < numTrees; t++) {
            roots[t][c]->debug = 2;
            roots[t][c]->twin = &visitedRecords[c];
        }
    }
    for (int t = 0; t < numTrees; t++) {
        for (int i = 0; i < total; i++) {
            ForestNode* start = direct[t][i];
            if (start->debug != 1) continue;
            for (ForestNode* v = start; v->parent != nullptr && v->parent->debug <= 0; v = v->parent) {
                v->parent->debug = 3;
                v->parent->mark = start->mark;
            }
        }
    }

    int extra = 0;
    int numCandidates = 0;
    Passes passes{roots, visitedRecords, n, attachments, 0};
    for (int p = 0; p < n && extra == 0; p++) {
        for (int i = 0; i <= numTrees; i++) attachments[i] = 0;
        int added = 0;
        for (int t = 0; t < numTrees; t++) {
            ForestNode* up = roots[t][p]->parent;
            if (up != nullptr && up->debug == 3 && !contains(attachments, up->mark))
                attachments[added++] = up->mark;
        }
        int m = 0;
        for (int t = 0; t < numTrees; t++) {
            ForestNode* up = roots[t][p]->parent;
            if (up == nullptr || up->debug > 0) continue;
            while (up->debug <= 0) up = up->parent;
            if (up->debug != 3) fatal("error.");
            if (!contains(attachments, up->mark)) trees[m++] = t;
        }
        passes.direct = added;
        int best = 0;
        if (m <= 5) {
            do {
                int count = passes.run(p, trees, m);
                if (count > best) best = count;
            } while (nextPermutation(trees, m));
        } else {
            for (int pass = 0; pass < 200; pass++) {
                if (pass > 0) shuffle(trees, m);
                int count = passes.run(p, trees, m);
                if (count > best) best = count;
            }
        }
        if (added + best > 2) extra = 1;
        if (added + best == 2) candidates[numCandidates++] = p;
    }

    // Two candidates on one shared edge must hang in the same order in every tree.
    for (int F = 0; F <= total && extra == 0; F++) {
        for (int i = 0; i < numCandidates && extra == 0; i++) {
            for (int j = i + 1; j < numCandidates && extra == 0; j++) {
                int sign = 0;
                for (int t = 0; t < numTrees; t++) {
                    ForestNode* a = roots[t][candidates[i]]->parent;
                    ForestNode* o = roots[t][candidates[j]]->parent;
                    if (a == nullptr || o == nullptr || a->debug <= 0 || o->debug <= 0) continue;
                    if (a->mark != F || o->mark != F) continue;
                    int s = a->id < o->id ? -1 : 1;
                    if (sign == 0) sign = s;
                    if (sign == -s) {
                        extra = 1;
                        break;
                    }
                }
            }
        }
    }

    for (int t = 0; t < numTrees; t++) {
        std::free(roots[t]);
        for (int i = 0; i < total; i++) {
            direct[t][i]->debug = 0;
            direct[t][i]->mark = 0;
            direct[t][i]->twin = nullptr;
        }
    }
    std::free(roots);
    std::free(attachments);
    std::free(visitedRecords);
    std::free(trees);
    std::free(candidates);
    *extraOut = extra;
    return graph;
}

}  // namespace quibo
