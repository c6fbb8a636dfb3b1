// The bounded branching search for a common acyclic agreement forest of two trees. Success is
// reported through `found`; the driver deepens the budget until it is set.
#pragma once
#include "search/forest_pair.h"

namespace quibo {

// Leaves the pair as it was given: the search changes it in place and takes every change back.
void distance2(ForestPair* pair, int remainCuts);

// A budget below which distance2 cannot succeed on the pair: the cuts the reduced pair still
// needs at least (a bound of agreement forests, which the acyclic ones are among), so a
// deepening loop may start there.
int distanceAtLeast(ForestPair* pair);

}  // namespace quibo
