// The one node record of the program: input trees, their working copies and the finished
// components all use it. The field order is part of the record's definition.
#pragma once

namespace quibo {

struct ForestNode {
    ForestNode* parent;
    int id;
    int leafRank;
    int min;      // scratch: leaf-child count of a copy, collapse mark, path mark
    int max;      // scratch: representative leaf of the reduction
    int mark;     // scratch of input trees: ancestor mark, least leaf id, edge id
    int type;     // -1 on an added root; above 0 a reticulation label
    int debug;    // scratch state of input trees in the acyclicity test and extra bound
    ForestNode* leftChild;    // the later subtree in the tree text
    ForestNode* rightChild;   // the earlier subtree
    ForestNode* mate;
    ForestNode* next;
    ForestNode* prev;
    ForestNode* twin;
    ForestNode* origin;
};

}  // namespace quibo
