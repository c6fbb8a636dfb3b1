/*
 * Tests whether v's subtree and its mate's subtree in the input trees hold equally many leaves,
 * with no root of a Forest 2 component or an isolated component strictly below the mate's. The
 * roots are marked in `debug` for the first count and cleared before the second.
 */
#include "search/pair_branching.h"

#include "search/search_state.h"

namespace quibo {
namespace {

// Leaves below v in its input tree; -1 when a marked node lies strictly below v.
int leavesBelowUnmarked(ForestNode* v) {
    if (v->leftChild == nullptr || v->rightChild == nullptr) return 1;
    int count = 0;
    for (ForestNode* c : {v->leftChild, v->rightChild}) {
        if (c->debug == 1) return -1;
        const int below = leavesBelowUnmarked(c);
        if (below < 0) return -1;
        count += below;
    }
    return count;
}

void markOrigins(ForestPair* pair, int value) {
    ForestNode* head = (*pair)[1];
    ForestNode* c = head;
    do {
        c->origin->debug = value;
        c = c->next;
    } while (c != head);
    // The isolated components are marked too, so their roots also end a count.
    for (ForestNode* e = isolated; e != nullptr; e = e->next) e->origin->debug = value;
}

}  // namespace

bool wholeInputCluster(ForestPair* pair, ForestNode* v) {
    markOrigins(pair, 1);
    const int inForest2 = leavesBelowUnmarked(v->mate->origin);
    markOrigins(pair, 0);
    // The marks are cleared by now, so this counts every leaf below v's origin. If the mate's
    // count was -1 or 0, the result is false.
    return inForest2 > 0 && leavesBelowUnmarked(v->origin) == inForest2;
}

}  // namespace quibo
