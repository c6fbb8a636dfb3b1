// Distance tables for the RH bound's tests, set up as the driver leaves them: `dist` by tree
// number, `order` mapping positions to tree numbers. The RH step frees both; freeDistances
// frees what a test left.
#pragma once
#include <cstdlib>
#include <random>
#include <vector>

#include "driver/run_state.h"

namespace quibo::test {

using Table = std::vector<std::vector<int>>;

inline void setDistances(const Table& byTree, const std::vector<int>& positions) {
    int k = static_cast<int>(byTree.size());
    dist = static_cast<int**>(std::malloc(sizeof(int*) * k));
    order = static_cast<int*>(std::malloc(sizeof(int) * k));
    for (int t = 0; t < k; t++) {
        dist[t] = static_cast<int*>(std::malloc(sizeof(int) * k));
        for (int u = 0; u < k; u++) dist[t][u] = byTree[t][u];
        order[t] = positions[t];
    }
    numTrees = k;
    numInputTrees = k;
}

inline void freeDistances() { releaseDistances(); }

inline Table allEqual(int k, int d) {
    Table table(k, std::vector<int>(k, d));
    for (int t = 0; t < k; t++) table[t][t] = 0;
    return table;
}

inline std::vector<int> identity(int k) {
    std::vector<int> p(k);
    for (int t = 0; t < k; t++) p[t] = t;
    return p;
}

// Every distance drawn from lo .. hi.
inline Table randomTable(std::mt19937& rng, int k, int lo, int hi) {
    Table table(k, std::vector<int>(k, 0));
    for (int p = 0; p < k; p++) {
        for (int q = p + 1; q < k; q++) {
            table[p][q] = table[q][p] = lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
        }
    }
    return table;
}

// The n-th table (from 0) of distances lo .. hi from a generator seeded with seed.
inline Table drawnTable(unsigned seed, int k, int lo, int hi, int n) {
    std::mt19937 rng(seed);
    Table d;
    for (int i = 0; i <= n; i++) d = randomTable(rng, k, lo, hi);
    return d;
}

}  // namespace quibo::test
