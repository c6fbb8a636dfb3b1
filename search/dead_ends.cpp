#include "search/dead_ends.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/fatal.h"
#include "input/input_trees.h"
#include "search/search_state.h"

namespace quibo {

void readForestKey(ForestPair* pair, std::uint64_t* key, std::size_t words) {
    for (std::size_t w = 0; w < words; w++) key[w] = 0;
    auto note = [&](ForestNode* root) {
        const int i = root->origin->id - 1;
        key[i / 64] |= std::uint64_t{1} << (i % 64);
    };
    ForestNode* head = (*pair)[1];
    ForestNode* c = head;
    do {
        note(c);
        c = c->next;
    } while (c != head);
    for (ForestNode* e = isolated; e != nullptr; e = e->next) note(e);
}

std::uint64_t mixKeyWord(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

namespace {

using Word = std::uint64_t;

// Open addressing over a few slots from the hashed one. The table grows when half full or when
// those slots are all taken, up to its limit; past that a new forest takes the place of the one
// noted with the fewest cuts there, which loses a shortcut but never gives a wrong one.
constexpr std::size_t kFirstSlots = 4096;
constexpr std::size_t kProbes = 8;

}  // namespace

struct ForestTable {
    std::size_t maxBytes;
    std::size_t forestWords;   // per key: one bit per node of tree 0
    std::size_t words;         // and after them one word for the level, in a table of levels
    std::size_t slots;   // a power of two
    std::size_t used;
    Word* hashes;        // 0 where the slot is free
    int* cuts;           // the most cuts left with which the forest was searched in vain
    Word* keys;          // slots x words
    Word* key;           // the forest being looked at
};

namespace {

using Table = ForestTable;
Table* table = nullptr;
// The forests whose agreement forests within their cuts were all cyclic: a table of its own, as
// its notes say something else, kept by the same rules. Few forests, each met often: it may grow
// larger.
Table* cyclic = nullptr;
constexpr std::size_t kDeadEndBytes = std::size_t{16} << 20;
constexpr std::size_t kCyclicBytes = std::size_t{64} << 20;

// The table that the processes of a deepening loop share, of a fixed size since it is mapped
// before the helpers exist. Each slot is [sequence, budget, state, hash, key words], all atomic:
// a writer holds a slot by making its sequence odd and lets it go by making it even again, and
// a reader takes what it read only if the sequence was even and the same before and after, so
// that it never sees half of a key. A slot counts only when it was written in the budget in
// progress: the budgets number the table's uses, and no slot is ever cleared. The state holds
// the cuts the forest was searched in vain with, plus one (0 while it is not known to be a dead
// end), and above them how many processes are searching below the forest now. Whatever a
// process cannot hold (a slot another one is writing) it passes over, which loses a shortcut,
// never a base case; two slots may come to hold one forest, and either is right.
using Cell = std::atomic<Word>;
constexpr std::size_t kSharedBytes = std::size_t{64} << 20;
// The layout's key length, the next budget's number, and the slots a budget has grown to.
constexpr std::size_t kHeaderCells = 4;
constexpr Word kCutsMask = 0xffffffffULL;
constexpr Word kOneSearching = Word{1} << 32;
// A budget uses as many slots as the last one took, several times over, as the next budget
// meets a few times the forests of the last: a page of the mapping costs a fault in every
// process the first time it is touched, which a small search would not earn back. A budget
// that finds no free slot for a forest doubles its slots for every process at once; what was
// noted before sits where the larger table does not look for about half of it, which loses
// shortcuts only.
constexpr std::size_t kFirstSharedSlots = 4096;
constexpr long long kSlotsPerForestBefore = 4;

struct Shared {
    Cell* cells = nullptr;     // the mapping: header, then slots
    pid_t owner = 0;           // the process that mapped it
    std::size_t words = 0;
    std::size_t stride = 0;
    std::size_t most = 0;      // the slots that fit, a power of two
    std::size_t slots = 0;     // those of the budget in progress, a power of two
    Word budget = 0;           // the number of the budget in progress, never 0
    long long written = 0;     // slots this process took in the budget
    std::size_t endedSlots = 0;   // the slots of the budget ended last
    bool on = false;           // in a loop that shares it
};
Shared shared;

Cell* slotCells(std::size_t slot) { return shared.cells + kHeaderCells + slot * shared.stride; }

void allocateSlots(Table& t, std::size_t slots) {
    // What the search keeps to save work, with the carried pairs' message.
    t.slots = slots;
    t.used = 0;
    t.hashes = allocate<Word>(slots, "Out of memory(4)");
    t.cuts = allocate<int>(slots, "Out of memory(4)");
    t.keys = allocate<Word>(slots * t.words, "Out of memory(4)");
}

std::size_t bytesFor(const Table& t, std::size_t slots) { return slots * (sizeof(Word) * (t.words + 1) + sizeof(int)); }

// Sets the key to the forest (of the level, in a table of levels) and returns its hash, never 0.
Word readForest(Table& t, ForestPair* pair, int level = 0) {
    readForestKey(pair, t.key, t.forestWords);
    if (t.words > t.forestWords) t.key[t.forestWords] = static_cast<Word>(level);
    Word h = 0;
    for (std::size_t w = 0; w < t.words; w++) h = mixKeyWord(h ^ t.key[w]);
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

bool canGrow(const Table& t) { return bytesFor(t, 2 * t.slots) <= t.maxBytes; }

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

// Long keys of many leaves: the first table keeps within the limit too.
Table* createTable(std::size_t maxBytes, std::size_t slots, bool byLevel = false) {
    Table* t = allocate<Table>(1, "Out of memory(4)");
    t->maxBytes = maxBytes;
    t->forestWords = (static_cast<std::size_t>(total) + 63) / 64;
    t->words = t->forestWords + (byLevel ? 1 : 0);
    t->key = allocate<Word>(t->words, "Out of memory(4)");
    while (slots > kProbes && bytesFor(*t, slots) > maxBytes) slots /= 2;
    allocateSlots(*t, slots);
    return t;
}

// A shared table keeps only the key here.
void createTable() { table = createTable(kDeadEndBytes, shared.on ? 0 : kFirstSlots); }

void noteIn(Table& t, Word hash, int remainCuts) {
    const std::size_t slot = find(t, hash);
    if (slot != t.slots) {
        if (t.cuts[slot] < remainCuts) t.cuts[slot] = remainCuts;
        return;
    }
    if (2 * t.used >= t.slots && canGrow(t)) grow(t);
    put(t, hash, t.key, remainCuts);
}

void release(Table*& t) {
    if (t == nullptr) return;
    std::free(t->hashes);
    std::free(t->cuts);
    std::free(t->keys);
    std::free(t->key);
    std::free(t);
    t = nullptr;
}

bool sameKey(Cell* c, const Word* key) {
    for (std::size_t w = 0; w < shared.words; w++) {
        if (c[4 + w].load(std::memory_order_relaxed) != key[w]) return false;
    }
    return true;
}

// What a slot says of the forest being looked at: whether it holds it (state set then), whether
// it ends a look-up as a free slot, or neither.
enum class Read { holds, free, other };

Read readSlot(Cell* c, Word hash, const Word* key, Word* state) {
    const Word before = c[0].load(std::memory_order_acquire);
    if ((before & 1) != 0) return Read::other;
    const bool current = c[1].load(std::memory_order_relaxed) == shared.budget;
    const Word s = c[2].load(std::memory_order_relaxed);
    const bool same = current && c[3].load(std::memory_order_relaxed) == hash && sameKey(c, key);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (c[0].load(std::memory_order_relaxed) != before) return Read::other;
    if (!current) return Read::free;
    if (!same) return Read::other;
    *state = s;
    return Read::holds;
}

// The slots of the budget in progress: those it began with, or what it has grown to since.
std::size_t slotsInUse() {
    const Word grown = shared.cells[2].load(std::memory_order_relaxed);
    if ((grown >> 8) != shared.budget) return shared.slots;
    const std::size_t slots = std::size_t{1} << (grown & 0xff);
    return slots > shared.slots ? slots : shared.slots;
}

void growSlots(std::size_t slots) {
    if (slots >= shared.most) return;
    int bits = 0;
    while ((std::size_t{1} << bits) < 2 * slots) bits++;
    Word grown = shared.cells[2].load(std::memory_order_relaxed);
    const Word wanted = (shared.budget << 8) | static_cast<Word>(bits);
    if ((grown >> 8) == shared.budget && (grown & 0xff) >= static_cast<Word>(bits)) return;
    shared.cells[2].compare_exchange_strong(grown, wanted, std::memory_order_relaxed);
}

Cell* probe(Word hash, std::size_t k, std::size_t slots) { return slotCells((hash + k) & (slots - 1)); }

// The state of the forest in the table, 0 when it is not there.
Word sharedState(Word hash) {
    const std::size_t slots = slotsInUse();
    for (std::size_t k = 0; k < kProbes; k++) {
        Word state = 0;
        const Read r = readSlot(probe(hash, k, slots), hash, table->key, &state);
        if (r == Read::holds) return state;
        if (r == Read::free) return 0;
    }
    return 0;
}

// Holds the slot, or says that another process does.
bool hold(Cell* c) {
    Word seq = c[0].load(std::memory_order_relaxed);
    if ((seq & 1) != 0 || !c[0].compare_exchange_strong(seq, seq + 1, std::memory_order_acquire)) return false;
    std::atomic_thread_fence(std::memory_order_release);
    return true;
}

void letGo(Cell* c) { c[0].fetch_add(1, std::memory_order_release); }

Word withChange(Word state, int searching, int deadCuts) {
    if (searching > 0) state += kOneSearching;
    if (searching < 0 && state >= kOneSearching) state -= kOneSearching;
    if (deadCuts >= 0 && (state & kCutsMask) < static_cast<Word>(deadCuts) + 1)
        state = (state & ~kCutsMask) | (static_cast<Word>(deadCuts) + 1);
    return state;
}

// Writes a held slot for the forest, of the budget in progress.
void fill(Cell* c, Word hash, const Word* key, Word state) {
    shared.written++;
    c[1].store(shared.budget, std::memory_order_relaxed);
    c[2].store(state, std::memory_order_relaxed);
    c[3].store(hash, std::memory_order_relaxed);
    for (std::size_t w = 0; w < shared.words; w++) c[4 + w].store(key[w], std::memory_order_relaxed);
}

// Counts a process more (searching 1) or less (-1) below the forest, and notes it as searched in
// vain with deadCuts unless that is -1.
void sharedChange(Word hash, const Word* key, int searching, int deadCuts) {
    const std::size_t slots = slotsInUse();
    for (std::size_t k = 0; k < kProbes; k++) {
        Cell* c = probe(hash, k, slots);
        Word state = 0;
        const Read r = readSlot(c, hash, key, &state);
        if (r == Read::free) break;
        if (r != Read::holds || !hold(c)) continue;
        if (c[1].load(std::memory_order_relaxed) == shared.budget && c[3].load(std::memory_order_relaxed) == hash &&
            sameKey(c, key)) {
            c[2].store(withChange(c[2].load(std::memory_order_relaxed), searching, deadCuts), std::memory_order_relaxed);
            letGo(c);
            return;
        }
        letGo(c);
    }
    if (searching <= 0 && deadCuts < 0) return;
    // A new slot: a free one, or one that says nothing, or else the dead end with the fewest cuts
    // that nobody is searching below.
    const Word fresh = withChange(0, searching, deadCuts);
    Cell* fewest = nullptr;
    Word fewestCuts = 0;
    for (std::size_t k = 0; k < kProbes; k++) {
        Cell* c = probe(hash, k, slots);
        if (!hold(c)) continue;
        const Word state = c[2].load(std::memory_order_relaxed);
        if (c[1].load(std::memory_order_relaxed) != shared.budget || state == 0) {
            fill(c, hash, key, fresh);
            letGo(c);
            return;
        }
        letGo(c);
        if (state < kOneSearching && (fewest == nullptr || state < fewestCuts)) {
            fewest = c;
            fewestCuts = state;
        }
    }
    growSlots(slots);
    if (fewest == nullptr || !hold(fewest)) return;
    if (fewest[2].load(std::memory_order_relaxed) < kOneSearching) fill(fewest, hash, key, fresh);
    letGo(fewest);
}

}  // namespace

bool knownDeadEnd(ForestPair* pair, int remainCuts) {
    if (table == nullptr) {
        if (!shared.on) return false;
        createTable();
    }
    const Word hash = readForest(*table, pair);
    if (shared.on) return static_cast<int>(sharedState(hash) & kCutsMask) - 1 >= remainCuts;
    const std::size_t slot = find(*table, hash);
    return slot != table->slots && table->cuts[slot] >= remainCuts;
}

void noteDeadEnd(ForestPair* pair, int remainCuts) {
    if (table == nullptr) createTable();
    Table& t = *table;
    const Word hash = readForest(t, pair);
    if (shared.on) {
        sharedChange(hash, t.key, 0, remainCuts);
        return;
    }
    noteIn(t, hash, remainCuts);
}

bool knownCyclicEnd(ForestPair* pair, int remainCuts) {
    if (cyclic == nullptr) return false;
    const std::size_t slot = find(*cyclic, readForest(*cyclic, pair));
    return slot != cyclic->slots && cyclic->cuts[slot] >= remainCuts;
}

void noteCyclicEnd(ForestPair* pair, int remainCuts) {
    if (cyclic == nullptr) cyclic = createTable(kCyclicBytes, kFirstSlots);
    noteIn(*cyclic, readForest(*cyclic, pair), remainCuts);
}

void releaseCyclicEnds() { release(cyclic); }

Visit visitForest(ForestPair* pair, int remainCuts, bool mayPutOff, bool show) {
    if (!shared.on) return knownDeadEnd(pair, remainCuts) ? Visit::deadEnd : Visit::entered;
    if (table == nullptr) createTable();
    const Word hash = readForest(*table, pair);
    const Word state = sharedState(hash);
    if (static_cast<int>(state & kCutsMask) - 1 >= remainCuts) return Visit::deadEnd;
    if (mayPutOff && state >= kOneSearching) return Visit::putOff;
    if (show) {
        sharedChange(hash, table->key, 1, -1);
        return Visit::enteredAndShown;
    }
    return Visit::entered;
}

void leaveForest(ForestPair* pair, int remainCuts, Visit visit, bool inVain) {
    if (visit == Visit::enteredAndShown) {
        const Word hash = readForest(*table, pair);
        sharedChange(hash, table->key, -1, inVain ? remainCuts : -1);
    } else if (inVain) {
        noteDeadEnd(pair, remainCuts);
    }
}

void releaseDeadEnds() { release(table); }

void shareDeadEnds() {
    if (shared.on) return;
    const std::size_t words = (static_cast<std::size_t>(total) + 63) / 64;
    if (shared.cells == nullptr || shared.owner != getpid()) {
        // Pages are taken only as slots are first written.
        void* p = mmap(nullptr, kSharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return;
        shared = Shared{};
        shared.cells = static_cast<Cell*>(p);
        shared.owner = getpid();
        shared.cells[0].store(words);
        shared.cells[1].store(1);
    }
    if (shared.cells[0].load() != words) {
        // A slot of another layout could pass for one of this: the table starts afresh.
        std::memset(static_cast<void*>(shared.cells), 0, kSharedBytes);
        shared.cells[0].store(words);
        shared.cells[1].store(1);
    }
    shared.words = words;
    shared.stride = 4 + words;
    shared.most = 1;
    while (kHeaderCells + 2 * shared.most * shared.stride <= kSharedBytes / sizeof(Cell)) shared.most *= 2;
    const long long noted = table == nullptr ? 0 : static_cast<long long>(table->used);
    shared.slots = kFirstSharedSlots;
    while (shared.slots < shared.most && static_cast<long long>(shared.slots) < kSlotsPerForestBefore * noted) shared.slots *= 2;
    if (shared.slots > shared.most) shared.slots = shared.most;
    shared.budget = shared.cells[1].load();
    shared.written = 0;
    shared.on = true;
    // What this process has noted in the budget so far goes over to the shared table.
    if (table == nullptr) return;
    Table& t = *table;
    for (std::size_t slot = 0; slot < t.slots; slot++) {
        if (t.hashes[slot] != 0) sharedChange(t.hashes[slot], t.keys + slot * t.words, 0, t.cuts[slot]);
    }
    std::free(t.hashes);
    std::free(t.cuts);
    std::free(t.keys);
    allocateSlots(t, 0);
}

long long slotsWritten() { return shared.on ? shared.written : 0; }

void nextBudgetOfDeadEnds(long long writtenByAll) {
    if (!shared.on) return;
    shared.endedSlots = slotsInUse();
    shared.budget++;
    shared.written = 0;
    std::size_t slots = kFirstSharedSlots;
    while (slots < shared.most && static_cast<long long>(slots) < kSlotsPerForestBefore * writtenByAll) slots *= 2;
    shared.slots = slots < shared.most ? slots : shared.most;
}

void stopSharingDeadEnds(bool keepLastBudget) {
    if (!shared.on) return;
    shared.cells[1].store(shared.budget + 1);
    shared.on = false;
    release(table);
    if (!keepLastBudget) return;
    // What the processes noted in the budget ended last holds for the searches of the same trees
    // that follow: they go on in this process alone, in its own table.
    createTable();
    const Word ended = shared.budget - 1;
    Table& t = *table;
    for (std::size_t slot = 0; slot < shared.endedSlots && slot < shared.most; slot++) {
        Cell* c = slotCells(slot);
        const Word state = c[2].load(std::memory_order_relaxed);
        if (c[1].load(std::memory_order_relaxed) != ended || (state & kCutsMask) == 0) continue;
        for (std::size_t w = 0; w < t.words; w++) t.key[w] = c[4 + w].load(std::memory_order_relaxed);
        noteIn(t, c[3].load(std::memory_order_relaxed), static_cast<int>(state & kCutsMask) - 1);
    }
}

ForestTable* createLevelNotes(std::size_t maxBytes) { return createTable(maxBytes, kFirstSlots, true); }

int levelNoted(ForestTable* notes, ForestPair* pair, int level) {
    const std::size_t slot = find(*notes, readForest(*notes, pair, level));
    return slot == notes->slots ? -1 : notes->cuts[slot];
}

void noteAtLevel(ForestTable* notes, ForestPair* pair, int level, int cuts) {
    noteIn(*notes, readForest(*notes, pair, level), cuts);
}

void releaseLevelNotes(ForestTable*& notes) { release(notes); }

}  // namespace quibo
