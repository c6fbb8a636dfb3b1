// Writes reproducible benchmark inputs: a seeded random rooted binary tree on N labels, then
// further trees, each made from that first tree by M random rooted subtree-prune-and-regraft moves.
//
//   gen_trees LABELS TREES MOVES SEED [caterpillar]  > file.nwk
//
// One tree per line, labels t1 .. tN. The same arguments give the same bytes on every machine:
// the generator draws raw 64-bit words from std::mt19937_64 (whose sequence the standard fixes)
// and maps them itself, since the library's distributions may differ between implementations.
// A move may undo an earlier one, so M is an upper bound on the distance to the first tree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

std::mt19937_64 rng;

// Uniform in 0 .. n-1 by rejection, so the mapping is exact and portable.
std::uint64_t below(std::uint64_t n) {
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    std::uint64_t x;
    do x = rng(); while (x >= limit);
    return x % n;
}

// Nodes 0 .. n-1 are the leaves (label t(i+1)), n .. 2n-2 the inner nodes.
struct Tree {
    std::vector<int> parent, left, right;
    int root = -1;
};

Tree randomTree(int n) {
    Tree t;
    const int size = 2 * n - 1;
    t.parent.assign(size, -1);
    t.left.assign(size, -1);
    t.right.assign(size, -1);
    std::vector<int> pool(n);
    for (int i = 0; i < n; i++) pool[i] = i;
    int next = n;
    // Joining two random subtrees of the pool until one is left gives shapes of moderate
    // depth, like the trees that come out of real analyses, not caterpillars.
    while (pool.size() > 1) {
        std::size_t a = below(pool.size());
        std::swap(pool[a], pool.back());
        int x = pool.back();
        pool.pop_back();
        std::size_t b = below(pool.size());
        int y = pool[b];
        int p = next++;
        t.left[p] = x;
        t.right[p] = y;
        t.parent[x] = p;
        t.parent[y] = p;
        pool[b] = p;
    }
    t.root = pool[0];
    return t;
}

Tree caterpillar(int n) {
    Tree t;
    const int size = 2 * n - 1;
    t.parent.assign(size, -1);
    t.left.assign(size, -1);
    t.right.assign(size, -1);
    std::vector<int> leaves(n);
    for (int i = 0; i < n; i++) leaves[i] = i;
    for (int i = n - 1; i > 0; i--) std::swap(leaves[i], leaves[below(i + 1)]);
    int top = leaves[0];
    for (int i = 1; i < n; i++) {
        int p = n + i - 1;
        t.left[p] = top;
        t.right[p] = leaves[i];
        t.parent[top] = p;
        t.parent[leaves[i]] = p;
        top = p;
    }
    t.root = top;
    return t;
}

void replaceChild(Tree& t, int p, int from, int to) {
    if (t.left[p] == from) t.left[p] = to;
    else t.right[p] = to;
}

// One rooted SPR move: prune the subtree under a random non-root node u and regraft it on a
// random edge of the rest (the edge above the root included), never back where it was.
bool sprMove(Tree& t) {
    const int size = static_cast<int>(t.parent.size());
    if (size < 5) return false;  // three leaves at least, or no move changes the tree
    for (int attempt = 0; attempt < 100; attempt++) {
        int u = static_cast<int>(below(size));
        if (u == t.root) continue;
        int p = t.parent[u];
        int s = t.left[p] == u ? t.right[p] : t.left[p];
        std::vector<char> inside(size, 0);
        std::vector<int> pending{u};
        while (!pending.empty()) {
            int v = pending.back();
            pending.pop_back();
            inside[v] = 1;
            if (t.left[v] >= 0) {
                pending.push_back(t.left[v]);
                pending.push_back(t.right[v]);
            }
        }
        std::vector<int> targets;
        for (int v = 0; v < size; v++) {
            if (!inside[v] && v != p && v != s) targets.push_back(v);
        }
        if (targets.empty()) continue;
        int v = targets[below(targets.size())];

        int g = t.parent[p];  // prune: s takes p's place
        t.parent[s] = g;
        if (g < 0) t.root = s;
        else replaceChild(t, g, p, s);

        int w = t.parent[v];  // regraft: p comes back on the edge above v
        t.parent[p] = w;
        if (w < 0) t.root = p;
        else replaceChild(t, w, v, p);
        t.parent[v] = p;
        t.parent[u] = p;
        if (below(2) == 0) {
            t.left[p] = v;
            t.right[p] = u;
        } else {
            t.left[p] = u;
            t.right[p] = v;
        }
        return true;
    }
    return false;
}

// Iterative, so that deep trees don't exhaust the stack; child order is drawn at random so that
// the text order of a tree carries no hint of its first tree.
std::string newick(const Tree& t, int n) {
    std::string out;
    std::vector<std::pair<int, int>> pending{{t.root, 0}};
    while (!pending.empty()) {
        auto [v, stage] = pending.back();
        pending.pop_back();
        if (v < 0) {
            out += stage == 1 ? "," : ")";
            continue;
        }
        if (v < n) {
            out += "t" + std::to_string(v + 1);
            continue;
        }
        int a = t.left[v], b = t.right[v];
        if (below(2) == 0) std::swap(a, b);
        out += "(";
        pending.push_back({-1, 2});
        pending.push_back({b, 0});
        pending.push_back({-1, 1});
        pending.push_back({a, 0});
    }
    return out + ";";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s LABELS TREES MOVES SEED [caterpillar]\n", argv[0]);
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const int trees = std::atoi(argv[2]);
    const int moves = std::atoi(argv[3]);
    rng.seed(std::strtoull(argv[4], nullptr, 10));
    const bool chain = argc == 6 && std::strcmp(argv[5], "caterpillar") == 0;
    if (n < 2 || trees < 1 || moves < 0) {
        std::fprintf(stderr, "need LABELS >= 2, TREES >= 1, MOVES >= 0\n");
        return 2;
    }
    const Tree first = chain ? caterpillar(n) : randomTree(n);
    std::printf("%s\n", newick(first, n).c_str());
    for (int k = 1; k < trees; k++) {
        Tree t = first;
        for (int m = 0; m < moves; m++) sprMove(t);
        std::printf("%s\n", newick(t, n).c_str());
    }
    return 0;
}
