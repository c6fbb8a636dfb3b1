#include <gtest/gtest.h>

#include <cstdlib>

#include "input/stackstructure2.h"

using namespace quibo;

namespace {

// Pointers handed to a stack must be heap memory: clearing and deleting free them.
int* newInt(int v) {
    int* p = static_cast<int*>(std::malloc(sizeof(int)));
    *p = v;
    return p;
}

class StackTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(head, nullptr) << "a stack of an earlier test is still listed"; }
    void TearDown() override {
        while (head != nullptr) deleteStack(head);
    }
};

TEST_F(StackTest, NewStackIsEmptyAndListedFirst) {
    Stack* s = initStack();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(head, s);
    EXPECT_EQ(s->top, nullptr);
    EXPECT_EQ(isStackEmpty(s), 1);
    EXPECT_EQ(sPop(s), nullptr);
    EXPECT_EQ(sPeek(s), nullptr);
}

TEST_F(StackTest, PopsInReverseOrderAndPeekDoesNotPop) {
    Stack* s = initStack();
    int* a = newInt(1);
    int* b = newInt(2);
    ASSERT_EQ(sPush(s, a), 1);
    ASSERT_EQ(sPush(s, b), 1);
    EXPECT_EQ(isStackEmpty(s), 0);
    EXPECT_EQ(sPeek(s), b);
    EXPECT_EQ(sPeek(s), b);
    EXPECT_EQ(sPop(s), b);
    EXPECT_EQ(sPop(s), a);
    EXPECT_EQ(sPop(s), nullptr);
    EXPECT_EQ(isStackEmpty(s), 1);
    std::free(a);
    std::free(b);
}

TEST_F(StackTest, ClearFreesTheItemsAndTheStackStaysUsable) {
    Stack* s = initStack();
    sPush(s, newInt(1));
    sPush(s, newInt(2));
    clearStack(s);   // the leak checker sees both pointers freed
    EXPECT_EQ(head, s);
    EXPECT_EQ(isStackEmpty(s), 1);
    int* c = newInt(3);
    ASSERT_EQ(sPush(s, c), 1);
    EXPECT_EQ(sPeek(s), c);
    deleteStack(s);   // frees c with the stack
    EXPECT_EQ(head, nullptr);
}

TEST_F(StackTest, DeletedStackGivesFailureResults) {
    Stack* s = initStack();
    sPush(s, newInt(1));
    deleteStack(s);
    EXPECT_EQ(head, nullptr);
    // Only the address is compared against the registry; nothing is read through it.
    int* kept = newInt(7);
    EXPECT_EQ(isStackEmpty(s), 0);
    EXPECT_EQ(sPush(s, kept), 0);
    EXPECT_EQ(sPop(s), nullptr);
    EXPECT_EQ(sPeek(s), nullptr);
    clearStack(s);
    deleteStack(s);
    EXPECT_EQ(*kept, 7);   // still the caller's
    std::free(kept);
}

TEST_F(StackTest, NullStackIsNotListed) {
    int* kept = newInt(1);
    EXPECT_EQ(isStackEmpty(nullptr), 0);
    EXPECT_EQ(sPush(nullptr, kept), 0);
    EXPECT_EQ(sPop(nullptr), nullptr);
    EXPECT_EQ(sPeek(nullptr), nullptr);
    clearStack(nullptr);
    deleteStack(nullptr);
    std::free(kept);
}

TEST_F(StackTest, TwoStacksAreIndependent) {
    Stack* older = initStack();
    Stack* newer = initStack();
    ASSERT_NE(older, newer);
    EXPECT_EQ(head, newer);
    EXPECT_EQ(newer->nextStack, older);
    EXPECT_EQ(older->nextStack, nullptr);

    int* a = newInt(1);
    int* b = newInt(2);
    sPush(older, a);
    sPush(newer, b);
    EXPECT_EQ(sPeek(older), a);
    EXPECT_EQ(sPeek(newer), b);

    deleteStack(newer);   // the older one, deeper in the registry, keeps its items
    EXPECT_EQ(head, older);
    EXPECT_EQ(sPeek(older), a);

    Stack* third = initStack();
    Stack* fourth = initStack();
    deleteStack(third);   // unlinking from the middle of the registry
    EXPECT_EQ(head, fourth);
    EXPECT_EQ(fourth->nextStack, older);
    EXPECT_EQ(sPop(older), a);
    std::free(a);
}

}  // namespace
