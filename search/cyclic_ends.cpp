#include "search/cyclic_ends.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "search/search_state.h"

namespace quibo {
namespace {

using Word = std::uint64_t;

// Open addressing over a few slots from the hashed one, grown when half full or when those
// slots are all taken, up to kMaxBytes; past that a new forest takes the slot of the one noted
// with the fewest cuts there, which loses a shortcut but never gives a wrong one.
constexpr std::size_t kFirstSlots = 4096;
constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
constexpr std::size_t kProbes = 8;
const char* const kOutOfMemory = "Out of memory(4)";

struct Table {
    std::size_t words = 0;   // per key: one bit per node of Forest 2's source tree
    std::size_t slots = 0;   // a power of two
    std::size_t used = 0;
    Word* hashes = nullptr;  // 0 where the slot is free
    int* cuts = nullptr;     // the most cuts left with which the forest was searched in vain
    Word* keys = nullptr;    // slots x words
    Word* key = nullptr;     // the forest being looked at
};
Table table;

Word mix(Word x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::size_t bytesFor(std::size_t slots) { return slots * (sizeof(Word) * (table.words + 1) + sizeof(int)); }

void allocateSlots(std::size_t slots) {
    table.slots = slots;
    table.used = 0;
    table.hashes = allocate<Word>(slots, kOutOfMemory);
    table.cuts = allocate<int>(slots, kOutOfMemory);
    table.keys = allocate<Word>(slots * table.words, kOutOfMemory);
}

void createTable() {
    table.words = (static_cast<std::size_t>(total) + 63) / 64;
    table.key = allocate<Word>(table.words, kOutOfMemory);
    std::size_t slots = kFirstSlots;
    while (slots > kProbes && bytesFor(slots) > kMaxBytes) slots /= 2;
    allocateSlots(slots);
}

// Sets the key to the forest and returns its hash, never 0.
Word readForest(ForestPair* pair) {
    if (table.key == nullptr) createTable();
    for (std::size_t w = 0; w < table.words; w++) table.key[w] = 0;
    auto note = [](ForestNode* root) {
        const int i = root->origin->id - 1;
        table.key[i / 64] |= Word{1} << (i % 64);
    };
    ForestNode* head = (*pair)[1];
    ForestNode* c = head;
    do {
        note(c);
        c = c->next;
    } while (c != head);
    for (ForestNode* e = isolated; e != nullptr; e = e->next) note(e);
    Word h = 0;
    for (std::size_t w = 0; w < table.words; w++) h = mix(h ^ table.key[w]);
    return h == 0 ? 1 : h;
}

bool sameKey(std::size_t slot, const Word* key) {
    return std::memcmp(table.keys + slot * table.words, key, table.words * sizeof(Word)) == 0;
}

// The slot holding the key, or table.slots when none does.
std::size_t find(Word hash, const Word* key) {
    for (std::size_t k = 0; k < kProbes; k++) {
        const std::size_t slot = (hash + k) & (table.slots - 1);
        if (table.hashes[slot] == 0) return table.slots;
        if (table.hashes[slot] == hash && sameKey(slot, key)) return slot;
    }
    return table.slots;
}

bool canGrow() { return bytesFor(2 * table.slots) <= kMaxBytes; }

void put(Word hash, const Word* key, int cuts);

void grow() {
    Word* hashes = table.hashes;
    int* cuts = table.cuts;
    Word* keys = table.keys;
    const std::size_t slots = table.slots;
    allocateSlots(2 * slots);
    for (std::size_t s = 0; s < slots; s++) {
        if (hashes[s] != 0) put(hashes[s], keys + s * table.words, cuts[s]);
    }
    std::free(hashes);
    std::free(cuts);
    std::free(keys);
}

void put(Word hash, const Word* key, int cuts) {
    const std::size_t known = find(hash, key);
    if (known != table.slots) {
        if (table.cuts[known] < cuts) table.cuts[known] = cuts;
        return;
    }
    if (2 * (table.used + 1) > table.slots && canGrow()) grow();
    std::size_t fewest = table.slots;
    for (std::size_t k = 0; k < kProbes; k++) {
        const std::size_t slot = (hash + k) & (table.slots - 1);
        if (table.hashes[slot] == 0) {
            fewest = slot;
            table.used++;
            break;
        }
        if (fewest == table.slots || table.cuts[slot] < table.cuts[fewest]) fewest = slot;
    }
    if (table.hashes[fewest] != 0 && canGrow()) {
        grow();
        put(hash, key, cuts);
        return;
    }
    table.hashes[fewest] = hash;
    table.cuts[fewest] = cuts;
    std::memcpy(table.keys + fewest * table.words, key, table.words * sizeof(Word));
}

}  // namespace

bool knownCyclicEnd(ForestPair* pair, int remainCuts) {
    const Word hash = readForest(pair);
    const std::size_t slot = find(hash, table.key);
    return slot != table.slots && table.cuts[slot] >= remainCuts;
}

void noteCyclicEnd(ForestPair* pair, int remainCuts) {
    const Word hash = readForest(pair);
    put(hash, table.key, remainCuts);
}

void releaseCyclicEnds() {
    std::free(table.hashes);
    std::free(table.cuts);
    std::free(table.keys);
    std::free(table.key);
    table = Table{};
}

}  // namespace quibo
