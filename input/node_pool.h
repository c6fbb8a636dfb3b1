// Every ForestNode of a run comes from here and goes back here. Trees are copied whole (each
// deepening loop's pair, each pair a multi-tree level brings in), so nodes are carved from large
// blocks and recycled through a free list rather than taken from the C library one at a time. A sanitizer build, and a run under
// valgrind, take each node from the C library, so that the checkers see every node as its own
// block.
#pragma once
#include <cstddef>

#include "input/forest_node.h"

namespace quibo {

// A zeroed node; when no memory is left the run ends with the caller's message.
ForestNode* allocateNode(const char* outOfMemoryLine);
// A node holding a copy of every field of `from`.
ForestNode* allocateNodeCopy(const ForestNode* from, const char* outOfMemoryLine);
void freeNode(ForestNode* v);   // null does nothing

std::size_t liveNodes();   // nodes allocated and not yet freed
// Gives the blocks back to the C library once every node is free; otherwise keeps them.
void releaseNodePool();

// The pool's state, here only so that the calls above can be inlined in the searches.
namespace pool {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kOwnBlocks = false;
#else
inline constexpr bool kOwnBlocks = true;
#endif

extern std::size_t live;
extern ForestNode** freeList;   // the free nodes, listed apart: a freed node is never written
extern std::size_t numFree;
extern bool checked;            // under valgrind every node is a block of the C library

ForestNode* take(const char* outOfMemoryLine);   // the slow paths: a new block, or a checker
void give(ForestNode* v);

}  // namespace pool

inline ForestNode* allocateNodeCopy(const ForestNode* from, const char* outOfMemoryLine) {
    ForestNode* v = pool::kOwnBlocks && pool::numFree > 0 && !pool::checked ? pool::freeList[--pool::numFree]
                                                                             : pool::take(outOfMemoryLine);
    *v = *from;
    pool::live++;
    return v;
}

inline ForestNode* allocateNode(const char* outOfMemoryLine) {
    static constexpr ForestNode kZero{};
    return allocateNodeCopy(&kZero, outOfMemoryLine);
}

inline void freeNode(ForestNode* v) {
    if (v == nullptr) return;
    pool::live--;
    if (pool::kOwnBlocks && !pool::checked) {
        pool::freeList[pool::numFree++] = v;
    } else {
        pool::give(v);
    }
}

inline std::size_t liveNodes() { return pool::live; }

}  // namespace quibo
