#include "driver/run_state.h"

namespace quibo {

int numInputTrees = 0;
int** dist = nullptr;
int* identical = nullptr;
HeapEntry* heap = nullptr;
int maxD = 0, maxI = 0, maxJ = 1;
int noRH = 0;
int timeBound = 0;
std::time_t startTime = 0;
int quickUpperBound = 0;
int lb = 0;
int rhBound = 0;

}  // namespace quibo
