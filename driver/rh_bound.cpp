#include <glpk.h>

#include <climits>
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
namespace {

const char* const kOutOfMemoryForIlp = "Out of memory for ILP(38).";
constexpr long long kMostEntries = 500000000;

int distanceAt(int p, int q) { return dist[order[p]][order[q]]; }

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
        numEntries = numRows * numCols;
    }
    long long pairIndex(int p, int q) const {
        return static_cast<long long>(p) * k - static_cast<long long>(p) * (p + 1) / 2 + q - p - 1;
    }
    long long x(int p, int q, int h) const { return pairIndex(p, q) * R + h; }
    long long y(int p, int h) const { return M + static_cast<long long>(p - 1) * R + h; }
    long long entry(long long row, long long col) const { return (row - 1) * numCols + col; }
};

int timeLimitMilliseconds() {
    long long ms = static_cast<long long>(parseTimeBound(timeBoundText)) * 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

glp_prob* buildRhProgram(int k, int R) {
    Program g(k, R);
    if (g.numEntries > kMostEntries) fatal(kOutOfMemoryForIlp);
    int* ia = tryAllocate<int>(g.numEntries + 1);
    int* ja = ia == nullptr ? nullptr : tryAllocate<int>(g.numEntries + 1);
    double* ar = ja == nullptr ? nullptr : tryAllocate<double>(g.numEntries + 1);
    if (ar == nullptr) fatal(kOutOfMemoryForIlp);
    for (long long i = 0; i <= g.numEntries; i++) ar[i] = 0.0;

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
    for (long long i = 1; i <= g.numEntries; i++) {
        ia[i] = static_cast<int>((i - 1) / g.numCols + 1);
        ja[i] = static_cast<int>((i - 1) % g.numCols + 1);
    }
    for (int sign : {1, -1}) {
        long long rowBase = sign == 1 ? 0 : g.M;
        for (int p = 0; p < k; p++) {
            for (int q = p + 1; q < k; q++) {
                for (int h = 1; h <= R; h++) {
                    long long row = rowBase + g.x(p, q, h);
                    ar[g.entry(row, g.x(p, q, h))] = 1.0;
                    if (p >= 1) ar[g.entry(row, g.y(p, h))] = sign;
                    ar[g.entry(row, g.y(q, h))] = sign;
                }
            }
        }
    }
    for (int p = 0; p < k; p++) {
        for (int q = p + 1; q < k; q++) {
            long long row = 2 * g.M + g.pairIndex(p, q) + 1;
            for (int h = 1; h <= R; h++) ar[g.entry(row, g.x(p, q, h))] = 1.0;
        }
    }
    glp_load_matrix(lp, static_cast<int>(g.numEntries), ia, ja, ar);
    std::free(ia);
    std::free(ja);
    std::free(ar);
    return lp;
}

bool rhCandidateFeasible(int k, int R, bool* timedOut) {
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
