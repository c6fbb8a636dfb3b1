#include "search/undo_log.h"

#include <cstdlib>

#include "common/fatal.h"

namespace quibo {
namespace undo {

int scopes = 0;
Entry* entries = nullptr;
std::size_t size = 0;
std::size_t capacity = 0;

void grow() {
    const std::size_t more = capacity < 4096 ? 4096 : capacity * 2;
    // Memory a branch needs to search its pair in place: the message of a copied pair's nodes.
    entries = reallocate(entries, more, "Out of memory(2)");
    capacity = more;
}

}  // namespace undo

void undoTo(std::size_t mark) {
    const undo::Entry* entries = undo::entries;
    // A local count: the writes below cannot then be taken to change it.
    for (std::size_t i = undo::size; i > mark;) {
        const undo::Entry& e = entries[--i];
        if ((e.where & 1u) != 0) {
            *reinterpret_cast<int*>(e.where & ~std::uintptr_t{1}) = static_cast<int>(static_cast<unsigned int>(e.old));
        } else {
            *reinterpret_cast<ForestNode**>(e.where) = reinterpret_cast<ForestNode*>(e.old);
        }
    }
    if (undo::size > mark) undo::size = mark;
}

void releaseUndoLog() {
    std::free(undo::entries);
    undo::entries = nullptr;
    undo::size = 0;
    undo::capacity = 0;
}

}  // namespace quibo
