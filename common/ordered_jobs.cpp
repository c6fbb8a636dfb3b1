#include "common/ordered_jobs.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/cores.h"
#include "common/fatal.h"
#include "common/processes.h"

namespace quibo {
namespace {

const char* const kOutOfMemory = "Out of memory(42).";

// One job's record on a worker's pipe: what it printed follows the header.
struct JobRecord {
    int job;
    int result;
    long length;   // kOutputLost when what the job printed could not be kept
};

constexpr long kOutputLost = -1;

// Workers cost their forks, their exits and the pages copied for them: some milliseconds, more
// than a whole run of short jobs takes here. So the jobs run here while the run is young, and
// only the jobs left once it has lasted this long go to workers, when they look long enough
// (at the mean time of the jobs done) to pay for them.
constexpr long long kYoungNanoseconds = 20000000;

// Whether the jobs left, after those done in the nanoseconds elapsed, go to workers.
bool workersPay(int left, int done, long long elapsed) {
    if (left < 2 || elapsed < kYoungNanoseconds || workerCount() < 2) return false;
    return static_cast<double>(elapsed) * left >= static_cast<double>(kYoungNanoseconds) * done;
}

// What f holds from its start, in a new array of *length bytes (at least one); *length is
// kOutputLost when f could not be written or read back whole.
char* contentsOf(std::FILE* f, long* length) {
    const bool written = std::fflush(f) == 0 && !std::ferror(f);
    const off_t size = lseek(fileno(f), 0, SEEK_END);
    *length = written && size >= 0 ? static_cast<long>(size) : kOutputLost;
    char* text = allocate<char>(*length > 0 ? static_cast<std::size_t>(*length) : 1, kOutOfMemory);
    long got = 0;
    while (got < *length) {
        const ssize_t r = pread(fileno(f), text + got, static_cast<std::size_t>(*length - got), got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            *length = kOutputLost;
            break;
        }
        got += r;
    }
    return text;
}

// A worker: takes the next job until none is left and sends back each one's result and output.
// A job whose output is lost is the last one: the run ends in its turn.
[[noreturn]] void serveJobs(std::atomic<int>* next, int* running, int count, std::FILE* out, int pipe,
                            bool ownCore, const std::function<int(int)>& job) {
    std::fflush(stdout);
    servesOrderedJobs = true;
    if (dup2(fileno(out), STDOUT_FILENO) < 0) _exit(kEndedAbnormally);
    // The parent's output is the parent's to judge; from here on stdout is this worker's file.
    std::clearerr(stdout);
    for (int j; (j = next->fetch_add(1)) < count;) {
        *running = j;
        if (ftruncate(STDOUT_FILENO, 0) != 0 || std::fseek(stdout, 0, SEEK_SET) != 0) _exit(kEndedAbnormally);
        const int result = job(j);
        long length = 0;
        char* text = contentsOf(stdout, &length);
        const JobRecord record{j, result, length};
        if (!writeAll(pipe, &record, sizeof record) ||
            (length > 0 && !writeAll(pipe, text, static_cast<std::size_t>(length))))
            _exit(kEndedAbnormally);
        std::free(text);
        if (length == kOutputLost) {
            next->store(count);
            break;
        }
    }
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

struct Shared {
    std::atomic<int> next;
    int running[1];   // one per worker: the job it runs, -1 before its first
};

// The parent's side of one run of jobs.
class JobRun {
public:
    JobRun(int first, int count, int most, Shared* shared, const std::function<int(int)>& job,
           const std::function<void(int, int)>& done)
        : count_(count), most_(most), shared_(shared), job_(job), done_(done), printed_(first) {
        workers_ = allocate<Worker>(most, kOutOfMemory);
        pids_ = allocate<pid_t>(most, kOutOfMemory);
        outputs_ = allocate<char*>(count, kOutOfMemory);
        lengths_ = allocate<long>(count, kOutOfMemory);
        results_ = allocate<int>(count, kOutOfMemory);
        state_ = allocate<char>(count, kOutOfMemory);
        std::memset(state_, 0, static_cast<std::size_t>(count));
        fds_ = allocate<pollfd>(most, kOutOfMemory);
        which_ = allocate<int>(most, kOutOfMemory);
    }
    ~JobRun() {
        for (int w = 0; w < numWorkers_; w++) {
            std::fclose(workers_[w].out);
            std::free(workers_[w].pending);
        }
        for (void* p : {static_cast<void*>(workers_), static_cast<void*>(pids_), static_cast<void*>(outputs_),
                        static_cast<void*>(lengths_), static_cast<void*>(results_), static_cast<void*>(state_),
                        static_cast<void*>(fds_), static_cast<void*>(which_)}) {
            std::free(p);
        }
    }
    JobRun(const JobRun&) = delete;
    JobRun& operator=(const JobRun&) = delete;

    void run() {
        startWorkers();
        while (printed_ < count_) {
            handOnFinished();
            if (printed_ == count_) break;
            if (open_ == 0) {
                // Every worker has ended and this job never came back: a worker ended between
                // jobs, or none could be made.
                if (failedStatus_ != 0) checkWorker(failedStatus_);
                const int result = job_(printed_);
                endUnlessOutputComplete();
                done_(printed_, result);
                printed_++;
                continue;
            }
            readWorkers();
        }
        // Every result is in; the workers are ending or have ended.
        for (int w = 0; w < numWorkers_; w++) {
            while (workers_[w].pipe >= 0) readWorker(w);
        }
    }

private:
    // The first worker runs on this process's own core, which stays idle while it waits.
    void startWorkers() {
        for (int w = 0; w < most_; w++) {
            const bool ownCore = w > 0;
            if (ownCore && !takeIdleCore()) break;
            int ends[2];
            std::FILE* out = std::tmpfile();
            if (out == nullptr || pipe(ends) != 0) {
                if (out != nullptr) std::fclose(out);
                if (ownCore) giveBackCore();
                break;
            }
            shared_->running[w] = -1;
            const pid_t pid = forkWorker();
            if (pid == 0) {
                close(ends[0]);
                for (int v = 0; v < numWorkers_; v++) close(workers_[v].pipe);
                serveJobs(&shared_->next, &shared_->running[w], count_, out, ends[1], ownCore, job_);
            }
            close(ends[1]);
            if (pid < 0) {
                close(ends[0]);
                std::fclose(out);
                if (ownCore) giveBackCore();
                break;
            }
            workers_[numWorkers_] = Worker{pid, ends[0], out, nullptr, 0};
            pids_[numWorkers_++] = pid;
        }
        open_ = numWorkers_;
    }

    // Ends the other workers first, so that none outlives the run.
    [[noreturn]] void fail(int status) {
        endChildren(pids_, numWorkers_);
        checkWorker(status);
        _exit(1);
    }
    [[noreturn]] void lost() {
        endChildren(pids_, numWorkers_);
        workerLost();
    }

    void handOnFinished() {
        while (printed_ < count_ && state_[printed_] != 0) {
            const long length = lengths_[printed_];
            if (length > 0 && !relayOutput(outputs_[printed_], static_cast<std::size_t>(length))) fail(1 << 8);
            std::free(outputs_[printed_]);
            if (state_[printed_] == 2) fail(failedStatus_);
            if (length == kOutputLost) {
                endChildren(pids_, numWorkers_);
                fatal("A worker process could not write its output.");
            }
            done_(printed_, results_[printed_]);
            printed_++;
        }
    }

    void readWorkers() {
        int polled = 0;
        for (int w = 0; w < numWorkers_; w++) {
            if (workers_[w].pipe < 0) continue;
            fds_[polled] = pollfd{workers_[w].pipe, POLLIN, 0};
            which_[polled++] = w;
        }
        if (poll(fds_, static_cast<nfds_t>(polled), -1) < 0) {
            if (errno == EINTR) return;
            lost();
        }
        for (int q = 0; q < polled; q++) {
            if (fds_[q].revents != 0) readWorker(which_[q]);
        }
    }

    // Takes what worker w has sent; at the end of its pipe, the worker itself.
    void readWorker(int w) {
        Worker& worker = workers_[w];
        char chunk[4096];
        const ssize_t n = read(worker.pipe, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) return;
            lost();
        }
        if (n > 0) {
            take(worker, chunk, n);
            return;
        }
        close(worker.pipe);
        worker.pipe = -1;
        open_--;
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0) {
            if (errno != EINTR) lost();
        }
        pids_[w] = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        if (printed_ == count_) fail(status);
        if (failedStatus_ == 0) failedStatus_ = status;
        shared_->next.store(count_);   // no further job is started
        const int j = shared_->running[w];
        if (j >= 0 && state_[j] == 0) {
            outputs_[j] = contentsOf(worker.out, &lengths_[j]);
            state_[j] = 2;
        }
        // A job that printed its own message ends the run in its turn, as it would on one core;
        // a worker that died tells nothing that waiting could add to.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) endAtOnce(status);
    }

    // Ends the other workers, hands on the results that stand in order, and ends the run.
    [[noreturn]] void endAtOnce(int status) {
        endChildren(pids_, numWorkers_);
        for (int w = 0; w < numWorkers_; w++) {
            if (workers_[w].pipe >= 0) drain(workers_[w]);
        }
        handOnFinished();
        fail(status);
    }

    // Takes the records a worker that has been ended had sent.
    void drain(Worker& worker) {
        char chunk[4096];
        for (ssize_t n; (n = read(worker.pipe, chunk, sizeof chunk)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            take(worker, chunk, n);
        }
        close(worker.pipe);
        worker.pipe = -1;
        open_--;
    }

    void take(Worker& worker, const char* chunk, ssize_t n) {
        worker.pending = reallocate(worker.pending, static_cast<std::size_t>(worker.numPending + n), kOutOfMemory);
        std::memcpy(worker.pending + worker.numPending, chunk, static_cast<std::size_t>(n));
        worker.numPending += n;
        takeRecords(worker);
    }

    void takeRecords(Worker& worker) {
        for (;;) {
            JobRecord record;
            if (worker.numPending < static_cast<long>(sizeof record)) return;
            std::memcpy(&record, worker.pending, sizeof record);
            const long length = record.length > 0 ? record.length : 0;
            const long size = static_cast<long>(sizeof record) + length;
            if (worker.numPending < size) return;
            outputs_[record.job] = allocate<char>(static_cast<std::size_t>(length), kOutOfMemory);
            std::memcpy(outputs_[record.job], worker.pending + sizeof record, static_cast<std::size_t>(length));
            lengths_[record.job] = record.length;
            results_[record.job] = record.result;
            state_[record.job] = 1;
            worker.numPending -= size;
            std::memmove(worker.pending, worker.pending + size, static_cast<std::size_t>(worker.numPending));
        }
    }

    const int count_, most_;
    Shared* const shared_;
    const std::function<int(int)>& job_;
    const std::function<void(int, int)>& done_;
    Worker* workers_;
    pid_t* pids_;        // the workers not yet waited for; -1 once waited for
    char** outputs_;
    long* lengths_;
    int* results_;
    char* state_;        // 0 waiting, 1 done, 2 its worker failed
    pollfd* fds_;
    int* which_;
    int numWorkers_ = 0;
    int open_ = 0;
    int printed_;        // jobs before it are handed on (those before the run's first ran here)
    int failedStatus_ = 0;
};

}  // namespace

void runOrderedJobs(int count, const std::function<int(int)>& job, const std::function<void(int, int)>& done) {
    const long long start = monotonicNanoseconds();
    int first = 0;
    for (; first < count; first++) {
        if (workersPay(count - first, first, monotonicNanoseconds() - start)) break;
        const int result = job(first);
        endUnlessOutputComplete();
        done(first, result);
    }
    if (first == count) return;
    const int left = count - first;
    const int most = left < workerCount() ? left : workerCount();
    const std::size_t sharedBytes = sizeof(Shared) + sizeof(int) * most;
    Shared* shared = static_cast<Shared*>(sharedMemory(sharedBytes));
    if (shared == nullptr) {
        for (int j = first; j < count; j++) {
            const int result = job(j);
            endUnlessOutputComplete();
            done(j, result);
        }
        return;
    }
    new (&shared->next) std::atomic<int>(first);
    {
        JobRun run(first, count, most, shared, job, done);
        run.run();
    }
    munmap(shared, sharedBytes);
}

}  // namespace quibo
