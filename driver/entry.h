// The entry of a run: the command line, the tree count, the per-run arrays, the tree input and
// the driver's phases in their order. Returns the exit status.
#pragma once

namespace quibo {

int quiboMain(int argc, char** argv);

// Opens and counts the tree file, allocates the per-run arrays and builds the input trees.
void loadInputTrees(const char* path);

// The time bound as atoi reads it, clamped to the int range.
int parseTimeBound(const char* text);

}  // namespace quibo
