// A forest pair: element 0, Tree 1, a list of one tree; element 1, Forest 2, a circular list of
// component roots whose head holds the dummy. Copying a pair links the copies' leaves as mates,
// links every node and its copy through `twin`, and may choose the branching cherry `tip`.
#pragma once
#include <array>

#include "input/forest_node.h"

namespace quibo {

using ForestPair = std::array<ForestNode*, 2>;

// 1 when either child link is null.
inline int isLeaf(ForestNode* v) { return v->leftChild == nullptr || v->rightChild == nullptr ? 1 : 0; }

// The other child of x's parent.
inline ForestNode* siblingOf(ForestNode* x) {
    ForestNode* p = x->parent;
    return p->leftChild == x ? p->rightChild : p->leftChild;
}

// A reduced pair agrees once Tree 1 is down to the dummy and one leaf: the base case of a search.
inline bool agrees(const ForestPair& pair) { return isLeaf(pair[0]->leftChild) && isLeaf(pair[0]->rightChild); }

// Makes the leaves (the dummy included) of the input trees at positions p and q each other's
// mates, as copyForestPair needs them.
void linkMates(int p, int q);

ForestNode* copyTree(ForestNode* v);    // Tree 1; counts leaf children in `min`, may set `tip`
ForestNode* copyTree2(ForestNode* v);   // Forest 2; mates its leaves to the new Tree-1 copy

// Copies Tree 1 first, since copyTree2 reaches the new Tree-1 leaves through their twins.
// A copied list keeps its head first and reverses the other components along `next`.
ForestPair copyForestPair(ForestNode* tree1, ForestNode* forest2);

void cleanUp(ForestPair* pair);   // frees both lists and leaves both elements null

// What a copy of the pair would change, for a search that works on the pair in place: the
// cherry that copyTree would choose as `tip` (null when there is none), and the order of the
// components that copyList gives, head first and the others reversed.
ForestNode* firstCherry(ForestNode* tree1);
void reverseComponents(ForestNode* head);

// Where the paths up from two leaves of Forest 2 meet (their lowest common ancestor), or null
// when the leaves lie in different components. Writes nothing.
ForestNode* meetingNode(ForestNode* leftMate, ForestNode* rightMate);

}  // namespace quibo
