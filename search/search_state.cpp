#include "search/search_state.h"

#ifdef QUIBO_COUNT_SEARCH_NODES
#include <cstdio>
#include <cstdlib>
#endif

namespace quibo {

int found = 0;
int gBound = 0;
int flag = 0;
int b[2] = {0, 1};
int globalLB = 2147483647;
ForestNode* isolated = nullptr;
ForestNode* tip = nullptr;
int* firstTreeDistance = nullptr;
long long searchNodes[2] = {0, 0};

#ifdef QUIBO_COUNT_SEARCH_NODES
namespace {
// Only the process that ends through exit prints: workers end through _exit.
void printSearchNodes() {
    std::fprintf(stderr, "search nodes: two-tree %lld, multi-tree %lld\n", searchNodes[0], searchNodes[1]);
}
const int registered = std::atexit(printSearchNodes);
}  // namespace
#endif

}  // namespace quibo
