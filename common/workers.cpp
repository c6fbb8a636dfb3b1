/*
 * Runs numbered jobs in forked workers and hands their outputs and results on in job order. Each
 * worker claims job numbers from an atomic counter in shared memory and records there the job it
 * runs. It prints into its own temporary file and sends a header with the result and the printed
 * bytes over its pipe. The parent polls the pipes, rebuilds the records and hands on each job as
 * soon as it and every job before it are in. A worker that ends badly stops further jobs, and its
 * unfinished job's partial output is kept until that job's turn ends the run.
 */
#include "common/workers.h"

#include <sched.h>
#include <signal.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "common/fatal.h"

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
                // It starts at cores - 1, because the calling process keeps one core for itself.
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
        // On failure compare_exchange_weak reloads idle, so the loop retries with the current
        // count. If two processes both see 1, only one of them takes it to 0; the other then sees
        // 0 and returns false.
        if (idleCores->compare_exchange_weak(idle, idle - 1, std::memory_order_acq_rel)) return true;
    }
    return false;
}

void giveBackCore() { idleCores->fetch_add(1, std::memory_order_acq_rel); }

pid_t forkWorker() {
    // Whatever is buffered is printed once, by the parent, and never again by a child.
    std::fflush(stdout);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before the death signal was set, the child is already orphaned and
        // getppid differs, so the child leaves at once.
        if (getppid() != parent) _exit(1);
    }
    return pid;
}

void checkWorker(int waitStatus) {
    if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0) return;
    // Status 1 means the worker has printed its own message, so only other endings add this line;
    // every non-zero ending exits with 1.
    if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 1) std::printf("A worker process ended abnormally.\n");
    std::fflush(stdout);
    _exit(1);
}

namespace {

// One job's record on a worker's pipe: what it printed follows the header.
struct JobRecord {
    int job;
    int result;
    // The number of bytes the job printed, which follow this header on the pipe.
    long length;
};

bool writeAll(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        // A partial write goes on from where it stopped and an interrupted one is retried. Any
        // other failure, or a write of zero bytes, gives false.
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// What f holds from its start, in a new array of *length bytes (at least one).
char* contentsOf(std::FILE* f, long* length) {
    // The file is flushed first, so that its size includes what stdio still holds.
    std::fflush(f);
    const off_t size = lseek(fileno(f), 0, SEEK_END);
    *length = size < 0 ? 0 : static_cast<long>(size);
    // With length 0 this still gets one byte, because tryAllocateBytes raises a zero count to one.
    char* text = allocate<char>(static_cast<std::size_t>(*length), "Out of memory(42).");
    long got = 0;
    while (got < *length) {
        const ssize_t r = pread(fileno(f), text + got, static_cast<std::size_t>(*length - got), got);
        if (r < 0 && errno == EINTR) continue;
        // A read error or an early end stops the copy, and length then becomes the bytes actually
        // read.
        if (r <= 0) break;
        got += r;
    }
    *length = got;
    return text;
}

// A worker: takes the next job until none is left and sends back each one's result and output.
[[noreturn]] void serveJobs(std::atomic<int>* next, int* running, int count, std::FILE* out, int pipe,
                            bool ownCore, const std::function<int(int)>& job) {
    // From here on, whatever the job prints through stdout goes to the worker's temporary file.
    dup2(fileno(out), STDOUT_FILENO);
    // fetch_add hands each job number to one worker only. A worker stops once the counter reaches
    // count, which can also happen because the parent stores count.
    for (int j; (j = next->fetch_add(1)) < count;) {
        *running = j;
        // The file is flushed, emptied and rewound, so that it holds only what this job prints.
        std::fflush(stdout);
        // The parent treats status 2 as an abnormal end.
        if (ftruncate(STDOUT_FILENO, 0) != 0 || std::fseek(stdout, 0, SEEK_SET) != 0) _exit(2);
        const int result = job(j);
        long length = 0;
        char* text = contentsOf(stdout, &length);
        const JobRecord record{j, result, length};
        // The header goes first, then the printed bytes; the parent rebuilds records however the
        // pipe splits them.
        if (!writeAll(pipe, &record, sizeof record) || !writeAll(pipe, text, static_cast<std::size_t>(length))) _exit(2);
        std::free(text);
    }
    // Only a worker that took an idle core gives one back; the first worker runs on the parent's
    // core.
    if (ownCore) giveBackCore();
    _exit(0);
}

struct Worker {
    pid_t pid;
    int pipe;            // read end, -1 once closed
    std::FILE* out;      // the worker's standard output, for what a failed job printed
    char* pending;       // bytes read and not yet taken as a record
    long numPending;
};

}  // namespace

void runOrderedJobs(int count, const std::function<int(int)>& job, const std::function<void(int, int)>& done) {
    struct Shared {
        std::atomic<int> next;
        int running[1];
    };
    // There are never more workers than jobs or cores; for example, 3 jobs on 8 cores give 3
    // workers.
    const int most = count < workerCount() ? count : workerCount();
    // running is declared with one element, and the added most ints give it room for one slot per
    // worker.
    const std::size_t sharedBytes = sizeof(Shared) + sizeof(int) * most;
    // With one job or one core, or with no shared memory, the jobs run here in order and print
    // directly.
    Shared* shared = count > 1 && most > 1 ? static_cast<Shared*>(sharedMemory(sharedBytes)) : nullptr;
    if (shared == nullptr) {
        for (int j = 0; j < count; j++) done(j, job(j));
        return;
    }
    const char* const outOfMemory = "Out of memory(42).";
    // The counter is constructed in place, because mmap returns raw memory.
    new (&shared->next) std::atomic<int>(0);
    Worker* workers = allocate<Worker>(most, outOfMemory);
    char** outputs = allocate<char*>(count, outOfMemory);
    long* lengths = allocate<long>(count, outOfMemory);
    int* results = allocate<int>(count, outOfMemory);
    char* state = allocate<char>(count, outOfMemory);   // 0 waiting, 1 done, 2 its worker failed
    pollfd* fds = allocate<pollfd>(most, outOfMemory);
    int* which = allocate<int>(most, outOfMemory);
    // This is the exit status of the first worker that ended badly, and zero while none has.
    int failedStatus = 0;

    // The first worker runs on this process's own core, which stays idle while it waits.
    int numWorkers = 0;
    for (int w = 0; w < most; w++) {
        const bool ownCore = w > 0;
        // Each worker after the first needs an idle core; when none is idle, the run goes on with
        // the workers made so far.
        if (ownCore && !takeIdleCore()) break;
        int fds[2];
        std::FILE* out = std::tmpfile();
        if (out == nullptr || pipe(fds) != 0) {
            if (out != nullptr) std::fclose(out);
            if (ownCore) giveBackCore();
            break;
        }
        // The slot stays -1 until the worker claims a job, so a worker that dies before its first
        // job marks no job failed.
        shared->running[w] = -1;
        const pid_t pid = forkWorker();
        if (pid == 0) {
            close(fds[0]);
            for (int v = 0; v < numWorkers; v++) close(workers[v].pipe);
            serveJobs(&shared->next, &shared->running[w], count, out, fds[1], ownCore, job);
        }
        // Closing the write end here lets the read end report end-of-file when the worker exits,
        // and keeps later children from inheriting it.
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            std::fclose(out);
            if (ownCore) giveBackCore();
            break;
        }
        workers[numWorkers++] = Worker{pid, fds[0], out, nullptr, 0};
    }

    int printed = 0;
    int open = numWorkers;
    while (printed < count) {
        // A job whose worker failed has its partial output printed first, and then checkWorker
        // ends the run.
        while (printed < count && state[printed] != 0) {
            std::fwrite(outputs[printed], 1, static_cast<std::size_t>(lengths[printed]), stdout);
            std::fflush(stdout);
            std::free(outputs[printed]);
            if (state[printed] == 2) checkWorker(failedStatus);
            done(printed, results[printed]);
            printed++;
        }
        if (printed == count) break;
        if (open == 0) {
            // Every worker has ended and this job never came back: a worker ended between jobs,
            // or none could be made.
            if (failedStatus != 0) checkWorker(failedStatus);
            // From now on every job still waiting runs here, one after the other.
            done(printed, job(printed));
            printed++;
            continue;
        }

        int polled = 0;
        for (int w = 0; w < numWorkers; w++) {
            if (workers[w].pipe < 0) continue;
            fds[polled] = pollfd{workers[w].pipe, POLLIN, 0};
            which[polled++] = w;
        }
        if (poll(fds, static_cast<nfds_t>(polled), -1) < 0) continue;
        for (int q = 0; q < polled; q++) {
            if (fds[q].revents == 0) continue;
            Worker& worker = workers[which[q]];
            char chunk[4096];
            // Each ready pipe gets one read per poll, and an interrupted read waits for the next
            // poll.
            const ssize_t n = read(worker.pipe, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                worker.pending = reallocate(worker.pending, static_cast<std::size_t>(worker.numPending + n), outOfMemory);
                std::memcpy(worker.pending + worker.numPending, chunk, static_cast<std::size_t>(n));
                worker.numPending += n;
                // Take every complete record.
                for (;;) {
                    JobRecord record;
                    if (worker.numPending < static_cast<long>(sizeof record)) break;
                    std::memcpy(&record, worker.pending, sizeof record);
                    // For example, on a platform with a 16-byte header and 100 printed bytes, the
                    // record takes 116 bytes; anything shorter waits for more reads.
                    const long size = static_cast<long>(sizeof record) + record.length;
                    if (worker.numPending < size) break;
                    outputs[record.job] = allocate<char>(static_cast<std::size_t>(record.length), outOfMemory);
                    std::memcpy(outputs[record.job], worker.pending + sizeof record, static_cast<std::size_t>(record.length));
                    lengths[record.job] = record.length;
                    results[record.job] = record.result;
                    state[record.job] = 1;
                    worker.numPending -= size;
                    // Whatever follows the record moves to the front of pending for the next
                    // record.
                    std::memmove(worker.pending, worker.pending + size, static_cast<std::size_t>(worker.numPending));
                }
                continue;
            }
            // The worker has closed its pipe: it has ended.
            close(worker.pipe);
            worker.pipe = -1;
            open--;
            int status = 0;
            // The worker is reaped so that its status is known, and the wait is retried when it is
            // interrupted.
            while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
            }
            // This is the job the worker claimed last; if its record never came, the worker died
            // while running it.
            const int j = shared->running[which[q]];
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                if (failedStatus == 0) failedStatus = status;
                shared->next.store(count);   // no further job is started
                // Only a job whose record never arrived takes the file's partial contents and
                // state 2.
                if (j >= 0 && state[j] == 0) {
                    outputs[j] = contentsOf(worker.out, &lengths[j]);
                    state[j] = 2;
                }
            }
        }
    }
    for (int w = 0; w < numWorkers; w++) {
        std::fclose(workers[w].out);
        std::free(workers[w].pending);
    }
    std::free(workers);
    std::free(fds);
    std::free(which);
    std::free(outputs);
    std::free(lengths);
    std::free(results);
    std::free(state);
    munmap(shared, sharedBytes);
}

}  // namespace quibo
