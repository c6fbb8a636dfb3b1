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

inline void push(const Entry& e) {
    if (size == capacity) grow();
    entries[size++] = e;
}

// What the log keeps of a field before a write: its address and its old value.
inline Entry entryOf(ForestNode*& field) {
    return Entry{reinterpret_cast<std::uintptr_t>(&field), reinterpret_cast<std::uintptr_t>(field)};
}
inline Entry entryOf(int& field) {
    return Entry{reinterpret_cast<std::uintptr_t>(&field) | 1u, static_cast<std::uintptr_t>(static_cast<unsigned int>(field))};
}

}  // namespace undo

inline bool logging() { return undo::scopes > 0; }

// Writes a link, logging its old value while a search runs.
inline void setLink(ForestNode*& field, ForestNode* value) {
    if (logging()) undo::push(undo::entryOf(field));
    field = value;
}

inline void setNumber(int& field, int value) {
    if (logging()) undo::push(undo::entryOf(field));
    field = value;
}

// The writes of one cut or collapse, logged as setLink and setNumber log them, with one look at
// the log's room for all of them: a cut writes some ten fields, each of which would look again.
// Nothing else may write the log while one is open; it settles the log's size as it closes.
class StepWrites {
public:
    explicit StepWrites(std::size_t most) : logging_(logging()) {
        if (!logging_) return;
        while (undo::capacity - undo::size < most) undo::grow();
        at_ = undo::entries + undo::size;
    }
    ~StepWrites() {
        if (logging_) undo::size = static_cast<std::size_t>(at_ - undo::entries);
    }
    StepWrites(const StepWrites&) = delete;
    StepWrites& operator=(const StepWrites&) = delete;

    bool logs() const { return logging_; }
    void link(ForestNode*& field, ForestNode* value) { write(field, value); }
    void number(int& field, int value) { write(field, value); }

private:
    template <class T>
    void write(T& field, T value) {
        if (logging_) *at_++ = undo::entryOf(field);
        field = value;
    }

    bool logging_;
    undo::Entry* at_ = nullptr;
};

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
