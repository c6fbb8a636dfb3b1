#include "search/component_graph.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "input/lca_table.h"
#include "search/search_state.h"

namespace quibo {
namespace {

// Where a node stands in the in-order walk of its tree's lowest-common-ancestor table, in p[0],
// and the first and last places of the walk below it, in p[n] and p[2 * n]: a node lies above
// another exactly when the other's place falls in its span and the two differ.
void notePlaces(const int* table, int id, int* p, int n) {
    const int* spans = subtreeSpans(table, total);
    p[0] = table[id - 1];
    p[n] = spans[id - 1];
    p[2 * n] = spans[total + id - 1];
}

// Row i of the edges, over every j at once, which the compiler turns into vector compares; j == i
// draws no edge, as its place is i's own.
void edgeRow(const int* places, int rows, int n, int i, char* e) {
    for (int j = 0; j < n; j++) e[j] = 0;
    for (int r = 0; r < rows; r++) {
        const int* y = places + 3 * static_cast<std::size_t>(r) * n;
        const int x0 = y[i];
        const int x1 = y[n + i];
        const int x2 = y[2 * n + i];
        for (int j = 0; j < n; j++) e[j] |= static_cast<char>((y[j] != x0) & (y[j] >= x1) & (y[j] <= x2));
    }
}

// An edge i -> j where, in some row's tree, m[r][i] is the lowest common ancestor of the two
// entries and they differ (a node with itself has none): where m[r][j] lies below m[r][i]. In
// the in-order walk of the lowest-common-ancestor table the nodes below x take the places from
// its leftmost leaf to its rightmost one, so that is a test of places, row by row over every j
// at once. The lists come out as the pairwise test built them, j ascending, each pushed first.
template <class TreeOf>
GraphVertex* buildGraph(Matrix m, int n, int rows, TreeOf treeOf, const char* vertexLine,
                        const char* entryLine) {
    GraphVertex* g = allocate<GraphVertex>(n, vertexLine);
    for (int i = 0; i < n; i++) g[i].list = nullptr;
    if (n == 0) return g;
    int* places = allocate<int>(3 * static_cast<std::size_t>(rows) * n, vertexLine);
    char* edge = allocate<char>(n, vertexLine);
    for (int r = 0; r < rows; r++) {
        const int* table = lca[treeOf(r)];
        int* y = places + 3 * static_cast<std::size_t>(r) * n;
        for (int i = 0; i < n; i++) {
            notePlaces(table, m[r][i]->id, y + i, n);
        }
    }
    for (int i = 0; i < n; i++) {
        edgeRow(places, rows, n, i, edge);
        for (int j = 0; j < n; j++) {
            if (edge[j] == 0) continue;
            AdjNode* a = allocate<AdjNode>(1, entryLine);
            a->vertex = j;
            a->nextAdj = g[i].list;
            g[i].list = a;
        }
    }
    std::free(places);
    std::free(edge);
    return g;
}

void freeList(AdjNode* a) {
    while (a != nullptr) {
        AdjNode* next = a->nextAdj;
        std::free(a);
        a = next;
    }
}

bool hasEdge(const GraphVertex* g, int from, int to) {
    for (AdjNode* a = g[from].list; a != nullptr; a = a->nextAdj) {
        if (a->vertex == to) return true;
    }
    return false;
}

// The graph as built, kept for the chord pass while the search consumes the original's lists.
GraphVertex* copyGraph(const GraphVertex* g, int n) {
    GraphVertex* copy = allocate<GraphVertex>(n, "Out of memory(16).");
    for (int i = 0; i < n; i++) {
        AdjNode** tail = &copy[i].list;
        *tail = nullptr;
        for (AdjNode* a = g[i].list; a != nullptr; a = a->nextAdj) {
            AdjNode* c = allocate<AdjNode>(1, "Out of memory(17).");
            c->vertex = a->vertex;
            c->nextAdj = nullptr;
            *tail = c;
            tail = &c->nextAdj;
        }
    }
    return copy;
}

// Shortens the cycle by its first chord: smallest offset m, then smallest start a.
int* shortenCycle(int* c, int count, const GraphVertex* copy, int* length) {
    for (int m = 1; m <= count - 2; m++) {
        for (int a = 0; a < count; a++) {
            int t = (a + m) % count;
            if (!hasEdge(copy, c[a], c[t])) continue;
            int* shorter = allocate<int>(m + 1, "Out of memory(20).");
            int k = 0;
            if (a < t) {
                for (int q = a; q <= t; q++) shorter[k++] = c[q];
            } else {
                for (int q = 0; q <= t; q++) shorter[k++] = c[q];
                for (int q = a; q < count; q++) shorter[k++] = c[q];
            }
            std::free(c);
            *length = m + 1;
            return shorter;
        }
    }
    *length = count;
    return c;
}

}  // namespace

GraphVertex* createGraph(Matrix m, int n) {
    return buildGraph(m, n, numTrees, [](int r) { return r; }, "Out of memory(23)", "Out of memory(24)");
}

GraphVertex* createGraph2(Matrix m, int n) {
    return buildGraph(m, n, 2, [](int r) { return b[r]; }, "Out of memory(30)", "Out of memory(31)");
}

int* DFS(GraphVertex* g, int n, int* length) {
    if (n == 0) return nullptr;
    GraphVertex* copy = copyGraph(g, n);
    for (int i = 0; i < n; i++) g[i].visited = g[i].onStack = 'n';
    int* stack = allocate<int>(n, "Out of memory(18)");
    int top = 0;
    int* cycle = nullptr;
    for (int s = 0; s < n && cycle == nullptr; s++) {
        if (g[s].visited != 'n') continue;
        stack[top++] = s;
        g[s].visited = g[s].onStack = 'y';
        while (top > 0) {
            int v = stack[top - 1];
            AdjNode* e = g[v].list;
            if (e == nullptr) {
                g[v].onStack = 'n';
                top--;
                continue;
            }
            int w = e->vertex;
            if (g[w].onStack == 'y') {
                int l = top - 1;
                while (stack[l] != w) l--;
                int count = top - l;
                cycle = allocate<int>(count, "Out of memory(19).");
                for (int q = 0; q < count; q++) cycle[q] = stack[top - 1 - q];
                *length = count;
                break;
            }
            if (g[w].visited == 'n') {
                g[w].visited = g[w].onStack = 'y';
                stack[top++] = w;
            }
            g[v].list = e->nextAdj;
            std::free(e);
        }
    }
    std::free(stack);
    if (cycle != nullptr) cycle = shortenCycle(cycle, *length, copy, length);
    clearGraph(copy, n);
    return cycle;
}

void clearGraph(GraphVertex* g, int n) {
    for (int i = 0; i < n; i++) freeList(g[i].list);
    std::free(g);
}

int partition2(int* a, int first, int last) {
    int pivot = a[last];
    int i = first - 1;
    int j = last;
    for (;;) {
        do i++; while (a[i] < pivot);
        do j--; while (j >= first && a[j] > pivot);
        if (i >= j) break;
        int swap = a[i];
        a[i] = a[j];
        a[j] = swap;
    }
    int swap = a[i];
    a[i] = a[last];
    a[last] = swap;
    return i;
}

// A cycle may come in order, where quicksort with the last key as pivot would go quadratic and
// deep; integers sort to the same order by any method.
void quickSort2(int* a, int first, int last) {
    if (last <= first) return;
    std::sort(a + first, a + last + 1);
}

// Setting `found` is all that cutMore does, so once it is set nothing more can come of it.
void cutMore(Matrix m, int n, int rows, int budget, int* cycle, int length) {
    if (budget <= 0 || found == 1) return;
    Matrix split = allocate<ForestNode**>(rows, "Out of memory(25).");
    for (int r = 0; r < rows; r++) split[r] = allocate<ForestNode*>(n + 1, "Out of memory(26).");
    for (int q = 0; q < length && found == 0; q++) {
        int c = cycle[q];
        ForestNode* x = m[0][c];
        if (x->leftChild == nullptr || x->rightChild == nullptr) continue;
        if (x->leftChild->id == leaves || x->rightChild->id == leaves) continue;
        for (int r = 0; r < rows; r++) {
            for (int j = 0; j < n; j++) split[r][j] = m[r][j];
            split[r][c] = m[r][c]->prev;
            split[r][n] = m[r][c]->next;
        }
        GraphVertex* g = flag == 1 ? createGraph(split, n + 1) : createGraph2(split, n + 1);
        int cycleLength = 0;
        int* next = DFS(g, n + 1, &cycleLength);
        clearGraph(g, n + 1);
        if (next != nullptr) {
            quickSort2(next, 0, cycleLength - 1);
            cutMore(split, n + 1, rows, budget - 1, next, cycleLength);
            std::free(next);
        } else {
            found = 1;
        }
    }
    freeMatrix(split, rows);
}

namespace {

// Whether the graph of the clusters' roots has no cycle, where no cycle would be used: its edges
// are those that createGraph would draw (an edge i -> j where the root of i lies above that of j
// in some tree), and whether a graph has a cycle does not depend on how it is looked for.
//
// A cluster's root in a tree is the lowest common ancestor of its leaves, which is that of the
// two of them that come first and last in the tree's in-order walk: the lowest common ancestor
// of two nodes is the node of the largest id between their places, and every leaf of the
// cluster lies between those two. With at most 64 clusters the edges are words of bits, and
// Kahn's order takes off all the vertices without an edge in at once, round by round: the graph
// is acyclic exactly when every vertex goes. A cycle of some of the trees' edges is one of all
// of them, so the count stops at the first tree that closes one.
constexpr int kWordVertices = 64;
// Trees of fewer nodes than this find each cluster's edges from sums of bits over the places,
// in time linear in the tree; larger ones compare every pair of clusters.
constexpr int kPrefixPlaces = 2048;

// Whether the graph of the words has no cycle.
bool acyclicWords(const std::uint64_t* out, int n) {
    using Word = std::uint64_t;
    Word left = n == kWordVertices ? ~Word{0} : (Word{1} << n) - 1;
    while (left != 0) {
        Word entered = 0;
        for (Word v = left; v != 0; v &= v - 1) entered |= out[__builtin_ctzll(v)];
        const Word sources = left & ~entered;
        if (sources == 0) return false;
        left &= ~sources;
    }
    return true;
}

// The places of every cluster's root in one tree (notePlaces), cluster c's at p + c.
void noteRootPlaces(const int* table, int* p, int n) {
    int root = 0;
    for (int i = 0, c = 0; intArray[i] != -1; i++, c++) {
        // An empty cluster keeps the root before it.
        if (intArray[i] != 0) {
            int firstId = intArray[i];
            int lastId = firstId;
            int firstPlace = table[firstId - 1];
            int lastPlace = firstPlace;
            for (; intArray[i + 1] != 0; i++) {
                const int a = intArray[i + 1];
                const int place = table[a - 1];
                if (place < firstPlace) {
                    firstPlace = place;
                    firstId = a;
                }
                if (place > lastPlace) {
                    lastPlace = place;
                    lastId = a;
                }
            }
            i++;   // onto the cluster's closing 0
            root = lcaId(table, total, firstId, lastId);
        }
        notePlaces(table, root, p + c, n);
    }
}

bool rootsAcyclicInWords(int rows, bool allTrees, int n) {
    using Word = std::uint64_t;
    Word out[kWordVertices];
    int places[3 * kWordVertices];
    Word at[kWordVertices];
    Word below[kPrefixPlaces + 1];
    for (int i = 0; i < n; i++) out[i] = 0;
    for (int r = 0; r < rows; r++) {
        const int* table = lca[allTrees ? r : b[r]];
        noteRootPlaces(table, places, kWordVertices);
        const int* y = places;
        const int* lo = places + kWordVertices;
        const int* hi = places + 2 * kWordVertices;
        if (total < kPrefixPlaces) {
            // below[p]: the clusters whose root has a place before p; at[i]: those at i's place.
            for (int p = 0; p <= total; p++) below[p] = 0;
            for (int j = 0; j < n; j++) below[y[j] + 1] |= Word{1} << j;
            for (int i = 0; i < n; i++) at[i] = below[y[i] + 1];
            Word sum = 0;
            for (int p = 1; p <= total; p++) {
                sum |= below[p];
                below[p] = sum;
            }
            for (int i = 0; i < n; i++) out[i] |= below[hi[i] + 1] & ~below[lo[i]] & ~at[i];
        } else {
            for (int i = 0; i < n; i++) {
                Word e = 0;
                for (int j = 0; j < n; j++) {
                    e |= static_cast<Word>((y[j] != y[i]) & (y[j] >= lo[i]) & (y[j] <= hi[i])) << j;
                }
                out[i] |= e;
            }
        }
        // Edges are only added tree by tree, so a cycle of the trees so far stays.
        if (r > 0 && r + 1 < rows && !acyclicWords(out, n)) return false;
    }
    return acyclicWords(out, n);
}

// The same with a table of the edges, for more clusters than a word holds.
bool rootsAcyclicInTable(int rows, bool allTrees, int n, const char* matrixLine, const char* graphLine) {
    // Per tree and cluster, the places of the root (notePlaces), each in a row of its own.
    int* places = allocate<int>(3 * static_cast<std::size_t>(rows) * n, matrixLine);
    for (int r = 0; r < rows; r++) {
        const int* table = lca[allTrees ? r : b[r]];
        noteRootPlaces(table, places + 3 * static_cast<std::size_t>(r) * n, n);
    }
    char* edge = allocate<char>(static_cast<std::size_t>(n) * n, graphLine);
    int* into = allocate<int>(2 * static_cast<std::size_t>(n), graphLine);
    int* ready = into + n;
    for (int j = 0; j < n; j++) into[j] = 0;
    for (int i = 0; i < n; i++) {
        char* e = edge + static_cast<std::size_t>(i) * n;
        edgeRow(places, rows, n, i, e);
        for (int j = 0; j < n; j++) into[j] += e[j];
    }
    int numReady = 0;
    for (int j = 0; j < n; j++) {
        if (into[j] == 0) ready[numReady++] = j;
    }
    int taken = 0;
    while (numReady > 0) {
        const int i = ready[--numReady];
        taken++;
        for (int j = 0; j < n; j++) {
            if (edge[i * n + j] == 1 && --into[j] == 0) ready[numReady++] = j;
        }
    }
    std::free(places);
    std::free(edge);
    std::free(into);
    return taken == n;
}

bool rootsAcyclic(int rows, bool allTrees, const char* matrixLine, const char* graphLine) {
    int n = 0;
    for (int i = 0; intArray[i] != -1; i++) {
        if (intArray[i] == 0) n++;
    }
    if (n == 0) return true;
    if (n <= kWordVertices) return rootsAcyclicInWords(rows, allTrees, n);
    return rootsAcyclicInTable(rows, allTrees, n, matrixLine, graphLine);
}

}  // namespace

bool acyclicOrCutMore(int remainCuts) {
    const bool allTrees = flag == 1;
    const int rows = allTrees ? numTrees : 2;
    const auto treeOf = [&](int r) { return allTrees ? r : b[r]; };
    findClusters();
    // The graph of the matrix has the same edges: where it has no cycle, DFS would find none
    // and cutMore would not be called; where cutMore would do nothing with a cycle, only that
    // there is one matters.
    const bool acyclic = rootsAcyclic(rows, allTrees, allTrees ? "Out of memory(22)." : "Out of memory(29).",
                                      allTrees ? "Out of memory(23)" : "Out of memory(30)");
    if (acyclic || remainCuts <= 0 || found == 1) {
        for (int r = 0; r < rows; r++) restoreScratch(treeOf(r));
        return acyclic;
    }
    int n = 0;
    Matrix m = allTrees ? createMatrix(intArray, &n) : createMatrix2(intArray, &n);
    GraphVertex* g = allTrees ? createGraph(m, n) : createGraph2(m, n);
    int length = 0;
    int* cycle = DFS(g, n, &length);
    clearGraph(g, n);
    if (cycle == nullptr) fatal("The cycle of the clusters' roots was not found again.");
    quickSort2(cycle, 0, length - 1);
    cutMore(m, n, rows, remainCuts, cycle, length);
    std::free(cycle);
    freeMatrix(m, rows);
    for (int r = 0; r < rows; r++) restoreScratch(treeOf(r));
    return false;
}

}  // namespace quibo
