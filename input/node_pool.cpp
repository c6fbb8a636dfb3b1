#include "input/node_pool.h"

#include <cstdlib>

#include "common/fatal.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

namespace quibo {
namespace pool {

std::size_t live = 0;
ForestNode** freeList = nullptr;
std::size_t numFree = 0;
bool checked = [] { return RUNNING_ON_VALGRIND != 0; }();

namespace {

constexpr std::size_t kFirstBlock = 1024;
constexpr std::size_t kLargestBlock = 65536;

ForestNode** blocks = nullptr;
std::size_t numBlocks = 0;
std::size_t capacity = 0;   // nodes in all blocks, so that the free list always has room

void grow(const char* outOfMemoryLine) {
    std::size_t size = capacity == 0 ? kFirstBlock : capacity < kLargestBlock ? capacity : kLargestBlock;
    ForestNode* block = allocate<ForestNode>(size, outOfMemoryLine);
    blocks = reallocate(blocks, numBlocks + 1, outOfMemoryLine);
    blocks[numBlocks++] = block;
    freeList = reallocate(freeList, capacity + size, outOfMemoryLine);
    capacity += size;
    // Lowest address out first, so that a fresh block is used in order.
    for (std::size_t i = size; i > 0; i--) freeList[numFree++] = &block[i - 1];
}

}  // namespace

// A node announced to the checker inside a block of the C library would overlap that block, and
// the first node of a block has the block's own address, which the checker may take for the
// block when the node is given back; so a checked run, too, takes each node from the C library.
ForestNode* take(const char* outOfMemoryLine) {
    if (!kOwnBlocks || checked) return allocate<ForestNode>(1, outOfMemoryLine);
    if (numFree == 0) grow(outOfMemoryLine);
    return freeList[--numFree];
}

void give(ForestNode* v) {
    if (!kOwnBlocks || checked) {
        std::free(v);
        return;
    }
    freeList[numFree++] = v;
}

}  // namespace pool

void releaseNodePool() {
    using namespace pool;
    if (live != 0) return;
    for (std::size_t i = 0; i < numBlocks; i++) std::free(blocks[i]);
    std::free(blocks);
    std::free(freeList);
    blocks = nullptr;
    freeList = nullptr;
    numBlocks = numFree = capacity = 0;
}

}  // namespace quibo
