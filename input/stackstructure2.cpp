/*
 * Keeps every live stack on a singly linked registry starting at head. Each operation walks that
 * registry before touching its stack, so a stack not on the registry is refused without being
 * read. Each pushed pointer sits in its own heap item linked from top.
 */
#include "input/stackstructure2.h"

#include <cstdlib>

#include "common/fatal.h"

namespace quibo {

Stack* head = nullptr;

namespace {

// Every operation pays this walk, linear in the number of live stacks.
bool listed(Stack* s) {
    for (Stack* h = head; h != nullptr; h = h->nextStack) {
        if (h == s) return true;
    }
    return false;
}

}  // namespace

Stack* initStack() {
    Stack* s = tryAllocate<Stack>(1);
    if (s == nullptr) return nullptr;
    s->top = nullptr;
    s->nextStack = head;
    head = s;
    return s;
}

int sPush(Stack* s, void* data) {
    if (!listed(s)) return 0;
    StackItem* item = tryAllocate<StackItem>(1);
    if (item == nullptr) return 0;
    item->data = data;
    item->nextItem = s->top;
    s->top = item;
    return 1;
}

int isStackEmpty(Stack* s) { return listed(s) && s->top == nullptr ? 1 : 0; }

void* sPop(Stack* s) {
    if (!listed(s) || s->top == nullptr) return nullptr;
    StackItem* item = s->top;
    void* data = item->data;
    s->top = item->nextItem;
    std::free(item);
    return data;
}

void* sPeek(Stack* s) {
    if (!listed(s) || s->top == nullptr) return nullptr;
    return s->top->data;
}

void clearStack(Stack* s) {
    if (!listed(s)) return;
    while (s->top != nullptr) {
        StackItem* item = s->top;
        s->top = item->nextItem;
        // Popped data goes back to the caller, but data still stacked here is freed with its item.
        std::free(item->data);
        std::free(item);
    }
}

void deleteStack(Stack* s) {
    if (!listed(s)) return;
    clearStack(s);
    // The walk finds the link that points at s and splices past it; listed has just found s, so
    // the loop ends.
    Stack** link = &head;
    while (*link != s) link = &(*link)->nextStack;
    *link = s->nextStack;
    std::free(s);
}

}  // namespace quibo
