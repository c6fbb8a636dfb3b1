// The searches change their forest pair in place and take the changes back on the way out, so
// that a branch costs its own cuts and not a copy of the whole pair. While a search runs, every
// link or number that a cut, a contraction or the reduction writes is logged with its old value
// first, and a node taken out of the forest is kept rather than freed: undoing the log back to a
// mark puts every link back, and with the links the nodes. Outside a search nothing is logged, and
// the same operations free what they take out.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input/forest_node.h"

namespace quibo {

namespace undo {

struct Entry {
    std::uintptr_t where;   // the field's address; bit 0 set for an int field
    std::uintptr_t old;
};

extern int scopes;             // searches in progress that restore their pair on return
extern Entry* entries;
extern std::size_t size;
extern std::size_t capacity;

void grow();

inline void push(std::uintptr_t where, std::uintptr_t old) {
    if (size == capacity) grow();
    entries[size++] = Entry{where, old};
}

}  // namespace undo

inline bool logging() { return undo::scopes > 0; }

// Writes a link, logging its old value while a search runs.
inline void setLink(ForestNode*& field, ForestNode* value) {
    if (logging()) undo::push(reinterpret_cast<std::uintptr_t>(&field), reinterpret_cast<std::uintptr_t>(field));
    field = value;
}

inline void setNumber(int& field, int value) {
    if (logging()) {
        undo::push(reinterpret_cast<std::uintptr_t>(&field) | 1u,
                   static_cast<std::uintptr_t>(static_cast<unsigned int>(field)));
    }
    field = value;
}

// A search's entry opens a scope and its exit closes it, after undoing back to its mark.
inline std::size_t undoMark() { return undo::size; }
void undoTo(std::size_t mark);

class UndoScope {
public:
    UndoScope() : mark_(undoMark()) { undo::scopes++; }
    ~UndoScope() {
        undoTo(mark_);
        undo::scopes--;
    }
    UndoScope(const UndoScope&) = delete;
    UndoScope& operator=(const UndoScope&) = delete;

private:
    std::size_t mark_;
};

void releaseUndoLog();   // gives the log's memory back; only with no search in progress

}  // namespace quibo
