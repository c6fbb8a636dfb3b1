#include "input/lca_table.h"

namespace quibo {

std::size_t lcaTableLength(int nodes) {
    const std::size_t levels = static_cast<std::size_t>(std::bit_width(static_cast<unsigned>(nodes)));
    return (levels + 3) * static_cast<std::size_t>(nodes);
}

void buildLcaTable(ForestNode* root, int nodes, int* table) {
    const std::size_t n = static_cast<std::size_t>(nodes);
    int* walk = table + n;
    int* first = table + subtreeSpansAt(nodes);
    int* last = first + n;
    // The walk follows the parent links, so a tree as high as it has leaves needs no stack. A
    // node is reached after all of its left subtree and left after all of its right one.
    int place = 0;
    ForestNode* v = root;
    while (v->leftChild != nullptr) v = v->leftChild;
    while (v != nullptr) {
        table[v->id - 1] = place;
        first[v->id - 1] = v->leftChild != nullptr ? first[v->leftChild->id - 1] : place;
        last[v->id - 1] = place;
        walk[place++] = v->id;
        if (v->rightChild != nullptr) {
            v = v->rightChild;
            while (v->leftChild != nullptr) v = v->leftChild;
            continue;
        }
        while (v != root && v == v->parent->rightChild) {
            last[v->parent->id - 1] = last[v->id - 1];
            v = v->parent;
        }
        v = v == root ? nullptr : v->parent;
    }
    for (std::size_t half = 1; 2 * half <= n; half *= 2) {
        const int* below = walk;
        walk += n;
        for (std::size_t i = 0; i + 2 * half <= n; i++) {
            walk[i] = below[i] > below[i + half] ? below[i] : below[i + half];
        }
    }
}

}  // namespace quibo
