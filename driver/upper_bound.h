// The quick upper bound: the weight of a smallest spanning tree of the distances, grown from
// tree 0 with a heap of the trees not yet in it, keyed by their distance to the nearest one in.
#pragma once

namespace quibo {

struct HeapEntry {
    int weight;   // distance to the nearest tree already in the spanning tree
    int tree;     // tree number in file order
};

// Entries from index 1, the lightest on top.
void heapify(HeapEntry* heap, int count);
void fixUp(HeapEntry* heap, int i);
void fixDown(HeapEntry* heap, int count);

}  // namespace quibo
