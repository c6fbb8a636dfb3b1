// The entry of a run: the command line, the tree count, the per-run arrays, the tree input and
// the driver's phases in their order. Returns the exit status.
#pragma once
#include <cstddef>
#include <cstdio>

namespace quibo {

int quiboMain(int argc, char** argv);

// Opens and counts the tree file, allocates the per-run arrays and builds the input trees.
void loadInputTrees(const char* path);
// The same from a file opened for reading, which it closes; path names it in messages.
void loadInputTreesFrom(std::FILE* file, const char* path);

// Runs work on a thread with a stack of stackBytes and gives its status. When no such thread can
// be made, work runs on the calling thread if its stack limit allows stackBytes
// (callingStackHolds); otherwise the run ends with "Out of memory(41).". stackBytesFor sizes the
// stack for trees of that many nodes.
int runOnStack(std::size_t stackBytes, int (*work)());
bool callingStackHolds(std::size_t stackBytes);
std::size_t stackBytesFor(int nodes);

// The time bound as atoi reads it, clamped to the int range.
int parseTimeBound(const char* text);

}  // namespace quibo
