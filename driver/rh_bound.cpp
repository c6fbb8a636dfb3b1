#include <glpk.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

#include "common/fatal.h"
#include "driver/entry.h"
#include "driver/phases.h"
#include "driver/run_state.h"
#include "search/search_state.h"

namespace quibo {

long long rhSearchBudget = 500000;

namespace {

const char* const kOutOfMemoryForIlp = "Out of memory for ILP(38).";
// The solver's own limits on one load: entries, and rows or columns.
constexpr long long kMostEntries = 500000000;
constexpr long long kMostRowsOrColumns = 100000000;
// One bit per placed tree in a column's pattern.
constexpr int kMostSearchedTrees = 64;

int distanceAt(int p, int q) { return dist[order[p]][order[q]]; }

// The exact search over bit-column classes. Vectors are placed one tree at a time; after each
// tree the R columns fall into classes by their bits on the trees placed so far, and a class is
// known by its count alone, so no two placements that differ by a permutation of the columns are
// both tried. Placing the next tree chooses, for every class, how many of its columns get a 1.
// The first tree placed is all zeros: adding one vector to all of them keeps every difference,
// so this loses no solution.
//
// The state after a tree determines the state after every earlier tree, so the search space is a
// tree and no state is met twice: a table of states that failed would never be consulted.
class ColumnSearch {
public:
    ColumnSearch(int k, int R, const int* distance, long long budget) : k_(k), R_(R), budget_(budget) {
        const std::size_t kk = static_cast<std::size_t>(k) * k;
        const std::size_t kr = static_cast<std::size_t>(k) * R;
        tree_ = allocate<int>(k, kOutOfMemoryForIlp);
        d_ = allocate<int>(kk, kOutOfMemoryForIlp);
        most_ = allocate<int>(kk, kOutOfMemoryForIlp);
        toPlaced_ = allocate<long long>(kk, kOutOfMemoryForIlp);
        toCome_ = allocate<long long>(k, kOutOfMemoryForIlp);
        h_ = allocate<int>(kk, kOutOfMemoryForIlp);
        classes_ = allocate<int>(k, kOutOfMemoryForIlp);
        pattern_ = allocate<std::uint64_t>(kr, kOutOfMemoryForIlp);
        count_ = allocate<int>(kr, kOutOfMemoryForIlp);
        after_ = allocate<int>(kr, kOutOfMemoryForIlp);
        ones_ = allocate<int>(kr, kOutOfMemoryForIlp);
        top_ = allocate<int>(kr, kOutOfMemoryForIlp);
        chooseOrder(distance);
        for (int i = 0; i < k; i++) {
            for (int j = 0; j < k; j++) d_[i * k + j] = i == j ? 0 : distance[tree_[i] * k + tree_[j]];
        }
        // A later tree l bounds the difference of j and t from above: where j and t differ, l
        // differs from exactly one of them; where they agree, from both or neither.
        for (int t = 1; t < k; t++) {
            for (int j = 0; j < t; j++) {
                int most = R;
                for (int l = t + 1; l < k; l++) {
                    int bound = 2 * R - d_[j * k + l] - d_[t * k + l];
                    if (bound < most) most = bound;
                }
                most_[j * k + t] = most;
            }
        }
        for (int t = 0; t < k; t++) {
            for (int l = t + 1; l < k; l++) {
                toPlaced_[t * k + l] = (t > 0 ? toPlaced_[(t - 1) * k + l] : 0) + d_[t * k + l];
            }
        }
        for (int t = k - 1; t >= 0; t--) {
            toCome_[t] = t + 1 < k ? toCome_[t + 1] + toPlaced_[t * k + t + 1] : 0;
        }
    }
    ~ColumnSearch() {
        for (void* p : {static_cast<void*>(tree_), static_cast<void*>(d_), static_cast<void*>(most_),
                        static_cast<void*>(toPlaced_), static_cast<void*>(toCome_), static_cast<void*>(h_),
                        static_cast<void*>(classes_), static_cast<void*>(pattern_), static_cast<void*>(count_),
                        static_cast<void*>(after_), static_cast<void*>(ones_), static_cast<void*>(top_)}) {
            std::free(p);
        }
    }
    ColumnSearch(const ColumnSearch&) = delete;
    ColumnSearch& operator=(const ColumnSearch&) = delete;

    RhSearchVerdict run(unsigned char* vectors) {
        classes_[0] = 1;
        pattern_[0] = 0;
        count_[0] = R_;
        after_[0] = 0;
        if (!roomForTheRest(0) || !placeTree(1)) {
            return outOfBudget_ ? RhSearchVerdict::undecided : RhSearchVerdict::infeasible;
        }
        if (vectors != nullptr) writeVectors(vectors);
        return RhSearchVerdict::feasible;
    }

private:
    // Each next tree is the one farthest, in sum, from those already placed (the first is one
    // end of a largest distance), so that a candidate without a solution runs out of room early.
    void chooseOrder(const int* distance) {
        bool* placed = allocate<bool>(k_, kOutOfMemoryForIlp);
        for (int i = 0; i < k_; i++) {
            int best = -1;
            long long bestSum = -1;
            for (int t = 0; t < k_; t++) {
                if (placed[t]) continue;
                long long sum = 0;
                for (int u = 0; u < k_; u++) {
                    if (u == t) continue;
                    if (i == 0 && distance[t * k_ + u] > sum) sum = distance[t * k_ + u];
                    if (i > 0 && placed[u]) sum += distance[t * k_ + u];
                }
                if (sum > bestSum) {
                    bestSum = sum;
                    best = t;
                }
            }
            tree_[i] = best;
            placed[best] = true;
        }
        std::free(placed);
    }

    // The columns of the classes after the last tree, class after class.
    void writeVectors(unsigned char* vectors) const {
        const std::size_t at = static_cast<std::size_t>(k_ - 1) * R_;
        int h = 0;
        for (int c = 0; c < classes_[k_ - 1]; c++) {
            for (int n = 0; n < count_[at + c]; n++, h++) {
                for (int i = 0; i < k_; i++) vectors[tree_[i] * R_ + h] = (pattern_[at + c] >> i) & 1;
            }
        }
    }

    // The choices for class c of the classes after tree t-1 when tree t is placed: every count
    // of ones that leaves each difference to a placed tree reachable within its bounds, given
    // the choices for the classes before c. False when there is none.
    bool openClass(int t, int c) {
        const std::size_t at = static_cast<std::size_t>(t - 1) * R_ + c;
        const int n = count_[at];
        const int rest = after_[at];
        const std::uint64_t bits = pattern_[at];
        const int* h = h_ + static_cast<std::size_t>(t) * k_;
        int low = 0, high = n;
        for (int j = 0; j < t; j++) {
            const int least = d_[j * k_ + t] - h[j];
            const int most = most_[j * k_ + t] - h[j];
            if ((bits >> j) & 1) {
                if (n - most > low) low = n - most;
                if (n - least + rest < high) high = n - least + rest;
            } else {
                if (least - rest > low) low = least - rest;
                if (most < high) high = most;
            }
        }
        if (low > high) return false;
        ones_[static_cast<std::size_t>(t) * R_ + c] = low;
        top_[static_cast<std::size_t>(t) * R_ + c] = high;
        return true;
    }

    void addClass(int t, int c, int sign) {
        const std::size_t at = static_cast<std::size_t>(t - 1) * R_ + c;
        const int n = count_[at];
        const int a = ones_[static_cast<std::size_t>(t) * R_ + c];
        const std::uint64_t bits = pattern_[at];
        int* h = h_ + static_cast<std::size_t>(t) * k_;
        for (int j = 0; j < t; j++) h[j] += sign * (((bits >> j) & 1) ? n - a : a);
    }

    // The classes after tree t from those before it and the counts of ones chosen.
    void split(int t) {
        const std::size_t from = static_cast<std::size_t>(t - 1) * R_;
        const std::size_t to = static_cast<std::size_t>(t) * R_;
        int m = 0;
        for (int c = 0; c < classes_[t - 1]; c++) {
            const int a = ones_[to + c];
            const int n = count_[from + c];
            if (n - a > 0) {
                pattern_[to + m] = pattern_[from + c];
                count_[to + m++] = n - a;
            }
            if (a > 0) {
                pattern_[to + m] = pattern_[from + c] | (std::uint64_t{1} << t);
                count_[to + m++] = a;
            }
        }
        classes_[t] = m;
        int rest = 0;
        for (int c = m - 1; c >= 0; c--) {
            after_[to + c] = rest;
            rest += count_[to + c];
        }
    }

    // Trees 0 .. t are placed. Column by column: a column with o ones and z zeros among them
    // adds at most max(o, z) to the differences of one more tree to them, and, once the f trees
    // still to come have their bits in it, at most the largest (o + x)(z + f - x) to the
    // differences of all pairs, of which oz are already counted.
    bool roomForTheRest(int t) {
        const std::size_t at = static_cast<std::size_t>(t) * R_;
        const int placed = t + 1;
        const int f = k_ - placed;
        long long pairsRoom = 0;
        long long oneRoom = 0;
        for (int c = 0; c < classes_[t]; c++) {
            const int o = __builtin_popcountll(pattern_[at + c]);
            const int z = placed - o;
            const long long n = count_[at + c];
            int x = k_ / 2 - o;
            if (x < 0) x = 0;
            if (x > f) x = f;
            pairsRoom += n * (static_cast<long long>(o + x) * (z + f - x) - static_cast<long long>(o) * z);
            oneRoom += n * (o > z ? o : z);
        }
        for (int l = placed; l < k_; l++) {
            if (toPlaced_[t * k_ + l] > oneRoom) return false;
        }
        return toCome_[t] <= pairsRoom;
    }

    // Trees 0 .. t-1 are placed; true once every tree is. Tries, class by class, every count of
    // ones that tree t can put into the classes after tree t-1.
    bool placeTree(int t) {
        if (t == k_) return true;
        int* h = h_ + static_cast<std::size_t>(t) * k_;
        for (int j = 0; j < t; j++) h[j] = 0;
        const int n = classes_[t - 1];
        int* ones = ones_ + static_cast<std::size_t>(t) * R_;
        const int* top = top_ + static_cast<std::size_t>(t) * R_;
        int c = 0;
        if (!openClass(t, 0)) return false;
        for (;;) {
            if (++work_ > budget_) {
                outOfBudget_ = true;
                return false;
            }
            addClass(t, c, 1);
            if (c + 1 < n) {
                if (openClass(t, c + 1)) {
                    c++;
                    continue;
                }
            } else {
                split(t);
                if (roomForTheRest(t) && placeTree(t + 1)) return true;
                if (outOfBudget_) return false;
            }
            for (;;) {
                addClass(t, c, -1);
                if (ones[c] < top[c]) {
                    ones[c]++;
                    break;
                }
                if (c == 0) return false;
                c--;
            }
        }
    }

    const int k_, R_;
    const long long budget_;
    long long work_ = 0;
    bool outOfBudget_ = false;
    int* tree_;        // tree_[i]: the position placed i-th
    int* d_;           // distances in the order of placing
    int* most_;        // most_[j*k+t], j < t: the largest difference of j and t that leaves room for later trees
    long long* toPlaced_;   // toPlaced_[t*k+l], t < l: the distances of tree l to trees 0 .. t
    long long* toCome_;     // toCome_[t]: the distances of the pairs with a tree after t
    int* h_;           // h_[t*k+j]: difference of tree t to tree j from the classes chosen so far
    int* classes_;     // classes after each tree
    std::uint64_t* pattern_;   // pattern_[t*R+c]: bit j set when the class has a 1 for tree j
    int* count_;       // count_[t*R+c]: columns of the class
    int* after_;       // after_[t*R+c]: columns of the classes after c
    int* ones_;        // ones_[t*R+c]: ones that tree t puts into class c of the previous tree
    int* top_;         // top_[t*R+c]: the largest choice for ones_[t*R+c]
};

// Every fatal error of the solver ends the run as a failed allocation of the RH bound would: the
// program always passes the solver's argument checks, so its allocations are what can fail.
void solverFailed(void*) { fatal(kOutOfMemoryForIlp); }

// The solver's text of a fatal error is dropped; any other text passes as before.
int solverText(void*, const char*) { return glp_at_error() ? 1 : 0; }

// The integer program of one candidate: columns x(p,q,h) for every pair and bit, then y(p,h)
// for every position but 0, whose bits count as 0; rows both-zero, both-one, then distance.
struct Program {
    int k, R;
    long long pairs, M, numCols, numRows, numEntries;

    Program(int k_, int R_) : k(k_), R(R_) {
        pairs = static_cast<long long>(k) * (k - 1) / 2;
        M = pairs * R;
        numCols = M + static_cast<long long>(k - 1) * R;
        numRows = 2 * M + pairs;
        // the pairs with position 0 have no bits of it in their both-zero and both-one rows
        long long bothRowEntries = (3 * pairs - (k - 1)) * R;
        numEntries = 2 * bothRowEntries + M;
    }
    long long pairIndex(int p, int q) const {
        return static_cast<long long>(p) * k - static_cast<long long>(p) * (p + 1) / 2 + q - p - 1;
    }
    long long x(int p, int q, int h) const { return pairIndex(p, q) * R + h; }
    long long y(int p, int h) const { return M + static_cast<long long>(p - 1) * R + h; }
};

int timeLimitMilliseconds() {
    long long ms = static_cast<long long>(parseTimeBound(timeBoundText)) * 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

RhSearchVerdict searchBitVectors(int k, int R, const int* distance, long long budget, unsigned char* vectors) {
    if (k < 1 || k > kMostSearchedTrees || R < 1 || budget < 1) return RhSearchVerdict::undecided;
    ColumnSearch search(k, R, distance, budget);
    return search.run(vectors);
}

glp_prob* buildRhProgram(int k, int R) {
    Program g(k, R);
    if (g.numEntries > kMostEntries || g.numRows > kMostRowsOrColumns || g.numCols > kMostRowsOrColumns) {
        fatal(kOutOfMemoryForIlp);
    }
    int* ia = tryAllocate<int>(g.numEntries + 1);
    int* ja = ia == nullptr ? nullptr : tryAllocate<int>(g.numEntries + 1);
    double* ar = ja == nullptr ? nullptr : tryAllocate<double>(g.numEntries + 1);
    if (ar == nullptr) fatal(kOutOfMemoryForIlp);
    glp_error_hook(solverFailed, nullptr);
    glp_term_hook(solverText, nullptr);

    glp_prob* lp = glp_create_prob();
    glp_set_prob_name(lp, "ILP bound");
    glp_set_obj_dir(lp, GLP_MIN);
    glp_add_rows(lp, static_cast<int>(g.numRows));
    for (long long r = 1; r <= g.M; r++) glp_set_row_bnds(lp, static_cast<int>(r), GLP_LO, 1.0, 3.0);
    for (long long r = g.M + 1; r <= 2 * g.M; r++) glp_set_row_bnds(lp, static_cast<int>(r), GLP_LO, -1.0, 1.0);
    for (int p = 0; p < k; p++) {
        for (int q = p + 1; q < k; q++) {
            int row = static_cast<int>(2 * g.M + g.pairIndex(p, q) + 1);
            glp_set_row_bnds(lp, row, GLP_UP, 0.0, static_cast<double>(R - distanceAt(p, q)));
        }
    }
    glp_add_cols(lp, static_cast<int>(g.numCols));
    for (long long c = 1; c <= g.numCols; c++) {
        glp_set_col_kind(lp, static_cast<int>(c), GLP_IV);
        glp_set_col_bnds(lp, static_cast<int>(c), GLP_DB, 0.0, 1.0);
        glp_set_obj_coef(lp, static_cast<int>(c), 0.0);
    }
    // Rows in order and each row's columns ascending, as a full row-major matrix would list them
    // once its zeros are dropped, so that the solver builds the very same row and column lists.
    long long e = 0;
    auto put = [&](long long row, long long col, double value) {
        e++;
        ia[e] = static_cast<int>(row);
        ja[e] = static_cast<int>(col);
        ar[e] = value;
    };
    for (int sign : {1, -1}) {
        for (int p = 0; p < k; p++) {
            for (int q = p + 1; q < k; q++) {
                for (int h = 1; h <= R; h++) {
                    long long row = (sign == 1 ? 0 : g.M) + g.x(p, q, h);
                    put(row, g.x(p, q, h), 1.0);
                    if (p >= 1) put(row, g.y(p, h), sign);
                    put(row, g.y(q, h), sign);
                }
            }
        }
    }
    for (int p = 0; p < k; p++) {
        for (int q = p + 1; q < k; q++) {
            long long row = 2 * g.M + g.pairIndex(p, q) + 1;
            for (int h = 1; h <= R; h++) put(row, g.x(p, q, h), 1.0);
        }
    }
    glp_load_matrix(lp, static_cast<int>(g.numEntries), ia, ja, ar);
    std::free(ia);
    std::free(ja);
    std::free(ar);
    return lp;
}

bool rhProgramFeasible(int k, int R, bool* timedOut) {
    *timedOut = false;
    glp_prob* lp = buildRhProgram(k, R);
    glp_iocp parm;
    glp_init_iocp(&parm);
    if (timeBoundText != nullptr) parm.tm_lim = timeLimitMilliseconds();
    parm.presolve = GLP_ON;
    parm.msg_lev = GLP_MSG_OFF;
    int result = glp_intopt(lp, &parm);
    bool feasible = false;
    if (result == GLP_ETMLIM) {
        *timedOut = true;
    } else if (result == 0 && glp_mip_status(lp) != GLP_NOFEAS) {
        feasible = true;
    }
    glp_delete_prob(lp);
    return feasible;
}

bool rhCandidateFeasible(int k, int R, bool* timedOut) {
    *timedOut = false;
    int* distance = allocate<int>(static_cast<std::size_t>(k) * k, kOutOfMemoryForIlp);
    for (int p = 0; p < k; p++) {
        for (int q = 0; q < k; q++) distance[p * k + q] = p == q ? 0 : distanceAt(p, q);
    }
    RhSearchVerdict verdict = searchBitVectors(k, R, distance, rhSearchBudget);
    std::free(distance);
    if (verdict == RhSearchVerdict::undecided) return rhProgramFeasible(k, R, timedOut);
    return verdict == RhSearchVerdict::feasible;
}

void rhBoundAndClose() {
    const bool runs = numTrees > 2 && noRH == 0;
    if (runs && numTrees == 3) {
        int s = distanceAt(0, 1) + distanceAt(0, 2) + distanceAt(1, 2);
        rhBound = s % 2 == 0 ? s / 2 : s / 2 + 1;
        if (distanceAt(0, 1) > rhBound) rhBound = distanceAt(0, 1);
        std::printf("*** RH bound: %d ***\n", rhBound);
        if (lb < rhBound) lb = rhBound;
    } else if (runs) {
        int R = gBound + globalLB - 1;
        for (;;) {
            bool timedOut = false;
            if (rhCandidateFeasible(numTrees, R, &timedOut)) break;
            if (timedOut) {
                std::printf("%d seconds ran out for computing the RH bound\n", parseTimeBound(timeBoundText));
                break;
            }
            std::printf("*** RH bound so far: %d ***\n", R + 1);
            R++;
        }
        rhBound = R;
    }
    if (runs) {
        if (rhBound > lb) lb = rhBound;
        std::printf("\n*** Final lower bound: %d ***\n\n", lb);
    }
    std::printf("Total time: %ld(s)\n", static_cast<long>(std::time(nullptr) - startTime));
    for (int t = 0; t < numInputTrees; t++) std::free(dist[t]);
    std::free(dist);
    std::free(order);
    dist = nullptr;
    order = nullptr;
}

}  // namespace quibo
