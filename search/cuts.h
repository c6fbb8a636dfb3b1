// Cut operations on a forest pair. Every cut that takes a node from under its parent contracts
// the parent into the sibling, so that inner nodes always keep two children; finished components
// go to the isolated list, newest first.
#pragma once
#include <cstddef>
#include <cstdint>

#include "search/forest_pair.h"
#include "search/undo_log.h"

namespace quibo {

void cutLeafInTree1(ForestNode* x);
void cutLeafInTree2(ForestNode* x);                  // pushes x on the isolated list
void cutNodeInTree2(ForestNode* head, ForestNode* x);   // x becomes a component after the head
int moveIsolated(ForestNode* head);   // 1 moved some, 0 none, -1 met the isolated dummy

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
    void link(ForestNode*& field, ForestNode* value) {
        if (logging_) *at_++ = undo::Entry{reinterpret_cast<std::uintptr_t>(&field), reinterpret_cast<std::uintptr_t>(field)};
        field = value;
    }
    void number(int& field, int value) {
        if (logging_) {
            *at_++ = undo::Entry{reinterpret_cast<std::uintptr_t>(&field) | 1u,
                                 static_cast<std::uintptr_t>(static_cast<unsigned int>(field))};
        }
        field = value;
    }

private:
    bool logging_;
    undo::Entry* at_ = nullptr;
};

}  // namespace quibo
