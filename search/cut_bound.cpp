#include "search/cut_bound.h"

#include <cstddef>

#include "input/input_trees.h"
#include "search/branching.h"
#include "search/cuts.h"
#include "search/reduction.h"
#include "search/two_tree_search.h"
#include "search/undo_log.h"

namespace quibo {
namespace {
// One round on a reduced pair that does not agree; false when it cannot be completed, which
// happens where a cut would leave the dummy on its own. The pair is then left half cut.
bool cutRound(ForestPair* pair) {
    ForestNode* tree1 = (*pair)[0];
    ForestNode* cherry = firstCherry(tree1);
    // With the cherry under the root, cutting both leaves from Tree 1 would take the dummy's sibling.
    if (cherry->parent == tree1) return false;
    ForestNode* a = cherry->leftChild;
    ForestNode* c = cherry->rightChild;
    ForestNode* meeting = meetingNode(a->mate, c->mate);
    if (meeting != nullptr) {
        ForestNode* hanging = a->mate->parent != meeting ? siblingOf(a->mate) : siblingOf(c->mate);
        cutNodeInTree2((*pair)[1], hanging);
    }
    // The cut above may have contracted a mate's parent into it: the mates are read again.
    if (siblingOf(a->mate)->id == leaves) return false;
    ForestNode* mateOfA = a->mate;
    cutLeafInTree1(a);
    cutLeafInTree2(mateOfA);
    // The cherry's node now stands for c. Where cutting A left C alone, its edge went with A's.
    ForestNode* mateOfC = cherry->mate;
    if (mateOfC->parent == nullptr) return true;
    if (siblingOf(mateOfC)->id == leaves) return false;
    cutLeafInTree1(cherry);
    cutLeafInTree2(mateOfC);
    return true;
}

}  // namespace

int cutsStillNeeded(ForestPair* pair, int limit) {
    const std::size_t mark = undoMark();
    int rounds = 0;
    for (;;) {
        if (agrees(*pair)) break;
        // A pair that does not agree needs one cut more than the rounds so far have shown.
        if (rounds >= limit || !cutRound(pair)) {
            rounds++;
            break;
        }
        rounds++;
        if (!reduceInPlace(pair, false)) break;
    }
    clearSeeds();
    undoTo(mark);
    return rounds;
}

}  // namespace quibo
