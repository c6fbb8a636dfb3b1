#include "input/tree_reader.h"

#include <cstring>
#include <utility>

#include "common/fatal.h"
#include "input/input_trees.h"

namespace quibo {
namespace {

bool isLabelByte(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool isStructureByte(int c) { return c == '(' || c == ')' || c == ',' || c == ';'; }

// The label being read; it has no length limit, so it grows as needed.
struct LabelBuffer {
    char* text = nullptr;
    std::size_t length = 0;
    std::size_t capacity = 0;

    void add(char c) {
        if (length + 1 >= capacity) {
            capacity = capacity == 0 ? 64 : capacity * 2;
            text = reallocate(text, capacity, "Out of memory(9)");
        }
        text[length++] = c;
        text[length] = '\0';
    }
    ~LabelBuffer() { std::free(text); }
};

// Reads one tree from the current position up to and including its ';' (or the end of the
// file), handing every label and every structure byte on in the order they stand.
template <class OnLabel, class OnStructure>
void readTree(std::FILE* file, LabelBuffer& label, OnLabel&& onLabel, OnStructure&& onStructure) {
    label.length = 0;
    for (;;) {
        int c = std::getc(file);
        if (c != EOF && isLabelByte(c)) {
            label.add(static_cast<char>(c));
            continue;
        }
        if (label.length > 0) {
            onLabel(static_cast<const char*>(label.text));
            label.length = 0;
        }
        if (c == EOF) return;
        if (isStructureByte(c)) {
            onStructure(static_cast<char>(c));
            if (c == ';') return;
        }
    }
}

// The first tree's labels by their text, so that each later label is found in a few probes and
// reading stays linear in the file. Entries with one text form a chain in ascending order, since
// a label of a later tree writes the number of every entry it equals.
struct LabelIndex {
    int* slots;         // per slot 1 + the first entry of one text, or 0 where the slot is free
    int* sameText;      // per entry the next entry with its text, or -1
    std::size_t mask;   // the slot count, a power of two, less one

    static std::size_t hash(const char* label) {
        std::size_t h = 14695981039346656037ull;
        for (const char* c = label; *c != '\0'; c++) {
            h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
        }
        return h;
    }

    // The slot that holds this text, or the free slot where it would go.
    std::size_t find(char* const* entries, const char* label) const {
        std::size_t s = hash(label) & mask;
        while (slots[s] != 0 && std::strcmp(entries[slots[s] - 1], label) != 0) s = (s + 1) & mask;
        return s;
    }

    // Indexes entries 0 .. n-1; taken from the last, so that each chain starts at its first entry.
    void build(char* const* entries, int n) {
        for (int i = n - 1; i >= 0; i--) {
            std::size_t s = find(entries, entries[i]);
            sameText[i] = slots[s] - 1;
            slots[s] = i + 1;
        }
    }

    // Calls onEntry for every entry equal to label, in ascending order.
    template <class OnEntry>
    void forEach(char* const* entries, const char* label, OnEntry&& onEntry) const {
        for (int i = slots[find(entries, label)] - 1; i >= 0; i = sameText[i]) onEntry(i);
    }
};

// Allocated with the seen marks, as the same step; at most half the slots are taken.
LabelIndex makeLabelIndex(int n, const char* outOfMemoryLine) {
    std::size_t count = 2;
    while (count < 2 * static_cast<std::size_t>(n)) count *= 2;
    return {allocate<int>(count, outOfMemoryLine), allocate<int>(n, outOfMemoryLine), count - 1};
}

char* copyLabel(const char* label) {
    std::size_t n = std::strlen(label);
    char* s = allocate<char>(n + 1, "Out of memory(9)");
    std::memcpy(s, label, n + 1);
    return s;
}

}  // namespace

char** readInNewick(std::FILE* treeFile, std::FILE** texts, int* numLabels) {
    const int k = numTrees;
    for (int t = 0; t < k; t++) {
        texts[t] = std::tmpfile();
        if (texts[t] == nullptr) fatal(kTemporaryFileFailed);
    }

    LabelBuffer label;
    auto ignoreStructure = [](char) {};

    std::rewind(treeFile);
    int n = 0;
    readTree(treeFile, label, [&](const char*) { n++; }, ignoreStructure);
    char* seen = allocate<char>(n, "Out of memory(7)");
    LabelIndex index = makeLabelIndex(n, "Out of memory(7)");

    // Label storage: every tree's table holds at most n labels; further labels of a later
    // tree are still looked up below, just not stored.
    char*** tables = allocate<char**>(k, "Out of memory(8)");
    int* stored = allocate<int>(k, "Out of memory(8)");
    std::rewind(treeFile);
    for (int t = 0; t < k; t++) {
        tables[t] = allocate<char*>(n, "Out of memory(8)");
        readTree(treeFile, label,
                 [&](const char* l) {
                     if (stored[t] < n) tables[t][stored[t]++] = copyLabel(l);
                 },
                 ignoreStructure);
    }
    char** wordList = tables[0];
    index.build(wordList, n);

    std::rewind(treeFile);
    int next = 0;
    readTree(treeFile, label,
             [&](const char*) { std::fprintf(texts[0], "%d", ++next); },
             [&](char c) { std::fputc(c, texts[0]); });

    for (int t = 1; t < k; t++) {
        std::FILE* out = texts[t];
        readTree(treeFile, label,
                 [&](const char* l) {
                     index.forEach(wordList, l, [&](int i) {
                         std::fprintf(out, "%d", i + 1);
                         seen[i] = 1;
                     });
                 },
                 [&](char c) { std::fputc(c, out); });
    }

    for (int i = 0; i < n; i++) {
        if (seen[i] != 1) fatal("The two trees do not have the same leaf sets.");
    }
    // A full disk or a file-size limit shows only here: an unwritten text would read as a
    // faulty tree.
    for (int t = 0; t < k; t++) {
        if (std::fflush(texts[t]) != 0 || std::ferror(texts[t])) fatal(kTemporaryFileFailed);
    }

    for (int t = 1; t < k; t++) {
        for (int i = 0; i < stored[t]; i++) std::free(tables[t][i]);
        std::free(tables[t]);
    }
    std::free(tables);
    std::free(stored);
    std::free(seen);
    std::free(index.slots);
    std::free(index.sameText);
    *numLabels = n;
    return wordList;
}

}  // namespace quibo
