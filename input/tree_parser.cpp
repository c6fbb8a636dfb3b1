/*
 * Turns one parenthesized tree text into a temporary edge file. The first line holds the dummy
 * leaf's id, one above the largest number in the text. After it, each inner node appears as two
 * lines of parent and child. A stack reduces the tokens: a number meeting a separator after
 * another number joins both under a fresh id, and a closing parenthesis unwraps its content. An
 * added root then joins the dummy and the tree's root.
 */
#include "input/tree_parser.h"

#include <cstdlib>

#include "common/fatal.h"
#include "input/stackstructure2.h"
#include "input/tree_reader.h"

namespace quibo {

char* buffer = nullptr;

namespace {

const char* const kOutOfMemory = "Out of memory(6).";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The product is formed in long long, so it cannot overflow before the clamp; values stay at or
// below kLargestNumber.
int growNumber(int value, char digit) {
    long long grown = static_cast<long long>(value) * 10 + (digit - '0');
    return grown > kLargestNumber ? kLargestNumber : static_cast<int>(grown);
}

bool isCharacter(const Token* t, char c) { return t != nullptr && !t->isNumber && t->character == c; }

struct Parse {
    std::FILE* edges;
    Stack* stack;

    // Frees the file, the text and the stack together with any tokens still on it, since
    // deleteStack frees their data; then fatal ends the run.
    [[noreturn]] void stop(const char* message) {
        std::fclose(edges);
        std::free(buffer);
        buffer = nullptr;
        deleteStack(stack);
        fatal(message);
    }

    Token* read(int* index) {
        Token* t = nextToken(index);
        if (t == nullptr) stop(kOutOfMemory);
        return t;
    }

    void push(Token* t) {
        if (!sPush(stack, t)) {
            std::free(t);
            stop(kOutOfMemory);
        }
    }
};

}  // namespace

Token* nextToken(int* index) {
    Token* t = tryAllocate<Token>(1);
    if (t == nullptr) return nullptr;
    char c = buffer[*index];
    if (isDigit(c)) {
        t->isNumber = 1;
        t->value = 0;
        while (isDigit(buffer[*index])) t->value = growNumber(t->value, buffer[(*index)++]);
    } else {
        t->isNumber = 0;
        // The text always ends with its ';'; a NUL reached first ends it all the same.
        t->character = c == '\0' ? ';' : c;
        if (c != '\0') (*index)++;
    }
    return t;
}

std::FILE* readInData(std::FILE* text) {
    std::fseek(text, 0, SEEK_END);
    long length = std::ftell(text);
    if (length < 0) length = 0;
    buffer = allocate<char>(static_cast<std::size_t>(length) + 1, kOutOfMemory);
    std::rewind(text);
    buffer[0] = '\0';
    // fgets stops at the first newline, so only the text's first line is parsed.
    if (std::fgets(buffer, static_cast<int>(length + 1), text) == nullptr) buffer[0] = '\0';
    std::fclose(text);

    int largest = 0;
    for (int i = 0; buffer[i] != '\0';) {
        if (!isDigit(buffer[i])) {
            i++;
            continue;
        }
        int value = 0;
        while (isDigit(buffer[i])) value = growNumber(value, buffer[i++]);
        if (value > largest) largest = value;
    }
    // For "(1,(2,3));" the largest label is 3, so the dummy is 4, the joins take 5 and 6, and the
    // added root is 7: n+1 and 2n+1 for n=3.
    const int dummy = largest + 1;
    int counter = dummy;

    std::FILE* edges = std::tmpfile();
    if (edges == nullptr) {
        std::free(buffer);
        buffer = nullptr;
        fatal(kTemporaryFileFailed);
    }
    std::fprintf(edges, "%d\n", dummy);

    Stack* stack = initStack();
    if (stack == nullptr) {
        std::fclose(edges);
        std::free(buffer);
        buffer = nullptr;
        fatal("Failed to initialize the stack.");
    }
    Parse parse{edges, stack};

    int index = 0;
    Token* token = parse.read(&index);
    while (!isCharacter(token, ';')) {
        // The empty-stack case is taken first, so the sPeek below always finds a token.
        if (isStackEmpty(stack) || isCharacter(token, ',') || isCharacter(token, '(')) {
            parse.push(token);
            token = parse.read(&index);
        } else if (isCharacter(token, ')')) {
            std::free(token);
            Token* inner = static_cast<Token*>(sPop(stack));
            Token* open = static_cast<Token*>(sPop(stack));
            if (!isCharacter(open, '(')) {
                std::free(inner);
                std::free(open);
                parse.stop("Bad expression 4.");
            }
            std::free(open);
            token = inner;
        } else if (token->isNumber) {
            // Two numbers in a row with nothing between them are rejected.
            Token* top = static_cast<Token*>(sPeek(stack));
            if (top->isNumber) {
                std::free(token);
                parse.stop("Bad expression 6.");
            }
            if (isCharacter(top, '(')) {
                parse.push(token);
                token = parse.read(&index);
                continue;
            }
            Token* separator = static_cast<Token*>(sPop(stack));
            Token* left = static_cast<Token*>(sPop(stack));
            if (left == nullptr || !left->isNumber) {
                std::free(token);
                std::free(separator);
                std::free(left);
                parse.stop("Bad expression 7.");
            }
            // Ids grow with each join, so every parent is numbered above its children, as the edge
            // reader and the lowest-common-ancestor table require.
            int joined = ++counter;
            // The later subtree is written first; readEdgeGroup makes the first child leftChild,
            // so leftChild is the later subtree.
            std::fprintf(edges, "%d %d\n", joined, token->value);
            std::fprintf(edges, "%d %d\n", joined, left->value);
            // The joined token carries the new id and is looked at again in the next round, so it
            // can join further with what lies to its left.
            token->value = joined;
            std::free(separator);
            std::free(left);
        } else {
            // The text holds no other character; keep it like any token so the parse goes on.
            parse.push(token);
            token = parse.read(&index);
        }
    }

    // When the stack's final state is bad, a message is printed and the last id made stands in as
    // the root.
    int root = counter;
    if (isStackEmpty(stack)) {
        std::printf("Empty expression.\n");
    } else {
        Token* last = static_cast<Token*>(sPop(stack));
        if (!isStackEmpty(stack)) {
            std::printf("Bad expression 1.\n");
        } else if (!last->isNumber) {
            std::printf("Bad expression 2.\n");
        } else {
            root = last->value;
        }
        std::free(last);
    }
    std::free(token);
    deleteStack(stack);
    std::free(buffer);
    buffer = nullptr;
    // The dummy is written first, so it becomes the added root's leftChild; the added root takes
    // counter+1.
    std::fprintf(edges, "%d %d\n", counter + 1, dummy);
    std::fprintf(edges, "%d %d\n", counter + 1, root);
    // Unwritten edges would read as an empty tree.
    if (std::fflush(edges) != 0 || std::ferror(edges)) fatal(kTemporaryFileFailed);
    return edges;
}

}  // namespace quibo
