// One place for the way out of a run: a message line on standard output and status 1.
// Every allocation step names its own message, so a call site reads
//   ForestNode* c = allocate<ForestNode>(1, "Out of memory(2)");
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace quibo {

[[noreturn]] void fatal(const char* line);                 // prints line + '\n', exit(1)
[[noreturn]] void fatalf(const char* format, ...)          // prints the format as given, exit(1)
    __attribute__((format(printf, 1, 2)));

// Zeroed memory for count elements (at least one, so that an empty table never looks like a
// failed allocation), or null when it cannot be had or its size does not fit.
void* tryAllocateBytes(std::size_t count, std::size_t size);

template <class T>
T* tryAllocate(std::size_t count) {
    return static_cast<T*>(tryAllocateBytes(count, sizeof(T)));
}

template <class T>
T* allocate(std::size_t count, const char* outOfMemoryLine) {
    T* p = tryAllocate<T>(count);
    if (p == nullptr) fatal(outOfMemoryLine);
    return p;
}

// Grows an array to count elements, keeping its contents; the new part is not initialised.
template <class T>
T* reallocate(T* p, std::size_t count, const char* outOfMemoryLine) {
    if (count == 0) count = 1;
    if (count > SIZE_MAX / sizeof(T)) fatal(outOfMemoryLine);
    T* q = static_cast<T*>(std::realloc(p, count * sizeof(T)));
    if (q == nullptr) fatal(outOfMemoryLine);
    return q;
}

}  // namespace quibo
