// The MAAF bound that Quibo prints for three or more different trees, against a brute force
// computed here: every partition of the leaves (root marker included) is tried, and the least
// number of parts, less one, over those that are acyclic agreement forests of all the trees is
// the value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "oracle_tree.h"
#include "test_support.h"

namespace {

using quibo::test::runOnTrees;

using Tree = quibo::test::OracleTree;
using quibo::test::parseTree;

// A tree as the program sees it: the root marker (leaf 0) beside the old root under a new root,
// leaves numbered over a label list shared by all trees, and the leaf set below every node.
struct Marked {
    Tree t;
    std::vector<int> leafId;           // -1 for inner nodes
    std::vector<int> nodeOfLeaf;       // by leaf id
    std::vector<std::uint32_t> below;
    std::vector<int> depth;
};

Marked mark(const Tree& input, const std::vector<std::string>& labels) {
    Marked m{input, {}, std::vector<int>(labels.size(), -1), {}, {}};
    int marker = m.t.leaf(labels[0]);
    m.t.root = m.t.join(marker, m.t.root);
    const int n = m.t.size();
    m.leafId.assign(n, -1);
    m.below.assign(n, 0);
    m.depth.assign(n, 0);
    auto walk = [&](auto&& self, int v, int d) -> std::uint32_t {
        m.depth[v] = d;
        if (m.t.isLeaf(v)) {
            auto it = std::find(labels.begin(), labels.end(), m.t.name[v]);
            EXPECT_NE(it, labels.end()) << m.t.name[v];
            m.leafId[v] = static_cast<int>(it - labels.begin());
            m.nodeOfLeaf[m.leafId[v]] = v;
            return m.below[v] = 1u << m.leafId[v];
        }
        return m.below[v] = self(self, m.t.left[v], d + 1) | self(self, m.t.right[v], d + 1);
    };
    walk(walk, m.t.root, 0);
    return m;
}

int lca(const Marked& m, int u, int v) {
    while (m.depth[u] > m.depth[v]) u = m.t.parent[u];
    while (m.depth[v] > m.depth[u]) v = m.t.parent[v];
    while (u != v) {
        u = m.t.parent[u];
        v = m.t.parent[v];
    }
    return u;
}

std::vector<int> members(std::uint32_t part) {
    std::vector<int> ids;
    for (int i = 0; i < 32; i++) {
        if (part & (1u << i)) ids.push_back(i);
    }
    return ids;
}

int rootOf(const Marked& m, std::uint32_t part) {
    std::vector<int> ids = members(part);
    int top = m.nodeOfLeaf[ids[0]];
    for (int id : ids) top = lca(m, top, m.nodeOfLeaf[id]);
    return top;
}

// The topology that a leaf set induces, written so that equal topologies give equal strings.
std::string induced(const Marked& m, int v, std::uint32_t part) {
    if ((m.below[v] & part) == 0) return "";
    if (m.t.isLeaf(v)) return std::to_string(m.leafId[v]);
    std::string l = induced(m, m.t.left[v], part);
    std::string r = induced(m, m.t.right[v], part);
    if (l.empty()) return r;
    if (r.empty()) return l;
    if (r < l) std::swap(l, r);
    return "(" + l + "," + r + ")";
}

// Nodes of the subtree that a leaf set induces: those on the paths from its leaves to their lca.
std::uint64_t inducedNodes(const Marked& m, std::uint32_t part) {
    const int top = rootOf(m, part);
    std::uint64_t nodes = std::uint64_t{1} << top;
    for (int id : members(part)) {
        for (int v = m.nodeOfLeaf[id]; v != top; v = m.t.parent[v]) nodes |= std::uint64_t{1} << v;
    }
    return nodes;
}

bool properAncestor(const Marked& m, int u, int v) {
    for (v = m.t.parent[v]; v >= 0; v = m.t.parent[v]) {
        if (v == u) return true;
    }
    return false;
}

bool agreementForest(const std::vector<Marked>& trees, const std::vector<std::uint32_t>& parts) {
    for (std::uint32_t p : parts) {
        std::string shape = induced(trees[0], trees[0].t.root, p);
        for (const Marked& m : trees) {
            if (induced(m, m.t.root, p) != shape) return false;
        }
    }
    for (const Marked& m : trees) {
        std::uint64_t taken = 0;
        for (std::uint32_t p : parts) {
            std::uint64_t nodes = inducedNodes(m, p);
            if (taken & nodes) return false;
            taken |= nodes;
        }
    }
    return true;
}

// Part i points to part j when, in some tree, i's root lies above j's.
bool acyclic(const std::vector<Marked>& trees, const std::vector<std::uint32_t>& parts) {
    const int n = static_cast<int>(parts.size());
    std::vector<std::vector<bool>> edge(n, std::vector<bool>(n, false));
    for (const Marked& m : trees) {
        std::vector<int> roots;
        for (std::uint32_t p : parts) roots.push_back(rootOf(m, p));
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) {
                if (i != j && properAncestor(m, roots[i], roots[j])) edge[i][j] = true;
            }
        }
    }
    std::vector<int> state(n, 0);   // 0 unseen, 1 on the current path, 2 done
    auto onCycle = [&](auto&& self, int i) -> bool {
        state[i] = 1;
        for (int j = 0; j < n; j++) {
            if (!edge[i][j]) continue;
            if (state[j] == 1) return true;
            if (state[j] == 0 && self(self, j)) return true;
        }
        state[i] = 2;
        return false;
    };
    for (int i = 0; i < n; i++) {
        if (state[i] == 0 && onCycle(onCycle, i)) return false;
    }
    return true;
}

// Least cuts (parts less one) of an agreement forest of all the trees, acyclic when asked for.
int bruteForceCuts(const std::vector<std::string>& texts, bool wantAcyclic = true) {
    std::vector<Tree> plain;
    for (const auto& s : texts) plain.push_back(parseTree(s));
    const std::vector<std::string> labels = quibo::test::labelsWithMarker(plain[0]);
    std::vector<Marked> trees;
    for (const Tree& t : plain) trees.push_back(mark(t, labels));
    const int leaves = static_cast<int>(labels.size());

    // Every set partition, as the block of each leaf in restricted growth order.
    int best = leaves;
    std::vector<int> block(leaves, 0);
    auto place = [&](auto&& self, int i, int blocks) -> void {
        if (blocks - 1 >= best) return;
        if (i == leaves) {
            std::vector<std::uint32_t> parts(blocks, 0);
            for (int x = 0; x < leaves; x++) parts[block[x]] |= 1u << x;
            if (agreementForest(trees, parts) && (!wantAcyclic || acyclic(trees, parts))) best = blocks - 1;
            return;
        }
        for (int b = 0; b <= blocks && b < leaves; b++) {
            block[i] = b;
            self(self, i + 1, std::max(blocks, b + 1));
        }
    };
    block[0] = 0;
    place(place, 1, 1);
    return best;
}

// Trees that differ from every earlier one, as the program keeps them.
std::vector<std::string> differentTrees(const std::vector<std::string>& texts) {
    const std::vector<std::string> labels = quibo::test::labelsWithMarker(parseTree(texts[0]));
    std::vector<std::string> kept, shapes;
    for (const auto& s : texts) {
        Marked m = mark(parseTree(s), labels);
        std::string shape = induced(m, m.t.root, ~0u);
        if (std::find(shapes.begin(), shapes.end(), shape) == shapes.end()) {
            shapes.push_back(shape);
            kept.push_back(s);
        }
    }
    return kept;
}

// What a run prints about the bounds; -1 for a line that is missing.
struct Report {
    int status = -1;
    std::string out;
    int different = -1, maaf = -1, extra = -1, rmaaf = -1, twoTreeMaaf = -1;
    std::map<std::pair<int, int>, int> distance;
};

Report run(const std::vector<std::string>& texts) {
    std::string file;
    for (const auto& s : texts) file += s + "\n";
    auto r = runOnTrees(file, "0");
    Report rep;
    rep.status = r.status;
    rep.out = r.out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        int f, m, d, all;
        if (std::sscanf(line.c_str(), "The distance between tree %d and tree %d is %d", &f, &m, &d) == 3) {
            rep.distance[{f, m}] = d;
        }
        std::sscanf(line.c_str(), "#trees: %d.  #different trees: %d.", &all, &rep.different);
        std::sscanf(line.c_str(), "MAAF bound: %d", &rep.maaf);
        std::sscanf(line.c_str(), "Extra bound: %d", &rep.extra);
        std::sscanf(line.c_str(), "*** rMAAF bound: %d ***", &rep.rmaaf);
        std::sscanf(line.c_str(), "*** MAAF bound: %d ***", &rep.twoTreeMaaf);
    }
    return rep;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string s;
    for (const auto& t : texts) s += t + " ";
    return s;
}

struct Reached {
    int search = 0;        // sets of three or more different trees
    int twoDifferent = 0;  // sets where copies left two different trees
};

// Runs the program on every set and reports, smallest first, each set whose bounds are wrong.
Reached compareOnSets(const std::vector<std::vector<std::string>>& sets) {
    struct Fault {
        std::string trees, what;
    };
    std::vector<Fault> faults;
    Reached reached;
    for (const auto& texts : sets) {
        const std::vector<std::string> kept = differentTrees(texts);
        if (kept.size() < 2) continue;   // all identical: the run stops before any bound
        Report rep = run(texts);
        std::ostringstream what;
        if (rep.status != 0) what << "status " << rep.status << ". ";
        if (rep.different != static_cast<int>(kept.size())) {
            what << "different trees " << rep.different << ", expected " << kept.size() << ". ";
        }
        int largest = 0;
        for (std::size_t f = 0; f < texts.size(); f++) {
            for (std::size_t m = f + 1; m < texts.size(); m++) {
                auto it = rep.distance.find({static_cast<int>(f), static_cast<int>(m)});
                if (it == rep.distance.end()) {
                    what << "no distance line for " << f << "," << m << ". ";
                    continue;
                }
                largest = std::max(largest, it->second);
                int expected = bruteForceCuts({texts[f], texts[m]});
                if (it->second != expected) {
                    what << "distance " << f << "," << m << " is " << it->second << ", expected " << expected << ". ";
                }
            }
        }
        const int expected = bruteForceCuts(kept);
        if (kept.size() == 2) {
            reached.twoDifferent++;
            if (rep.twoTreeMaaf != expected) what << "*** MAAF bound *** " << rep.twoTreeMaaf << ", expected " << expected << ". ";
            if (rep.maaf != -1 || rep.rmaaf != -1) what << "multi-tree lines with two different trees. ";
        } else {
            reached.search++;
            if (rep.maaf != expected) what << "MAAF bound " << rep.maaf << ", expected " << expected << ". ";
            if (rep.maaf < largest) what << "MAAF bound below the largest distance " << largest << ". ";
            if (rep.extra != 0 && rep.extra != 1) what << "Extra bound " << rep.extra << ", not 0 or 1. ";
            if (static_cast<long long>(rep.rmaaf) != static_cast<long long>(rep.maaf) + rep.extra) {
                what << "rMAAF bound " << rep.rmaaf << " is not MAAF + Extra. ";
            }
            if (rep.twoTreeMaaf != -1) what << "two-tree MAAF line with " << kept.size() << " different trees. ";
        }
        if (!what.str().empty()) faults.push_back({joined(texts), what.str() + "\n" + rep.out});
    }
    std::stable_sort(faults.begin(), faults.end(),
                     [](const Fault& x, const Fault& y) { return x.trees.size() < y.trees.size(); });
    for (const auto& f : faults) ADD_FAILURE() << f.trees << "\n" << f.what;
    return reached;
}

// Only the engine's raw output is used, so the inputs are the same with every standard library.
struct Random {
    std::mt19937 engine;
    explicit Random(unsigned seed) : engine(seed) {}
    int below(int n) { return static_cast<int>(engine() % static_cast<unsigned>(n)); }
};

// Leaves added one at a time, each on a random edge or above the root: every rooted binary
// topology is equally likely.
Tree randomTree(Random& rnd, int labels) {
    std::vector<std::string> names;
    for (int i = 0; i < labels; i++) names.emplace_back(1, static_cast<char>('a' + i));
    for (int i = labels - 1; i > 0; i--) std::swap(names[i], names[rnd.below(i + 1)]);
    Tree t;
    t.root = t.leaf(names[0]);
    for (int i = 1; i < labels; i++) {
        int below = rnd.below(t.size());
        int above = t.parent[below];
        int x = t.leaf(names[i]);
        int v = rnd.below(2) == 0 ? t.join(x, below) : t.join(below, x);
        t.parent[v] = above;
        if (above < 0) {
            t.root = v;
        } else if (t.left[above] == below) {
            t.left[above] = v;
        } else {
            t.right[above] = v;
        }
    }
    return t;
}

bool within(const Tree& t, int v, int top) {
    for (; v >= 0; v = t.parent[v]) {
        if (v == top) return true;
    }
    return false;
}

void replaceChild(Tree& t, int p, int from, int to) {
    if (p < 0) {
        t.root = to;
    } else if (t.left[p] == from) {
        t.left[p] = to;
    } else {
        t.right[p] = to;
    }
    t.parent[to] = p;
}

// One rooted prune-and-regraft: a subtree leaves with its parent node, whose other child takes
// the parent's place, and is grafted back on the edge above a node outside it, or above the root.
void pruneAndRegraft(Random& rnd, Tree& t) {
    int u;
    do u = rnd.below(t.size());
    while (u == t.root);
    const int p = t.parent[u];
    const int sibling = t.left[p] == u ? t.right[p] : t.left[p];
    replaceChild(t, t.parent[p], p, sibling);
    std::vector<int> targets;
    for (int v = 0; v < t.size(); v++) {
        if (v != p && !within(t, v, u)) targets.push_back(v);
    }
    const int v = targets[rnd.below(static_cast<int>(targets.size()))];
    replaceChild(t, t.parent[v], v, p);
    t.left[p] = u;
    t.right[p] = v;
    t.parent[v] = p;
    if (rnd.below(2) == 0) std::swap(t.left[p], t.right[p]);
}

struct Known {
    std::vector<std::string> trees;
    int maaf;
    int agreement;   // cuts without the acyclicity demand
};

// Worked by hand. The marker with any two labels has one shape, so three labels in three
// shapes need only the cut of one leaf. On four labels one cut leaves a part of three or more
// labels, or two labels beside a two-label part; among the three balanced trees every triple
// has two shapes, and every pair is split between the two cherries of some tree.
const Known kKnown[] = {
    {{"((a,b),c);", "((a,b),c);", "(c,(b,a));"}, 0, 0},
    {{"((a,b),c);", "((a,c),b);", "((b,c),a);"}, 1, 1},
    {{"((a,b),(c,d));", "((a,c),(b,d));", "((a,d),(b,c));"}, 2, 2},
    // Above every pairwise distance: no triple has one shape in all three, and every pair
    // beside the other two crosses their subtree in one of the trees.
    {{"(a,(b,(c,d)));", "((a,b),(c,d));", "((a,(b,c)),d);"}, 2, 2},
    // Two trees, where the acyclicity demand costs a cut; the values of the two-tree oracle.
    {{"(a,(b,(c,(d,(e,f)))));", "((a,b),(((c,d),e),f));"}, 3, 2},
    {{"((((a,b),c),d),e);", "((((e,d),c),b),a);"}, 3, 3},
};

// A random tree and count - 1 trees each 1 to mostMoves prune-and-regraft moves away from it.
std::vector<std::string> neighboursOf(Random& rnd, int labels, int count, int mostMoves) {
    const Tree start = randomTree(rnd, labels);
    std::vector<std::string> texts{quibo::test::newickOf(start)};
    while (static_cast<int>(texts.size()) < count) {
        Tree moved = start;
        for (int m = 1 + rnd.below(mostMoves); m > 0; m--) pruneAndRegraft(rnd, moved);
        texts.push_back(quibo::test::newickOf(moved));
    }
    return texts;
}

TEST(MaafOracle, ReproducesHandWorkedValues) {
    for (const auto& k : kKnown) {
        EXPECT_EQ(bruteForceCuts(k.trees), k.maaf) << joined(k.trees);
        EXPECT_EQ(bruteForceCuts(k.trees, false), k.agreement) << joined(k.trees);
        std::vector<std::string> reversed(k.trees.rbegin(), k.trees.rend());
        EXPECT_EQ(bruteForceCuts(reversed), k.maaf) << joined(reversed);
    }
}

TEST(MaafOracle, ProgramAgreesOnHandWorkedSets) {
    std::vector<std::vector<std::string>> sets;
    for (const auto& k : kKnown) {
        if (differentTrees(k.trees).size() >= 3) sets.push_back(k.trees);
    }
    EXPECT_EQ(compareOnSets(sets).search, static_cast<int>(sets.size()));
}

TEST(MaafOracle, ProgramAgreesOnRandomTrees) {
    Random rnd(90125);
    std::vector<std::vector<std::string>> sets;
    for (int i = 0; i < 32; i++) {
        const int labels = 4 + i % 4;
        const int count = 3 + (i / 4) % 2;
        std::vector<std::string> texts;
        for (int k = 0; k < count; k++) texts.push_back(quibo::test::newickOf(randomTree(rnd, labels)));
        sets.push_back(texts);
    }
    EXPECT_GE(compareOnSets(sets).search, 28);
}

// Sets of neighbours of one tree, set i with fewestLabels + i % labelKinds labels and
// fewestTrees + (i / treesEvery) % 2 trees, each 1 to mostMoves prune-and-regraft moves away.
struct NeighbourCase {
    const char* name;
    unsigned seed;
    int sets;
    int fewestLabels;
    int labelKinds;
    int fewestTrees;
    int treesEvery;
    int mostMoves;
    int leastSearched;   // sets that must reach the search over all trees
};

class NeighbourSets : public ::testing::TestWithParam<NeighbourCase> {};

TEST_P(NeighbourSets, ProgramAgreesWithTheOracle) {
    const NeighbourCase& c = GetParam();
    Random rnd(c.seed);
    std::vector<std::vector<std::string>> sets;
    for (int i = 0; i < c.sets; i++) {
        const int labels = c.fewestLabels + i % c.labelKinds;
        const int count = c.fewestTrees + (i / c.treesEvery) % 2;
        sets.push_back(neighboursOf(rnd, labels, count, c.mostMoves));
    }
    EXPECT_GE(compareOnSets(sets).search, c.leastSearched);
}

INSTANTIATE_TEST_SUITE_P(
    MaafOracle, NeighbourSets,
    ::testing::Values(
        NeighbourCase{"PruneAndRegraftNeighbours", 4711, 32, 4, 4, 3, 4, 3, 20},
        // Five and six neighbours of one tree: the search brings in many trees with few cuts
        // left, where the pairs of the trees ahead bound it, alone, together and asked exactly.
        NeighbourCase{"ManyNeighbours", 1618, 16, 5, 3, 5, 3, 2, 12},
        // Eight and nine labels, three and four trees a few moves apart: the search meets
        // forests again by other orders of cuts, and finished components close cycles with a cut
        // or two to spare, where the forests below which no acyclic one lies end branches.
        NeighbourCase{"LargerNeighbours", 3141, 10, 8, 2, 3, 2, 4, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// Copies among the trees: the program drops them, and with two different trees left it prints
// the pair's distance as the MAAF bound instead of searching.
TEST(MaafOracle, ProgramDropsRepeatedTrees) {
    Random rnd(2718);
    std::vector<std::vector<std::string>> sets;
    for (int i = 0; i < 12; i++) {
        const int labels = 4 + i % 4;
        const Tree a = randomTree(rnd, labels);
        Tree b = a;
        Tree c = a;
        pruneAndRegraft(rnd, b);
        for (int m = 0; m < 2; m++) pruneAndRegraft(rnd, c);
        if (i % 2 == 0) {
            sets.push_back({quibo::test::newickOf(a), quibo::test::newickOf(b), quibo::test::newickOf(a)});
        } else {
            sets.push_back({quibo::test::newickOf(b), quibo::test::newickOf(a), quibo::test::newickOf(b), quibo::test::newickOf(c), quibo::test::newickOf(a)});
        }
    }
    Reached reached = compareOnSets(sets);
    EXPECT_GE(reached.twoDifferent, 6);
    EXPECT_GE(reached.search, 3);
}

}  // namespace
