// The RH bound's candidates and their integer programs: the one part of the driver that sees GLPK.
#pragma once
#include <glpk.h>

namespace quibo {

// The candidate's program as GLPK gets it, for inspection; the caller deletes it with
// glp_delete_prob.
glp_prob* buildRhProgram(int k, int R);

// Candidate R of the RH bound over the k different trees: true when k bit vectors of length R
// exist whose pairwise differences reach the distances, false when not or when the solver's time
// ran out (then *timedOut is set). The exact search decides first; what it leaves undecided goes
// to the integer program.
bool rhCandidateFeasible(int k, int R, bool* timedOut);

// The integer program of candidate R alone, with the same verdicts.
bool rhProgramFeasible(int k, int R, bool* timedOut);

// The choices the search of one candidate may try before it leaves the candidate to the integer
// program; 0 sends every candidate there.
extern long long rhSearchBudget;

}  // namespace quibo
