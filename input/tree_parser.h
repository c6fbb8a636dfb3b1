// Turns one numbered tree text into an edge-list file: the dummy's number, then two lines
// "parent child" per internal node in the order of creation (the later subtree first), and the
// added root's two lines last, the dummy first.
#pragma once
#include <cstdint>
#include <cstdio>

namespace quibo {

struct Token {
    std::uint8_t isNumber;
    union {
        std::int32_t value;   // number tokens; after a join, the node the token stands for
        char character;       // one-character tokens
    };
};

extern char* buffer;   // the text being parsed, ended by a NUL

// Numbers stop growing here, so that no run of digits overflows.
constexpr int kLargestNumber = 1000000000;

Token* nextToken(int* index);        // null when no memory is left for the token
std::FILE* readInData(std::FILE* text);   // closes text; returns the edge-list file at its end

}  // namespace quibo
