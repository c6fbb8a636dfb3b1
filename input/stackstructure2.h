// A stack of untyped pointers. Every stack that exists is listed in the registry `head`, and
// every operation first looks its stack up there: an operation on a stack that is not listed
// does nothing and gives its failure result. Nothing here prints or ends the process.
#pragma once

namespace quibo {

struct StackItem {
    void* data;
    StackItem* nextItem;
};

struct Stack {
    StackItem* top;
    Stack* nextStack;
};

extern Stack* head;   // newest stack first

Stack* initStack();                   // null when no memory is left
int sPush(Stack* s, void* data);      // 1, or 0 (unlisted stack, no memory; the caller keeps data)
int isStackEmpty(Stack* s);           // 1 only for a listed, empty stack
void* sPop(Stack* s);                 // null for an unlisted or empty stack
void* sPeek(Stack* s);
void clearStack(Stack* s);            // frees the pointers still on it with their items
void deleteStack(Stack* s);           // clearStack, then unlists and frees the header

}  // namespace quibo
