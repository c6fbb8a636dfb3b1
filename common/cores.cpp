/*
 * Finds the cores the process may run on once, and keeps the number of idle cores in shared memory
 * that this first call maps, so that every process forked afterwards draws on one count. Taking a
 * core lowers the count but never below zero, and giving one back raises it.
 */
#include "common/cores.h"

#include <sched.h>
#include <sys/mman.h>

#include <atomic>
#include <new>

namespace quibo {
namespace {

int cores = 0;
std::atomic<int>* idleCores = nullptr;   // in memory shared by every process of the run

}  // namespace

void* sharedMemory(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

int workerCount() {
    if (cores == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        if (cores < 1) cores = 1;
        if (cores > 1) {
            void* p = sharedMemory(sizeof(std::atomic<int>));
            if (p == nullptr) {
                cores = 1;
            } else {
                // It starts at cores - 1, because the calling process holds one core itself.
                idleCores = new (p) std::atomic<int>(cores - 1);
            }
        }
    }
    return cores;
}

bool takeIdleCore() {
    if (workerCount() == 1) return false;
    int idle = idleCores->load(std::memory_order_relaxed);
    while (idle > 0) {
        if (idleCores->compare_exchange_weak(idle, idle - 1, std::memory_order_acq_rel)) return true;
    }
    return false;
}

void giveBackCore() { idleCores->fetch_add(1, std::memory_order_acq_rel); }

}  // namespace quibo
