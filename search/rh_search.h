// The exact search of the RH bound: bit vectors, one per tree, whose pairwise differences reach
// the distances between the trees. A candidate length that it decides needs no integer program.
#pragma once

namespace quibo {

enum class RhSearchVerdict { infeasible, feasible, undecided };

// The exact search: whether k bit vectors of length R exist whose pairwise differences reach the
// distances (distance[p*k+q], by position). Undecided once it has tried budget choices, and for
// more than 64 trees. When feasible and vectors is not null, vectors[p*R+h] is bit h of the
// vector found for position p.
RhSearchVerdict searchBitVectors(int k, int R, const int* distance, long long budget,
                                 unsigned char* vectors = nullptr);

}  // namespace quibo
