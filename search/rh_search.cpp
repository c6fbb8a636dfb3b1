#include "search/rh_search.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "common/fatal.h"

namespace quibo {
namespace {

// The search's tables count as the integer program's: it decides candidates of the RH bound.
const char* const kOutOfMemory = "Out of memory for ILP(38).";
// One bit per placed tree in a column's pattern.
constexpr int kMostSearchedTrees = 64;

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
        tree_ = allocate<int>(k, kOutOfMemory);
        d_ = allocate<int>(kk, kOutOfMemory);
        most_ = allocate<int>(kk, kOutOfMemory);
        toPlaced_ = allocate<long long>(kk, kOutOfMemory);
        toCome_ = allocate<long long>(k, kOutOfMemory);
        h_ = allocate<int>(kk, kOutOfMemory);
        classes_ = allocate<int>(k, kOutOfMemory);
        pattern_ = allocate<std::uint64_t>(kr, kOutOfMemory);
        count_ = allocate<int>(kr, kOutOfMemory);
        after_ = allocate<int>(kr, kOutOfMemory);
        ones_ = allocate<int>(kr, kOutOfMemory);
        top_ = allocate<int>(kr, kOutOfMemory);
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
        bool* placed = allocate<bool>(k_, kOutOfMemory);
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

}  // namespace

RhSearchVerdict searchBitVectors(int k, int R, const int* distance, long long budget, unsigned char* vectors) {
    if (k < 1 || k > kMostSearchedTrees || R < 1 || budget < 1) return RhSearchVerdict::undecided;
    ColumnSearch search(k, R, distance, budget);
    return search.run(vectors);
}

}  // namespace quibo
