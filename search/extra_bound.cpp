#include "search/extra_bound.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"

// How a component's passes are counted without walking its paths on every pass.
//
// Below a connecting node (debug 0) lie only connecting nodes and component roots: the climbs
// that mark the induced edges go on through every parent of debug 0 or less, so a parent of a
// leaf, induced node or edge node never keeps debug 0. The connecting nodes of a tree thus form
// small trees whose leaves are component roots, each hanging from an edge node. Take one of
// them with top u and the root r of component p below it: every node of the path from r up to
// u has one child on the path, so the roots that isVisited and markVisited reach from the
// off-path children of the path are exactly the roots reached from u, r left out. A pass's test
// of a tree is then "does any of those components have its flag set" and its marking "set all
// their flags": both are read once per call from the tree, and a pass is a few word operations
// per tree in its order.
//
// Call two trees of the list compatible when they lead to different edges and their sets of
// components do not meet. The trees a pass counts are pairwise compatible: each is counted only
// if none of its components is flagged and its edge is new, and then flags its own. Conversely
// an order that begins with any pairwise compatible set counts every tree of it: when one of
// them comes, only the components of those before it are flagged. So the most that any order
// counts is the size L of the largest compatible set, and every order is tried up to five trees:
// there best is L. From six trees on, best is the most of the 200 orders drawn, never above L.
// The outcome of p depends only on which side of 2 the sum added + best lies: once best reaches
// L, or 3 - added, no later pass can change it, and when added + L < 2 none can make it 2. The
// passes left are skipped then, but a component of six or more trees still draws its 199 x
// (m - 1) numbers, since the calls that follow read the generator's sequence; the order itself
// is rebuilt for the next component, so the swaps go with the passes. A list too long for the
// search of L uses D, the number of different edges, which bounds L.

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

using Word = std::uint64_t;
constexpr int kWordBits = 64;
constexpr int kShuffledPasses = 199;
// Up to this many trees in a list the largest set is searched for; beyond it D caps the passes.
constexpr int kLargestSetTrees = 20;

// The working arrays of a call, carved from one block each, so that a call costs few allocations.
struct Arena {
    std::size_t bytes = 0;
    char* next = nullptr;

    template <class T>
    static std::size_t sizeOf(std::size_t count) {
        return (count * sizeof(T) + alignof(Word) - 1) / alignof(Word) * alignof(Word);
    }
    template <class T>
    void reserve(std::size_t count) {
        bytes += sizeOf<T>(count);
    }
    char* allocateAll(const char* outOfMemoryLine) {
        next = allocate<char>(bytes, outOfMemoryLine);
        return next;
    }
    template <class T>
    T* take(std::size_t count) {   // as many as reserved, in the same order
        T* p = reinterpret_cast<T*>(next);
        next += sizeOf<T>(count);
        return p;
    }
};

bool contains(const int* list, int length, int value) {
    for (int i = 0; i < length; i++) {
        if (list[i] == value) return true;
    }
    return false;
}

void shuffle(int* a, int m) {
    for (int i = 0; i <= m - 2; i++) {
        int j = i + std::rand() % (m - i);
        int swap = a[i];
        a[i] = a[j];
        a[j] = swap;
    }
}

// The size of the largest set of pairwise compatible trees among those of `open`, or goal if
// that is smaller.
int largestSet(Word open, const Word* clash, int goal) {
    if (open == 0 || goal <= 0) return 0;
    const int v = __builtin_ctzll(open);
    const Word rest = open & ~(Word{1} << v);
    const int with = 1 + largestSet(rest & ~clash[v], clash, goal - 1);
    if (with >= goal || (clash[v] & rest) == 0) return with;
    if (__builtin_popcountll(rest) <= with) return with;
    const int without = largestSet(rest, clash, goal);
    return without > with ? without : with;
}

// The component roots that isVisited and markVisited reach from v, in their walk order.
void collectRoots(ForestNode* v, const ForestNode* first, int* out, int& count) {
    if (v == nullptr) return;
    if (v->debug == 2) {
        out[count++] = static_cast<int>(v->twin - first);
        return;
    }
    collectRoots(v->leftChild, first, out, count);
    collectRoots(v->rightChild, first, out, count);
}

struct Passes {
    const Word* masks;
    const int* edgeOf;
    int* edgeTaken;
    Word* visited;
    int words;
    int edges;

    int run(const int* order, int m) {
        for (int w = 0; w < words; w++) visited[w] = 0;
        for (int e = 0; e < edges; e++) edgeTaken[e] = 0;
        int count = 0;
        for (int q = 0; q < m; q++) {
            const int i = order[q];
            const Word* mask = masks + static_cast<std::size_t>(i) * words;
            bool seen = false;
            for (int w = 0; w < words && !seen; w++) seen = (visited[w] & mask[w]) != 0;
            if (seen || edgeTaken[edgeOf[i]] != 0) continue;
            edgeTaken[edgeOf[i]] = 1;
            count++;
            for (int w = 0; w < words; w++) visited[w] |= mask[w];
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
    const int T = numTrees;

    char line[64];
    std::snprintf(line, sizeof line, "Out of memory(39): numVertices = %d", n);
    GraphVertex* graph = allocate<GraphVertex>(n, line);
    for (int i = 0; i < n; i++) graph[i].list = nullptr;
    const std::size_t cells = static_cast<std::size_t>(T) * n;
    const std::size_t maskWords = (static_cast<std::size_t>(n) + kWordBits - 1) / kWordBits;
    const std::size_t candidateRoom = leaves > n ? leaves : n;
    Arena work;   // reserved array by array, in the order they are taken
    work.reserve<int>(T + 1);
    work.reserve<int>(T);
    work.reserve<ForestNode>(n);
    work.reserve<int>(candidateRoom);
    for (int i = 0; i < 4; i++) work.reserve<int>(T);
    work.reserve<int>(cells);
    work.reserve<int>(cells + 1);
    work.reserve<int>(cells);
    work.reserve<int>(n);
    work.reserve<int>(total + 1);
    work.reserve<int>(total + 1);
    work.reserve<Word>(T * maskWords);
    work.reserve<Word>(maskWords);
    work.reserve<Word>(T);
    char* workBlock = work.allocateAll(line);
    int* attach = work.take<int>(T + 1);             // the attachment list
    int* list = work.take<int>(T);                   // the tree list, ascending
    ForestNode* visitedRecords = work.take<ForestNode>(n);
    int* cand = work.take<int>(candidateRoom);
    int* ord = work.take<int>(T);                    // list indices in the order of a pass
    int* edgeIndex = work.take<int>(T);              // per list index: its edge among the list's edges
    int* edgeId = work.take<int>(T);
    int* taken = work.take<int>(T);
    int* member = work.take<int>(cells);             // the roots of each group, in walk order
    int* start = work.take<int>(cells + 1);          // per group: its first member; one more at the end
    int* gEdge = work.take<int>(cells);              // per group: the edge its top hangs from, or -1
    int* bit = work.take<int>(n);                    // per component: its bit for the current p, or -1
    int* sign = work.take<int>(total + 1);           // order test: the sign seen per edge id
    int* pairOf = work.take<int>(total + 1);         // and the pair that set it
    Word* maskRoom = work.take<Word>(T * maskWords); // per list index: the components it tests and flags
    Word* seen = work.take<Word>(maskWords);
    Word* clash = work.take<Word>(T);                // per list index: those it cannot be counted with
    Arena rows;
    rows.reserve<ForestNode*>(cells);
    rows.reserve<int>(cells);
    char* rowBlock = rows.allocateAll("Out of memory(40)");
    ForestNode** roots = rows.take<ForestNode*>(cells);   // root of component c in tree t at t * n + c
    int* link = rows.take<int>(cells);   // same layout: 0 none, > 0 the direct edge, < 0 -(group + 1)
    auto root = [&](int t, int c) -> ForestNode*& { return roots[static_cast<std::size_t>(t) * n + c]; };

    // Component roots, and the induced nodes named by the edge id of their cluster position.
    for (int j = 0, c = 0; intArray[j] != -1; j++) {
        int a = intArray[j];
        if (a == 0) {
            c++;
            continue;
        }
        bool first = j == 0 || intArray[j - 1] == 0;
        for (int t = 0; t < T; t++) {
            if (first) {
                root(t, c) = direct[t][a - 1];
                if (root(t, c)->id != a) fatal("error in the direct array");
            } else {
                root(t, c) = lca_f(t, root(t, c)->id, a);
                ForestNode* induced = lca_f(t, a, intArray[j - 1]);
                induced->debug = 1;
                induced->mark = j;
            }
        }
    }
    for (int i = 1; i <= leaves; i++) {
        for (int t = 0; t < T; t++) {
            direct[t][i - 1]->debug = 1;
            direct[t][i - 1]->mark = K + i - 1;
        }
    }
    for (int c = 0; c < n; c++) {
        for (int t = 0; t < T; t++) {
            root(t, c)->debug = 2;
            root(t, c)->twin = &visitedRecords[c];
        }
    }
    for (int t = 0; t < T; t++) {
        for (int i = 0; i < total; i++) {
            ForestNode* s = direct[t][i];
            if (s->debug != 1) continue;
            for (ForestNode* v = s; v->parent != nullptr && v->parent->debug <= 0; v = v->parent) {
                v->parent->debug = 3;
                v->parent->mark = s->mark;
            }
        }
    }

    // Where each root hangs, and the trees of connecting nodes with the roots below each.
    int groups = 0;
    start[0] = 0;
    for (int t = 0; t < T; t++) {
        int* row = link + static_cast<std::size_t>(t) * n;
        for (int c = 0; c < n; c++) row[c] = 0;
        for (int c = 0; c < n; c++) {
            ForestNode* up = root(t, c)->parent;
            if (up == nullptr || row[c] != 0) continue;
            if (up->debug == 3) {
                row[c] = up->mark;
                continue;
            }
            if (up->debug > 0) continue;
            while (up->parent->debug <= 0) up = up->parent;
            int count = 0;
            collectRoots(up, visitedRecords, member + start[groups], count);
            gEdge[groups] = up->parent->debug == 3 ? up->parent->mark : -1;
            for (int k = 0; k < count; k++) row[member[start[groups] + k]] = -(groups + 1);
            start[groups + 1] = start[groups] + count;
            groups++;
        }
    }

    for (int c = 0; c < n; c++) bit[c] = -1;
    int extra = 0;
    int numCandidates = 0;
    for (int p = 0; p < n && extra == 0; p++) {
        int added = 0;
        for (int t = 0; t < T; t++) {
            const int e = link[static_cast<std::size_t>(t) * n + p];
            if (e > 0 && !contains(attach, added, e)) attach[added++] = e;
        }
        int m = 0;
        for (int t = 0; t < T; t++) {
            const int l = link[static_cast<std::size_t>(t) * n + p];
            if (l >= 0) continue;
            if (gEdge[-l - 1] < 0) fatal("error.");
            if (!contains(attach, added, gEdge[-l - 1])) list[m++] = t;
        }

        // The list's edges, and the other components of each tree's group as bits.
        int edges = 0;
        int bits = 0;
        for (int i = 0; i < m; i++) {
            const int g = -link[static_cast<std::size_t>(list[i]) * n + p] - 1;
            int e = 0;
            while (e < edges && edgeId[e] != gEdge[g]) e++;
            if (e == edges) edgeId[edges++] = gEdge[g];
            edgeIndex[i] = e;
            for (int k = start[g]; k < start[g + 1]; k++) {
                const int c = member[k];
                if (c != p && bit[c] < 0) bit[c] = bits++;
            }
        }
        const int need = 3 - added;
        int best = 0;
        int draws = m >= 6 ? kShuffledPasses * (m - 1) : 0;
        if (m > 0 && need > 0 && added + edges >= 2) {
            const int words = (bits + kWordBits - 1) / kWordBits;
            Word* mask = maskRoom;
            for (int i = 0; i < m; i++) {
                Word* row = mask + static_cast<std::size_t>(i) * words;
                for (int w = 0; w < words; w++) row[w] = 0;
                const int g = -link[static_cast<std::size_t>(list[i]) * n + p] - 1;
                for (int k = start[g]; k < start[g + 1]; k++) {
                    const int c = member[k];
                    if (c != p) row[bit[c] / kWordBits] |= Word{1} << (bit[c] % kWordBits);
                }
            }
            // The most that any order can count, capped at need.
            int most = edges < need ? edges : need;
            if (m <= kLargestSetTrees) {
                for (int i = 0; i < m; i++) {
                    clash[i] = 0;
                    const Word* mi = mask + static_cast<std::size_t>(i) * words;
                    for (int j = 0; j < m; j++) {
                        if (j == i) continue;
                        const Word* mj = mask + static_cast<std::size_t>(j) * words;
                        bool meet = edgeIndex[i] == edgeIndex[j];
                        for (int w = 0; w < words && !meet; w++) meet = (mi[w] & mj[w]) != 0;
                        if (meet) clash[i] |= Word{1} << j;
                    }
                }
                most = largestSet((Word{1} << (m - 1) << 1) - 1, clash, most);
            }
            if (m <= 5) {
                // Every order is tried there: best is the largest set.
                best = most;
            } else if (added + most >= 2) {
                Passes passes{mask, edgeIndex, taken, seen, words, edges};
                for (int i = 0; i < m; i++) ord[i] = i;
                best = passes.run(ord, m);
                for (int pass = 1; pass <= kShuffledPasses && best < most; pass++) {
                    shuffle(ord, m);
                    draws -= m - 1;
                    int count = passes.run(ord, m);
                    if (count > best) best = count;
                }
            }
        }
        for (; draws > 0; draws--) std::rand();
        for (int i = 0; i < m; i++) {
            const int g = -link[static_cast<std::size_t>(list[i]) * n + p] - 1;
            for (int k = start[g]; k < start[g + 1]; k++) bit[member[k]] = -1;
        }
        if (added + best > 2) extra = 1;
        if (added + best == 2) cand[numCandidates++] = p;
    }

    // Two candidates on one shared edge must hang in the same order in every tree. Only whether
    // some pair conflicts on some edge id up to total matters, so each pair is read once over
    // the trees, the sign of each edge id kept with the pair that set it.
    if (extra == 0 && numCandidates > 1) {
        for (int F = 0; F <= total; F++) pairOf[F] = -1;
        int pair = 0;
        for (int i = 0; i < numCandidates && extra == 0; i++) {
            for (int j = i + 1; j < numCandidates && extra == 0; j++, pair++) {
                for (int t = 0; t < T; t++) {
                    ForestNode* a = root(t, cand[i])->parent;
                    ForestNode* o = root(t, cand[j])->parent;
                    if (a == nullptr || o == nullptr || a->debug <= 0 || o->debug <= 0) continue;
                    const int F = a->mark;
                    if (o->mark != F || F < 0 || F > total) continue;
                    int s = a->id < o->id ? -1 : 1;
                    if (pairOf[F] != pair) {
                        pairOf[F] = pair;
                        sign[F] = s;
                    } else if (sign[F] == -s) {
                        extra = 1;
                        break;
                    }
                }
            }
        }
    }

    for (int t = 0; t < T; t++) {
        for (int i = 0; i < total; i++) {
            direct[t][i]->debug = 0;
            direct[t][i]->mark = 0;
            direct[t][i]->twin = nullptr;
        }
    }
    std::free(rowBlock);
    std::free(workBlock);
    *extraOut = extra;
    return graph;
}

}  // namespace quibo
