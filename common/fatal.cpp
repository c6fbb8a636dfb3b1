/*
 * Prints a run's last line to standard output and exits with status 1, and allocates zeroed arrays
 * while refusing any byte count that would overflow size_t.
 */
#include "common/fatal.h"

#include <cstdarg>
#include <cstdio>

namespace quibo {

void fatal(const char* line) {
    std::printf("%s\n", line);
    std::exit(1);
}

void fatalf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::exit(1);
}

void* tryAllocateBytes(std::size_t count, std::size_t size) {
    if (count == 0) count = 1;
    if (count > SIZE_MAX / size) return nullptr;
    return std::calloc(count, size);
}

}  // namespace quibo
