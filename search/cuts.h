// Cut operations on a forest pair. Every cut that takes a node from under its parent contracts
// the parent into the sibling, so that inner nodes always keep two children; finished components
// go to the isolated list, newest first.
#pragma once
#include "search/forest_pair.h"

namespace quibo {

void cutLeafInTree1(ForestNode* x);
void cutLeafInTree2(ForestNode* x);                  // pushes x on the isolated list
void cutNodeInTree2(ForestNode* head, ForestNode* x);   // x becomes a component after the head
int moveIsolated(ForestNode* head);   // 1 moved some, 0 none, -1 met the isolated dummy

}  // namespace quibo
