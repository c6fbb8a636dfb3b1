#include "driver/rh_bound.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

#include "common/fatal.h"
#include "common/processes.h"
#include "driver/phases.h"
#include "driver/run_state.h"
#include "search/rh_search.h"
#include "search/search_state.h"

namespace quibo {

long long rhSearchBudget = 500000;

namespace {

const char* const kOutOfMemoryForIlp = "Out of memory for ILP(38).";
// The solver's own limits on one load: entries, and rows or columns.
constexpr long long kMostEntries = 500000000;
constexpr long long kMostRowsOrColumns = 100000000;

int distanceAt(int p, int q) { return dist[order[p]][order[q]]; }

// Every fatal error of the solver ends the run as a failed allocation of the RH bound would: the
// program always passes the solver's argument checks, so its allocations are what can fail.
void solverFailed(void*) { fatal(kOutOfMemoryForIlp); }

// The solver's text of a fatal error is dropped; any other text it prints as it would unhooked.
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
    long long ms = static_cast<long long>(timeBound) * 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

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
    if (timeBound > 0) parm.tm_lim = timeLimitMilliseconds();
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
                std::printf("%d seconds ran out for computing the RH bound\n", timeBound);
                break;
            }
            std::printf("*** RH bound so far: %d ***\n", R + 1);
            endUnlessOutputComplete();
            R++;
        }
        rhBound = R;
    }
    if (runs) {
        if (rhBound > lb) lb = rhBound;
        std::printf("\n*** Final lower bound: %d ***\n\n", lb);
    }
    // The pair distance breaks the triangle inequality (two trees that each need one cut against
    // a third may need three between them), so the spanning tree can weigh less than the
    // reticulation number; a lower bound above it shows that it did.
    if (numTrees > 2 && lb > quickUpperBound) {
        std::printf("The quick upper bound is below the %s: the spanning tree of the distances does not bound "
                    "these trees from above.\n\n",
                    runs ? "final lower bound" : "rMAAF bound");
    }
    std::printf("Total time: %ld(s)\n", static_cast<long>(std::time(nullptr) - startTime));
    releaseDistances();
}

void releaseSolver() { glp_free_env(); }

}  // namespace quibo
