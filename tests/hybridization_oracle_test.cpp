// The program's pairwise distance against a brute-force hybridization number computed here from
// first principles: cut k edges of tree 1 (root marker included), keep the leaf partitions that
// are acyclic agreement forests of both trees, and take the least k.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "oracle_tree.h"
#include "search/agreement_bound.h"
#include "search/branching.h"
#include "search/cut_bound.h"
#include "search/search_state.h"
#include "test_support.h"

namespace {

using quibo::test::runOnTrees;

using Tree = quibo::test::OracleTree;
using quibo::test::kRootMarker;
using quibo::test::newickOf;

// The tree with the root marker hung beside the old root under a new root, its leaves numbered
// over a label index shared by both trees, and the leaf set below every node as a bit mask.
struct RootedForOracle {
    Tree t;
    std::vector<std::uint32_t> below;
};

RootedForOracle prepare(Tree t, const std::vector<std::string>& labels) {
    int rho = t.leaf(kRootMarker);
    t.root = t.join(rho, t.root);
    RootedForOracle r{t, std::vector<std::uint32_t>(t.parent.size(), 0)};
    auto fill = [&](auto&& self, int v) -> std::uint32_t {
        if (t.isLeaf(v)) {
            auto at = std::find(labels.begin(), labels.end(), t.name[v]);
            EXPECT_NE(at, labels.end()) << t.name[v];
            r.below[v] = 1u << (at - labels.begin());
        } else {
            r.below[v] = self(self, t.left[v]) | self(self, t.right[v]);
        }
        return r.below[v];
    };
    fill(fill, t.root);
    return r;
}

// Lowest common ancestor of a leaf set: the node with the least leaf set containing it.
int lcaOf(const RootedForOracle& r, std::uint32_t set) {
    int best = -1;
    for (int v = 0; v < static_cast<int>(r.below.size()); v++) {
        if ((r.below[v] & set) != set) continue;
        if (best < 0 || std::popcount(r.below[v]) < std::popcount(r.below[best])) best = v;
    }
    return best;
}

// Two rooted binary trees restricted to a leaf set agree iff they have the same clusters there.
std::set<std::uint32_t> restrictedClusters(const RootedForOracle& r, std::uint32_t set) {
    std::set<std::uint32_t> clusters;
    for (std::uint32_t c : r.below) {
        if ((c & set) != 0) clusters.insert(c & set);
    }
    return clusters;
}

// The vertices of the subtree that a leaf set induces: the nodes on its leaves' paths to the lca.
std::uint64_t inducedVertices(const RootedForOracle& r, std::uint32_t set) {
    int top = lcaOf(r, set);
    std::uint64_t vertices = 0;
    for (int v = 0; v < static_cast<int>(r.below.size()); v++) {
        bool touches = (r.below[v] & set) != 0;
        bool aboveTop = (r.below[v] & set) == set && v != top;
        if (touches && !aboveTop) vertices |= std::uint64_t{1} << v;
    }
    return vertices;
}

// Clusters of a binary tree are distinct, so a strict superset means a strict ancestor.
bool isAncestor(const RootedForOracle& r, int u, int v) {
    return r.below[u] != r.below[v] && (r.below[u] & r.below[v]) == r.below[v];
}

bool isAgreementForest(const RootedForOracle& t1, const RootedForOracle& t2,
                       const std::vector<std::uint32_t>& parts) {
    std::uint64_t used = 0;
    for (std::uint32_t p : parts) {
        if (restrictedClusters(t1, p) != restrictedClusters(t2, p)) return false;
        std::uint64_t v = inducedVertices(t2, p);
        if ((used & v) != 0) return false;
        used |= v;
    }
    return true;
}

bool isAcyclic(const RootedForOracle& t1, const RootedForOracle& t2,
               const std::vector<std::uint32_t>& parts) {
    const int n = static_cast<int>(parts.size());
    std::vector<int> r1(n), r2(n), indegree(n, 0);
    for (int i = 0; i < n; i++) {
        r1[i] = lcaOf(t1, parts[i]);
        r2[i] = lcaOf(t2, parts[i]);
    }
    std::vector<std::vector<int>> out(n);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            if (i != j && (isAncestor(t1, r1[i], r1[j]) || isAncestor(t2, r2[i], r2[j]))) {
                out[i].push_back(j);
                indegree[j]++;
            }
        }
    }
    std::vector<int> ready;
    for (int i = 0; i < n; i++) {
        if (indegree[i] == 0) ready.push_back(i);
    }
    int removed = 0;
    while (!ready.empty()) {
        int i = ready.back();
        ready.pop_back();
        removed++;
        for (int j : out[i]) {
            if (--indegree[j] == 0) ready.push_back(j);
        }
    }
    return removed == n;
}

// The leaf partition left by cutting the edges above the given nodes of tree 1.
std::vector<std::uint32_t> partitionAfterCuts(const RootedForOracle& t1, const std::vector<int>& cuts) {
    std::vector<std::uint32_t> byTop(t1.below.size(), 0);
    for (int v = 0; v < static_cast<int>(t1.below.size()); v++) {
        if (!t1.t.isLeaf(v)) continue;
        int u = v;
        while (t1.t.parent[u] >= 0 && std::find(cuts.begin(), cuts.end(), u) == cuts.end()) u = t1.t.parent[u];
        byTop[u] |= t1.below[v];
    }
    std::vector<std::uint32_t> parts;
    for (std::uint32_t p : byTop) {
        if (p != 0) parts.push_back(p);
    }
    return parts;
}

// The least number of cuts in tree 1 that gives an agreement forest of both trees, acyclic when
// asked for (the hybridization number), or not (the rooted SPR distance).
int bruteForceCuts(const std::string& text1, const std::string& text2, bool acyclic) {
    Tree a = quibo::test::parseTree(text1);
    Tree b = quibo::test::parseTree(text2);
    std::vector<std::string> labels = quibo::test::labelsWithMarker(a);
    RootedForOracle t1 = prepare(a, labels);
    RootedForOracle t2 = prepare(b, labels);
    std::vector<int> edges;
    for (int v = 0; v < static_cast<int>(t1.t.parent.size()); v++) {
        if (t1.t.parent[v] >= 0) edges.push_back(v);
    }
    for (int k = 0; k <= static_cast<int>(edges.size()); k++) {
        std::vector<int> pick(k);
        auto tryFrom = [&](auto&& self, int depth, int first) -> bool {
            if (depth == k) {
                auto parts = partitionAfterCuts(t1, pick);
                // The program's agreement forests keep the root marker (label 0) with other
                // leaves. Only the acyclic count may leave it alone: an acyclic forest never
                // needs to, as a component that no other root lies above can take it back.
                if (!acyclic && std::find(parts.begin(), parts.end(), 1u) != parts.end()) return false;
                return isAgreementForest(t1, t2, parts) && (!acyclic || isAcyclic(t1, t2, parts));
            }
            for (int e = first; e < static_cast<int>(edges.size()); e++) {
                pick[depth] = edges[e];
                if (self(self, depth + 1, e + 1)) return true;
            }
            return false;
        };
        if (tryFrom(tryFrom, 0, 0)) return k;
    }
    return -1;
}

int hybridizationNumber(const std::string& a, const std::string& b) { return bruteForceCuts(a, b, true); }

// The distance Quibo prints for a two-tree file, or -1 when the line is missing.
int programDistance(const std::string& a, const std::string& b) {
    auto r = runOnTrees(a + "\n" + b + "\n");
    int d = -1;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (std::sscanf(line.c_str(), "The distance between tree 0 and tree 1 is %d", &d) == 1) break;
    }
    // Identical trees end the run after the distance line.
    EXPECT_EQ(r.status, d == 0 ? 1 : 0) << a << " " << b << "\n" << r.out;
    return d;
}

// Reproducible across standard libraries: only the raw engine output is used.
struct Random {
    std::mt19937 engine;
    explicit Random(unsigned seed) : engine(seed) {}
    int below(int n) { return static_cast<int>(engine() % static_cast<unsigned>(n)); }
};

Tree randomTree(Random& rnd, int n) {
    Tree t;
    std::vector<int> pool;
    for (int i = 0; i < n; i++) pool.push_back(t.leaf(std::string(1, static_cast<char>('a' + i))));
    while (pool.size() > 1) {
        int i = rnd.below(static_cast<int>(pool.size()));
        int l = pool[i];
        pool.erase(pool.begin() + i);
        int j = rnd.below(static_cast<int>(pool.size()));
        int r = pool[j];
        pool.erase(pool.begin() + j);
        pool.push_back(t.join(l, r));
    }
    t.root = pool[0];
    return t;
}

bool inSubtree(const Tree& t, int v, int top) {
    for (; v >= 0; v = t.parent[v]) {
        if (v == top) return true;
    }
    return false;
}

// One rooted subtree prune-and-regraft: u's subtree leaves its place (its parent node goes with
// it) and is regrafted on the edge above a node outside it, possibly above the root.
void randomSpr(Random& rnd, Tree& t) {
    const int count = static_cast<int>(t.parent.size());
    int u;
    do u = rnd.below(count);
    while (u == t.root);
    int p = t.parent[u];
    int s = t.left[p] == u ? t.right[p] : t.left[p];
    int g = t.parent[p];
    t.parent[s] = g;
    if (g < 0) {
        t.root = s;
    } else {
        (t.left[g] == p ? t.left[g] : t.right[g]) = s;
    }
    std::vector<int> targets;
    for (int v = 0; v < count; v++) {
        if (v != p && !inSubtree(t, v, u)) targets.push_back(v);
    }
    int v = targets[rnd.below(static_cast<int>(targets.size()))];
    int above = t.parent[v];
    t.parent[p] = above;
    if (above < 0) {
        t.root = p;
    } else {
        (t.left[above] == v ? t.left[above] : t.right[above]) = p;
    }
    bool uLeft = rnd.below(2) == 0;
    t.left[p] = uLeft ? u : v;
    t.right[p] = uLeft ? v : u;
    t.parent[v] = p;
}

struct Mismatch {
    std::string a, b;
    int expected, actual;
};

void compareOnPairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<Mismatch> mismatches;
    for (const auto& [a, b] : pairs) {
        int expected = hybridizationNumber(a, b);
        int actual = programDistance(a, b);
        if (expected != actual) mismatches.push_back({a, b, expected, actual});
    }
    // The smallest mismatch first: it is the one to look at.
    std::sort(mismatches.begin(), mismatches.end(), [](const Mismatch& x, const Mismatch& y) {
        return x.a.size() + x.b.size() < y.a.size() + y.b.size();
    });
    for (const auto& m : mismatches) {
        ADD_FAILURE() << m.a << "  " << m.b << "  hybridization number " << m.expected << ", Quibo "
                      << m.actual;
    }
}

struct KnownPair {
    const char* a;
    const char* b;
    int hybridization;
    int agreementForest;   // cuts without the acyclicity demand
};

const KnownPair kKnown[] = {
    {"((a,b),c);", "((a,c),b);", 1, 1},
    {"((a,b),c);", "((a,b),c);", 0, 0},
    {"((a,b),c);", "(c,(b,a));", 0, 0},
    {"(a,(b,(c,(d,(e,f)))));", "((a,b),(((c,d),e),f));", 3, 2},
    {"((((a,b),c),d),e);", "((((e,d),c),b),a);", 3, 3},
    {"((c,a),((b,(d,f)),e));", "(((((e,b),f),d),a),c);", 3, 2},
};

TEST(HybridizationOracle, ReproducesHandWorkedValues) {
    for (const auto& k : kKnown) {
        EXPECT_EQ(hybridizationNumber(k.a, k.b), k.hybridization) << k.a << " " << k.b;
        EXPECT_EQ(hybridizationNumber(k.b, k.a), k.hybridization) << k.b << " " << k.a;
        EXPECT_EQ(bruteForceCuts(k.a, k.b, false), k.agreementForest) << k.a << " " << k.b;
    }
}

TEST(HybridizationOracle, ProgramAgreesOnHandWorkedPairs) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& k : kKnown) {
        pairs.emplace_back(k.a, k.b);
        pairs.emplace_back(k.b, k.a);
    }
    compareOnPairs(pairs);
}

TEST(HybridizationOracle, ProgramAgreesOnRandomPairs) {
    Random rnd(20240611);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 32; i++) {
        int n = 4 + i % 4;
        pairs.emplace_back(newickOf(randomTree(rnd, n)), newickOf(randomTree(rnd, n)));
    }
    compareOnPairs(pairs);
}

TEST(HybridizationOracle, ProgramAgreesOnPruneAndRegraftNeighbours) {
    Random rnd(7351);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 36; i++) {
        int n = 4 + i % 4;
        Tree t = randomTree(rnd, n);
        Tree moved = t;
        for (int moves = 1 + i % 3; moves > 0; moves--) randomSpr(rnd, moved);
        pairs.emplace_back(newickOf(t), newickOf(moved));
    }
    compareOnPairs(pairs);
}

// Pairs one to four prune-and-regraft moves apart, on six to nine leaves: far enough apart that
// the two-way branches, the bound's rounds and the quicker walk all come into play.
std::vector<std::pair<std::string, std::string>> fartherNeighbours(unsigned seed, int count) {
    Random rnd(seed);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < count; i++) {
        Tree t = randomTree(rnd, 6 + i % 4);
        Tree moved = t;
        for (int moves = 1 + i % 4; moves > 0; moves--) randomSpr(rnd, moved);
        pairs.emplace_back(newickOf(t), newickOf(moved));
    }
    return pairs;
}

TEST(HybridizationOracle, ProgramAgreesOnFartherNeighbours) { compareOnPairs(fartherNeighbours(90210, 40)); }

// Pairs of ten to twelve leaves, three to six moves apart: large enough that the searches finish
// several components, which may close cycles, while cuts remain.
TEST(HybridizationOracle, ProgramAgreesWhereFinishedComponentsCloseCycles) {
    Random rnd(4471);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 24; i++) {
        Tree t = randomTree(rnd, 10 + i % 3);
        Tree moved = t;
        for (int moves = 3 + i % 4; moves > 0; moves--) randomSpr(rnd, moved);
        pairs.emplace_back(newickOf(t), newickOf(moved));
    }
    compareOnPairs(pairs);
}

// Every pair of a file of several trees gets the distance it has on its own, on one core, where
// the pairs run one after the other in one process: nothing that one pair's search leaves
// behind decides the next pair's.
TEST(HybridizationOracle, EveryPairOfAFileHasItsOwnDistance) {
    for (unsigned seed : {4711u, 5041u, 6007u}) {
        Random rnd(seed);
        Tree t = randomTree(rnd, 9);
        std::vector<std::string> trees;
        for (int i = 0; i < 6; i++) {
            Tree moved = t;
            for (int moves = 2 + i % 3; moves > 0; moves--) randomSpr(rnd, moved);
            trees.push_back(newickOf(moved));
        }
        std::string text;
        for (const auto& tree : trees) text += tree + "\n";
        auto r = quibo::test::runQuiboOnOneCore(quibo::test::writeTempFile(text) + " 0");
        for (int f = 0; f < 6; f++) {
            for (int m = f + 1; m < 6; m++) {
                const std::string line = "The distance between tree " + std::to_string(f) + " and tree " +
                                         std::to_string(m) + " is " +
                                         std::to_string(hybridizationNumber(trees[f], trees[m])) + "\n";
                EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
            }
        }
    }
}

// The tree text with each of the first count leaf labels a, b, ... replaced by a cherry of it
// and its capital, the same in both trees of a pair.
std::string withCommonCherries(const std::string& text, int count) {
    std::string out;
    for (char ch : text) {
        if (ch >= 'a' && ch < 'a' + count) {
            out += std::string("(") + ch + "," + static_cast<char>(ch - 'a' + 'A') + ")";
        } else {
            out += ch;
        }
    }
    return out;
}

class AgreementCuts : public quibo::test::PairSearchTest {
protected:
    // The fewest cuts to an agreement forest by the search's own count, and its bound.
    int firstBudgetCuts() { return quibo::firstBudget(&pair).cuts; }
    int bound() {
        int b = 0;
        quibo::searchInPlace([&] {
            if (quibo::reduceInPlace(&pair, true) && !quibo::agrees(pair)) b = quibo::cutsStillNeeded(&pair, 1 << 20);
        });
        return b;
    }
    // The largest of the counts in every order.
    int boundInOrders() {
        int b = 0;
        quibo::searchInPlace([&] {
            if (quibo::reduceInPlace(&pair, true) && !quibo::agrees(pair))
                b = quibo::cutsStillNeededInOrders(&pair, 1 << 20, true);
        });
        return b;
    }
    bool reachesWithin(int cuts) {
        bool reached = false;
        quibo::searchInPlace([&] {
            if (quibo::reduceInPlace(&pair, true)) reached = quibo::agrees(pair) || quibo::reachesAgreementWithin(&pair, cuts);
        });
        return reached;
    }
};

// The walk's fewest cuts are the brute-force ones without the acyclicity demand (the rooted SPR
// distance): one cut fewer reaches no agreement forest. The bound stays at or below them, and
// where the walk settles the distance, it is the brute-force hybridization number.
TEST_F(AgreementCuts, AreTheBruteForceAgreementForestCuts) {
    int settled = 0;
    auto pairs = fartherNeighbours(1357, 60);
    // Leaving the root marker alone would save a cut here.
    pairs.emplace_back("(((((((((j,h),b),e),f),g),c),i),a),d);", "(((j,((i,a),h)),b),(e,(c,(d,(f,g)))));");
    for (const auto& [a, b] : pairs) {
        const int expected = bruteForceCuts(a, b, false);
        loadPair(a + "\n" + b + "\n");
        EXPECT_LE(bound(), expected) << a << " " << b;
        EXPECT_LE(bound(), boundInOrders()) << a << " " << b;
        EXPECT_LE(boundInOrders(), expected) << a << " " << b;
        const quibo::FirstBudget first = quibo::firstBudget(&pair);
        EXPECT_EQ(first.cuts, expected) << a << " " << b;
        if (expected > 0) {
            EXPECT_FALSE(reachesWithin(expected - 1)) << a << " " << b;
        }
        EXPECT_TRUE(reachesWithin(expected)) << a << " " << b;
        if (first.settled) {
            settled++;
            EXPECT_EQ(first.cuts, hybridizationNumber(a, b)) << a << " " << b;
        }
        unloadPair();
    }
    EXPECT_GT(settled, 20);
}

// A caterpillar of n leaves in a random order.
Tree caterpillar(Random& rnd, int n) {
    Tree t;
    std::vector<int> pool;
    for (int i = 0; i < n; i++) pool.push_back(t.leaf(std::string(1, static_cast<char>('a' + i))));
    int top = -1;
    while (!pool.empty()) {
        const int i = rnd.below(static_cast<int>(pool.size()));
        top = top < 0 ? pool[i] : t.join(top, pool[i]);
        pool.erase(pool.begin() + i);
    }
    t.root = top;
    return t;
}

// Pairs whose rooted SPR distance lies below their hybridization number: of the caterpillars of
// eight to eleven leaves and their trees three to five moves away, where moves that reverse the
// chain's order close cycles, those where the acyclicity demand costs a cut or more.
std::vector<std::pair<std::string, std::string>> pairsAboveTheirAgreementCuts() {
    std::vector<std::pair<std::string, std::string>> above;
    Random rnd(8086);
    for (int i = 0; i < 900 && above.size() < 16; i++) {
        Tree t = caterpillar(rnd, 8 + i % 4);
        Tree moved = t;
        for (int moves = 3 + i % 3; moves > 0; moves--) randomSpr(rnd, moved);
        const std::string a = newickOf(t);
        const std::string b = newickOf(moved);
        if (bruteForceCuts(a, b, false) < hybridizationNumber(a, b)) above.emplace_back(a, b);
    }
    return above;
}

// A walk that settles the budget after its own names one at which an acyclic agreement forest
// lies, never one below the hybridization number: at the first budget and at each budget of the
// deepening after it. Both happen on these pairs, so a walk that claimed too early would show.
TEST_F(AgreementCuts, SettleTheNextBudgetOnlyAtTheHybridizationNumber) {
    const auto pairs = pairsAboveTheirAgreementCuts();
    ASSERT_GT(pairs.size(), 15u);
    int nextSettled = 0;
    int withOneMore = 0;
    for (const auto& [a, b] : pairs) {
        const int h = hybridizationNumber(a, b);
        loadPair(a + "\n" + b + "\n");
        const int inOrders = boundInOrders();
        const quibo::FirstBudget first = quibo::firstBudget(&pair);
        EXPECT_LE(first.cuts, h) << a << " " << b;
        EXPECT_LE(inOrders, first.cuts) << a << " " << b;
        EXPECT_FALSE(first.cuts > 0 && reachesWithin(first.cuts - 1)) << a << " " << b;
        if (first.settled) {
            EXPECT_EQ(first.cuts, h) << a << " " << b;
        }
        EXPECT_FALSE(first.settled && first.nextSettled) << a << " " << b;
        if (first.nextSettled) {
            nextSettled++;
            EXPECT_EQ(first.cuts + 1, h) << a << " " << b;
        }
        for (int r = first.cuts + 1; r <= h; r++) {
            bool oneMore = false;
            const bool reached = quibo::acyclicAgreementWithin(&pair, r, oneMore);
            quibo::found = 0;
            EXPECT_TRUE(!reached || r == h) << a << " " << b << " budget " << r;
            EXPECT_FALSE(reached && oneMore) << a << " " << b << " budget " << r;
            if (oneMore) {
                withOneMore++;
                EXPECT_EQ(r + 1, h) << a << " " << b << " budget " << r;
            }
        }
        unloadPair();
    }
    EXPECT_GT(nextSettled, 3);
    EXPECT_GT(withOneMore, 0);
}

// The distance the program prints on those pairs, where the settled budgets come into play, is
// their hybridization number, as is the plain deepening of the two-tree search from budget 0.
TEST_F(AgreementCuts, PairsAboveTheirAgreementCutsGetTheirDistance) {
    const auto pairs = pairsAboveTheirAgreementCuts();
    compareOnPairs(pairs);
    for (const auto& [a, b] : pairs) {
        loadPair(a + "\n" + b + "\n");
        EXPECT_EQ(distanceOfPair(), hybridizationNumber(a, b)) << a << " " << b;
        unloadPair();
    }
}

// Pairs some of whose leaves stand for cherries common to both trees, the hand-worked ones among
// them (two with a hybridization number above their fewest cuts to an agreement forest; a
// common cherry changes neither): the two-tree search's own deepening,
// where the two-way branch meets lone leaves that are collapsed subtrees (whole clusters of the
// input trees, or ones that lost leaves to cuts), gives the hybridization number.
TEST_F(AgreementCuts, TwoWayBranchOnCollapsedLoneLeavesKeepsTheDistance) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& k : kKnown) {
        for (int cherries : {1, 2}) pairs.emplace_back(withCommonCherries(k.a, cherries), withCommonCherries(k.b, cherries));
    }
    Random rnd(2718);
    for (int i = 0; i < 16; i++) {
        Tree t = i % 2 == 0 ? caterpillar(rnd, 7 + i % 3) : randomTree(rnd, 7 + i % 3);
        Tree moved = t;
        for (int moves = 3 + i % 3; moves > 0; moves--) randomSpr(rnd, moved);
        const int cherries = 1 + i % 2;
        pairs.emplace_back(withCommonCherries(newickOf(t), cherries), withCommonCherries(newickOf(moved), cherries));
    }
    for (const auto& [a, b] : pairs) {
        loadPair(a + "\n" + b + "\n");
        EXPECT_EQ(distanceOfPair(), hybridizationNumber(a, b)) << a << " " << b;
        unloadPair();
    }
}

// Pairs whose first leaves stand for cherries common to both trees, which the reduction
// collapses before the search: the two-way branch then meets collapsed subtrees that are whole
// clusters of both input trees as the lone leaf.
TEST(HybridizationOracle, ProgramAgreesWhereCommonCherriesCollapse) {
    Random rnd(31337);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 30; i++) {
        Tree t = randomTree(rnd, 6 + i % 3);
        Tree moved = t;
        for (int moves = 2 + i % 3; moves > 0; moves--) randomSpr(rnd, moved);
        const int cherries = 2 + i % 2;
        pairs.emplace_back(withCommonCherries(newickOf(t), cherries), withCommonCherries(newickOf(moved), cherries));
    }
    compareOnPairs(pairs);
}

}  // namespace
