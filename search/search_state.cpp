#include "search/search_state.h"

namespace quibo {

int found = 0;
int gBound = 0;
int flag = 0;
int b[2] = {0, 1};
int globalLB = 2147483647;
ForestNode* isolated = nullptr;
ForestNode* tip = nullptr;

}  // namespace quibo
