#include "search/dead_ends.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "search/search_state.h"

namespace quibo {
namespace {

using Word = std::uint64_t;

// Open addressing over a few slots from the hashed one. The table grows when half full or when
// those slots are all taken, up to kMaxBytes; past that a new forest takes the place of the one
// noted with the fewest cuts there, which loses a shortcut but never gives a wrong one.
constexpr std::size_t kFirstSlots = 4096;
constexpr std::size_t kMaxBytes = std::size_t{16} << 20;
constexpr std::size_t kProbes = 8;

struct Table {
    std::size_t words;   // per key: one bit per node of tree 0
    std::size_t slots;   // a power of two
    std::size_t used;
    Word* hashes;        // 0 where the slot is free
    int* cuts;           // the most cuts left with which the forest was searched in vain
    Word* keys;          // slots x words
    Word* key;           // the forest being looked at
};
Table* table = nullptr;

Word mix(Word x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

void allocateSlots(Table& t, std::size_t slots) {
    // What the search keeps to save work, with the carried pairs' message.
    t.slots = slots;
    t.used = 0;
    t.hashes = allocate<Word>(slots, "Out of memory(4)");
    t.cuts = allocate<int>(slots, "Out of memory(4)");
    t.keys = allocate<Word>(slots * t.words, "Out of memory(4)");
}

std::size_t bytesFor(const Table& t, std::size_t slots) { return slots * (sizeof(Word) * (t.words + 1) + sizeof(int)); }

// Sets the key to the forest and returns its hash, never 0.
Word readForest(ForestPair* pair) {
    Table& t = *table;
    for (std::size_t w = 0; w < t.words; w++) t.key[w] = 0;
    auto note = [&](ForestNode* root) {
        const int i = root->origin->id - 1;
        t.key[i / 64] |= Word{1} << (i % 64);
    };
    ForestNode* head = (*pair)[1];
    ForestNode* c = head;
    do {
        note(c);
        c = c->next;
    } while (c != head);
    for (ForestNode* e = isolated; e != nullptr; e = e->next) note(e);
    Word h = 0;
    for (std::size_t w = 0; w < t.words; w++) h = mix(h ^ t.key[w]);
    return h == 0 ? 1 : h;
}

bool sameKey(const Table& t, std::size_t slot) {
    return std::memcmp(t.keys + slot * t.words, t.key, t.words * sizeof(Word)) == 0;
}

// The slot holding the key, or t.slots when none does.
std::size_t find(const Table& t, Word hash) {
    for (std::size_t k = 0; k < kProbes; k++) {
        const std::size_t slot = (hash + k) & (t.slots - 1);
        if (t.hashes[slot] == 0) return t.slots;
        if (t.hashes[slot] == hash && sameKey(t, slot)) return slot;
    }
    return t.slots;
}

bool canGrow(const Table& t) { return bytesFor(t, 2 * t.slots) <= kMaxBytes; }

void grow(Table& t);

void put(Table& t, Word hash, const Word* key, int cuts) {
    std::size_t fewest = t.slots;
    for (std::size_t k = 0; k < kProbes; k++) {
        const std::size_t slot = (hash + k) & (t.slots - 1);
        if (t.hashes[slot] == 0) {
            fewest = slot;
            t.used++;
            break;
        }
        if (fewest == t.slots || t.cuts[slot] < t.cuts[fewest]) fewest = slot;
    }
    if (t.hashes[fewest] != 0 && canGrow(t)) {
        grow(t);
        put(t, hash, key, cuts);
        return;
    }
    t.hashes[fewest] = hash;
    t.cuts[fewest] = cuts;
    std::memcpy(t.keys + fewest * t.words, key, t.words * sizeof(Word));
}

void grow(Table& t) {
    Word* hashes = t.hashes;
    int* cuts = t.cuts;
    Word* keys = t.keys;
    const std::size_t slots = t.slots;
    allocateSlots(t, 2 * slots);
    for (std::size_t s = 0; s < slots; s++) {
        if (hashes[s] != 0) put(t, hashes[s], keys + s * t.words, cuts[s]);
    }
    std::free(hashes);
    std::free(cuts);
    std::free(keys);
}

void createTable() {
    table = allocate<Table>(1, "Out of memory(4)");
    table->words = (static_cast<std::size_t>(total) + 63) / 64;
    table->key = allocate<Word>(table->words, "Out of memory(4)");
    // Long keys of many leaves: the first table keeps within the limit too.
    std::size_t slots = kFirstSlots;
    while (slots > kProbes && bytesFor(*table, slots) > kMaxBytes) slots /= 2;
    allocateSlots(*table, slots);
}

}  // namespace

bool knownDeadEnd(ForestPair* pair, int remainCuts) {
    if (table == nullptr) return false;
    const Word hash = readForest(pair);
    const std::size_t slot = find(*table, hash);
    return slot != table->slots && table->cuts[slot] >= remainCuts;
}

void noteDeadEnd(ForestPair* pair, int remainCuts) {
    if (table == nullptr) createTable();
    Table& t = *table;
    const Word hash = readForest(pair);
    const std::size_t slot = find(t, hash);
    if (slot != t.slots) {
        if (t.cuts[slot] < remainCuts) t.cuts[slot] = remainCuts;
        return;
    }
    if (2 * t.used >= t.slots && canGrow(t)) grow(t);
    put(t, hash, t.key, remainCuts);
}

void releaseDeadEnds() {
    if (table == nullptr) return;
    std::free(table->hashes);
    std::free(table->cuts);
    std::free(table->keys);
    std::free(table->key);
    std::free(table);
    table = nullptr;
}

}  // namespace quibo
