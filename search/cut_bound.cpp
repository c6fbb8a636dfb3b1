#include "search/cut_bound.h"

#include <cstddef>
#include <cstdlib>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "search/agreement_bound.h"
#include "search/forest_pair.h"

namespace quibo {
namespace {

// A stack that grows out of line, so that a push stays small enough to be inlined. Memory a
// branch needs to search its pair in place: the message of a copied pair's nodes.
template <class T>
struct Stack {
    T* entries = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;

    [[gnu::noinline]] void grow() {
        capacity = capacity < 256 ? 256 : 2 * capacity;
        entries = reallocate(entries, capacity, "Out of memory(2)");
    }
    void push(T e) {
        if (count == capacity) [[unlikely]] grow();
        entries[count++] = e;
    }
    T pop() { return entries[--count]; }
    void release() {
        std::free(entries);
        *this = Stack{};
    }
};

// The links the rounds change, with their old values, put back before the bound returns.
struct Write {
    ForestNode** field;
    ForestNode* old;
};
Stack<Write> writes;

[[gnu::always_inline]] inline void put(ForestNode*& field, ForestNode* value) {
    writes.push(Write{&field, field});
    field = value;
}

void takeBack() {
    while (writes.count > 0) {
        const Write w = writes.pop();
        *w.field = w.old;
    }
}

// Takes x off its tree or component: its parent's place goes to x's sibling. In Forest 2, x
// becomes a component root. A leaf dropped from Tree 1 keeps the link to its parent: the rounds
// reach a leaf of Tree 1 only as a child of the cherry they take up, one its parent's child link
// leads to, and the dropped leaf's parent left the tree with it (no child link leads to that
// parent any more, so it never passes as a cherry again); no round reaches that leaf again.
template <bool inForest2 = true>
[[gnu::always_inline]] inline void detach(ForestNode* x) {
    ForestNode* p = x->parent;
    ForestNode* s = siblingOf(x);
    ForestNode* g = p->parent;
    put(s->parent, g);
    if (g != nullptr) put(g->leftChild == p ? g->leftChild : g->rightChild, s);
    if (inForest2) put(x->parent, nullptr);
}

// A cherry waiting on the stacks below, with the node where its mates met when its round was
// put off (null when it was not).
struct Pending {
    ForestNode* cherry;
    ForestNode* meeting;
};

// Tree 1's nodes that have been cherries, the newest on top; one that no longer is one is
// passed over when it comes up.
Stack<Pending> cherries;
// Cherries whose round would cut three edges, put off while others cut fewer.
Stack<Pending> deferred;

// A cherry off the dummy: v's children are leaves, and v is not the root, whose children hold it.
[[gnu::always_inline]] inline void noteIfCherry(ForestNode* v) {
    if (v->parent != nullptr && !isLeaf(v) && isLeaf(v->leftChild) && isLeaf(v->rightChild)) cherries.push({v, nullptr});
}

// Post-order over the inner nodes only: a leaf child is seen from its parent and never entered.
// The right child first where rightFirst, and the side swapped at every level where alternate.
template <bool rightFirst, bool alternate>
void noteInnerCherries(ForestNode* v) {
    constexpr bool below = alternate ? !rightFirst : rightFirst;
    ForestNode* l = v->leftChild;
    ForestNode* r = v->rightChild;
    const bool leafL = isLeaf(l);
    const bool leafR = isLeaf(r);
    if (rightFirst) {
        if (!leafR) noteInnerCherries<below, alternate>(r);
        if (!leafL) noteInnerCherries<below, alternate>(l);
    } else {
        if (!leafL) noteInnerCherries<below, alternate>(l);
        if (!leafR) noteInnerCherries<below, alternate>(r);
    }
    if (leafL && leafR && v->parent != nullptr) cherries.push({v, nullptr});
}

// The order in which the count notes the first cherries: 0 left child first, 1 right child
// first, 2 right first at the root and the side swapped at every level below.
int cherryOrder = 0;

void noteCherries(ForestNode* v) {
    if (isLeaf(v)) return;
    if (cherryOrder == 0) noteInnerCherries<false, false>(v);
    else if (cherryOrder == 1) noteInnerCherries<true, false>(v);
    else noteInnerCherries<true, true>(v);
}

// v was a cherry when noted. The rounds write a node's child links only where it leaves Tree 1
// with both its leaves (a common cherry, links both null) or where a child of it left (the node
// above the removed one, whose child was no leaf): a cherry's children stay its leaves until it
// becomes a leaf itself, so only that, and whether it is still in the tree, need a look.
[[gnu::always_inline]] inline bool stillCherry(ForestNode* v) {
    ForestNode* p = v->parent;
    return (p->leftChild == v || p->rightChild == v) && v->leftChild != nullptr;
}

// Drops a finished leaf from Tree 1.
[[gnu::always_inline]] inline void drop(ForestNode* x) {
    ForestNode* g = x->parent->parent;
    detach<false>(x);
    noteIfCherry(g);
}

// Drops both leaves of the cherry v, as drop of one and then of the other would: v leaves with the
// first, its parent g with the second, and g's place goes to v's sibling. Those two drops would
// also note g where the first made it a cherry, and point the second leaf and g at each other;
// but g leaves with the second drop, and no round reads the links of a node that has left (the
// second leaf and g are no node's children, and g was no cherry before, so on no stack), so
// only what the second drop leaves behind is written.
[[gnu::always_inline]] inline void dropBoth(ForestNode* v) {
    ForestNode* g = v->parent;
    ForestNode* s = siblingOf(v);
    ForestNode* above = g->parent;
    put(s->parent, above);
    if (above != nullptr) put(above->leftChild == g ? above->leftChild : above->rightChild, s);
    noteIfCherry(above);
}

// Where the mates of a cherry put off meet now, given where they met then. Between the two, the
// rounds only detach subtrees of Forest 2 (a detach hands its parent's place to the sibling) and
// take common cherries off. So a node that stays above both leaves keeps them below it, and the
// paths from the leaves up to it only lose nodes: they stay apart, and it stays the lowest node
// above both. It stays above both unless a detach took one leaf's side away below it, and then
// the climb from that leaf ends at the detached root first. The same node is one the leaves'
// meetingNode would give, found without climbing past it.
// The two climbs go in one loop, so that neither waits on the other's loads.
ForestNode* meetingAgain(ForestNode* mateOfA, ForestNode* mateOfC, ForestNode* before) {
    ForestNode* x = mateOfA;
    ForestNode* y = mateOfC;
    while (x != before && y != before) {
        x = x->parent;
        y = y->parent;
        if (x == nullptr || y == nullptr) return nullptr;
    }
    for (; x != before; x = x->parent) {
        if (x == nullptr) return nullptr;
    }
    for (; y != before; y = y->parent) {
        if (y == nullptr) return nullptr;
    }
    return before;
}

// Where the rounds note what they cut: the origins of the parts they take off, and whether every
// round counted was finished.
CutOrigins* noting = nullptr;

[[gnu::noinline]] void growOrigins(CutOrigins& o) {
    o.capacity = o.capacity < 64 ? 64 : 2 * o.capacity;
    o.origins = reallocate(o.origins, o.capacity, "Out of memory(2)");
}

void noteCut(ForestNode* x) {
    CutOrigins& o = *noting;
    if (o.count == o.capacity) [[unlikely]] growOrigins(o);
    o.origins[o.count++] = x->origin;
}

}  // namespace

int cutsStillNeeded(ForestPair* pair, int limit) {
    ForestNode* root = (*pair)[0];
    int rounds = 0;
    cherries.count = 0;
    deferred.count = 0;
    bool forced = false;
    noteCherries(root);
    while (!isLeaf(root->leftChild) || !isLeaf(root->rightChild)) {
        if (cherries.count == 0 && deferred.count > 0) {
            while (deferred.count > 0) cherries.push(deferred.pop());
            forced = true;
        }
        // A tree that does not agree has a cherry off the dummy, and every new one is noted.
        if (cherries.count == 0) fatal("Forest 2 is inconsistent with Tree 1.");
        const Pending next = cherries.pop();
        ForestNode* v = next.cherry;
        if (!stillCherry(v)) continue;
        ForestNode* a = v->leftChild;
        ForestNode* c = v->rightChild;
        ForestNode* mateOfA = a->mate;
        ForestNode* mateOfC = c->mate;
        if (mateOfA->parent == nullptr) {
            drop(a);
            continue;
        }
        if (mateOfC->parent == nullptr) {
            drop(c);
            continue;
        }
        // A common cherry becomes one leaf in both. Only Tree 1 needs the change written: the
        // rounds read Forest 2 up from the mates of Tree 1's leaves, through parent links and the
        // children of a parent of what they read, never a mate link of Forest 2 nor whether a
        // node of it is a leaf; A and C are no one's mate now, so nothing is read below p.
        if (mateOfA->parent == mateOfC->parent) {
            ForestNode* p = mateOfA->parent;
            put(v->leftChild, nullptr);
            put(v->rightChild, nullptr);
            put(v->mate, p);
            noteIfCherry(v->parent);
            continue;
        }
        // With the cherry under the root, cutting both leaves would take the dummy's sibling.
        if (v->parent == root) {
            rounds++;
            break;
        }
        ForestNode* meeting = next.meeting != nullptr ? meetingAgain(mateOfA, mateOfC, next.meeting)
                                                      : meetingNode(mateOfA, mateOfC);
        // The rounds that note what they cut go on in the other trees' pairs, where only the
        // three-edge round holds (some edge of it is cut by every agreement forest of them all):
        // the two-edge round and the order it takes hold for this pair alone.
        const bool chained = noting != nullptr;
        const int side = meeting != nullptr && !chained ? loneHangingSide(mateOfA, mateOfC, meeting) : 0;
        if (meeting != nullptr && side == 0 && !forced && !chained) {
            deferred.push({v, meeting});
            continue;
        }
        rounds++;
        if (rounds > limit) break;
        // One subtree hangs off the path: some smallest set cuts it or the leaf across.
        if (side == 1) {
            detach(siblingOf(mateOfA));
            detach(mateOfC);
            drop(c);
            continue;
        }
        if (side == 2) {
            detach(siblingOf(mateOfC));
            detach(mateOfA);
            drop(a);
            continue;
        }
        ForestNode* offPath = nullptr;
        if (meeting != nullptr) {
            forced = false;
            offPath = mateOfA->parent != meeting ? siblingOf(mateOfA) : siblingOf(mateOfC);
            detach(offPath);
        }
        if (siblingOf(mateOfA)->id == leaves) break;
        detach(mateOfA);
        // Where cutting A left C alone, its edge went with A's.
        const bool cutC = mateOfC->parent != nullptr;
        if (cutC) {
            if (siblingOf(mateOfC)->id == leaves) break;
            detach(mateOfC);
        }
        if (noting != nullptr) {
            if (offPath != nullptr) noteCut(offPath);
            noteCut(mateOfA);
            if (cutC) noteCut(mateOfC);
            noting->finishedRounds = rounds;
        }
        dropBoth(v);
    }
    takeBack();
    return rounds;
}

namespace {

// How often the other orders ended a branch that the first count left, of late: the tries and
// the branches ended, both halved now and then, and the candidates passed over since.
long long ordersTried = 0;
long long ordersEnded = 0;
long long ordersPassed = 0;
constexpr long long kOrdersWarmUp = 64;
constexpr long long kOrdersHalvedAt = 4096;
// They are counted while at least one try in this many ends a branch, and otherwise once in
// kOrdersRetry candidates, to see whether they pay again.
constexpr long long kOrdersPayRatio = 8;
constexpr long long kOrdersRetry = 256;

bool ordersPay() {
    if (ordersTried < kOrdersWarmUp || ordersEnded * kOrdersPayRatio >= ordersTried) return true;
    return ++ordersPassed % kOrdersRetry == 0;
}

}  // namespace

int cutsStillNeededInOrders(ForestPair* pair, int limit, bool everyOrder) {
    int need = cutsStillNeeded(pair, limit);
    if (!everyOrder && (need + kOrdersSlack < limit || need > limit || !ordersPay())) return need;
    const int first = need;
    for (cherryOrder = 1; cherryOrder < 3 && need <= limit; cherryOrder++) {
        const int other = cutsStillNeeded(pair, limit);
        if (other > need) need = other;
    }
    cherryOrder = 0;
    if (!everyOrder) {
        ordersTried++;
        if (need > limit && first <= limit) ordersEnded++;
        if (ordersTried == kOrdersHalvedAt) {
            ordersTried /= 2;
            ordersEnded /= 2;
        }
    }
    return need;
}

int cutsStillNeeded(ForestPair* pair, int limit, CutOrigins& origins) {
    origins.finishedRounds = 0;
    noting = &origins;
    const int rounds = cutsStillNeeded(pair, limit);
    noting = nullptr;
    return rounds;
}

void releaseCutOrigins(CutOrigins& origins) {
    std::free(origins.origins);
    origins = CutOrigins{};
}

void releaseCutBound() {
    deferred.release();
    cherries.release();
    writes.release();
}

}  // namespace quibo
