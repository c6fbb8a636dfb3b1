// Reads the tree file: numbers the leaf labels by their place in the first tree and writes each
// tree again as a numbered tree text (an anonymous temporary file) for the parser.
#pragma once
#include <cstdio>

namespace quibo {

// The line of every temporary file of the tree input that cannot be made or written.
inline constexpr const char* kTemporaryFileFailed = "Failed to open a temporary file";

// Fills texts[0 .. numTrees-1] and returns the first tree's labels (numLabels of them).
// Every failure ends the run with its message and status 1.
char** readInNewick(std::FILE* treeFile, std::FILE** texts, int* numLabels);

}  // namespace quibo
