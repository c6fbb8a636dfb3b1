// Lowest common ancestors of an input tree, in constant time per question and O(n log n) space.
// In the in-order walk of a binary tree, the lowest common ancestor of two nodes is the highest
// node from the one to the other; every node is numbered above the nodes below it, so that is
// the largest id between them, which a table of range maxima (one level per power of two) gives
// with two reads.
#pragma once
#include <bit>
#include <cstddef>

#include "input/forest_node.h"

namespace quibo {

// One block of ints per tree, for a tree of `nodes` nodes: at index id-1 the node's place in the
// in-order walk; then level j (from 0) at (j+1)*nodes, whose entry at place i is the largest id
// among the places i .. i+2^j-1 (entries that would reach past the walk stay 0); then two rows
// by id-1, the first and the last place of the walk below the node (see subtreeSpans).
std::size_t lcaTableLength(int nodes);

// The two rows of spans: the nodes below x, x included, take exactly the places from
// spans[x-1] to spans[nodes + x-1], the places of the ends of its leftChild and rightChild paths.
inline std::size_t subtreeSpansAt(int nodes) {
    const std::size_t levels = static_cast<std::size_t>(std::bit_width(static_cast<unsigned>(nodes)));
    return (levels + 1) * static_cast<std::size_t>(nodes);
}
inline const int* subtreeSpans(const int* table, int nodes) { return table + subtreeSpansAt(nodes); }

// Fills the table of the tree under root. The tree must be whole: every inner node with two
// children and a parent link to it, ids from 1 to nodes, each above the ids below it.
void buildLcaTable(ForestNode* root, int nodes, int* table);

// The id of the lowest common ancestor of the nodes a and b (a may equal b).
inline int lcaId(const int* table, int nodes, int a, int b) {
    int x = table[a - 1];
    int y = table[b - 1];
    if (x > y) {
        int swap = x;
        x = y;
        y = swap;
    }
    int level = std::bit_width(static_cast<unsigned>(y - x + 1)) - 1;
    const int* row = table + static_cast<std::size_t>(level + 1) * static_cast<std::size_t>(nodes);
    int left = row[x];
    int right = row[y + 1 - (1 << level)];
    return left > right ? left : right;
}

}  // namespace quibo
