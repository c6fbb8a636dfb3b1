#include "driver/entry.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/fatal.h"
#include "common/processes.h"
#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/input_trees.h"
#include "input/tree_reader.h"

namespace quibo {
namespace {

int usage() {
    std::printf("Usage: Quibo treeFile.newick [Time_Bound_in_Seconds]\n");
    std::printf("\n");
    std::printf("1. Save the file Quibo.exe in a folder (say, folderA);\n");
    std::printf("2. Run cmd.exe and use the \"cd\" command to move to \"folderA\";\n");
    std::printf("3. Create a file (say, treeFile.newick) containing at least two trees in Newick format;\n");
    std::printf("4. Save the file (treeFile.newick) in \"folderA\";\n");
    std::printf("5. Type \"Quibo treeFile.newick Time_Bound_in_Seconds\" or \n");
    std::printf("        \"Quibo treeFil.newick\" in the command line.\n");
    std::printf("\n");
    char c = 0;
    do {
        std::printf("okay? Y(yes)");
        std::fflush(stdout);
        if (std::scanf("%c", &c) != 1) break;
    } while (c != 'Y' && c != 'y');
    return 1;
}

// The searches walk the trees recursively, as deep as a tree is high, and a caterpillar is as
// high as it has leaves. Two caterpillars of 200,000 leaves need about 16 bytes per node in an
// optimised build and 64 in a sanitizer build; the rest is margin, and only the pages used are
// ever touched.
constexpr std::size_t kBaseStackBytes = std::size_t{8} << 20;
constexpr std::size_t kStackBytesPerNode = 512;

int phases() {
    pairwiseDistances();
    quickUpperBound = spanningTreeBound();
    reorderTrees();
    printSummary(quickUpperBound);
    multiTreeBounds();
    rhBoundAndClose();
    releaseSolver();
    return 0;
}

// The tree reader rewinds the file for each of its passes. Every pass must see the same text,
// which a file that another process rewrites meanwhile does not give, and a pipe or a process
// substitution cannot be rewound at all: the file is read once into an anonymous temporary file,
// and the run goes on from that copy. A file that cannot be read whole counts as one that cannot
// be opened.
std::FILE* privateCopy(std::FILE* file, const char* path) {
    std::FILE* copy = std::tmpfile();
    if (copy == nullptr) fatal(kTemporaryFileFailed);
    constexpr std::size_t kChunk = std::size_t{1} << 16;
    char* chunk = allocate<char>(kChunk, "Out of memory(33)");
    for (std::size_t n; (n = std::fread(chunk, 1, kChunk, file)) > 0;) {
        if (std::fwrite(chunk, 1, n, copy) != n) fatal(kTemporaryFileFailed);
    }
    if (std::ferror(file)) fatalf("Failed to open %s\n", path);
    if (std::fflush(copy) != 0 || std::ferror(copy)) fatal(kTemporaryFileFailed);
    std::free(chunk);
    std::fclose(file);
    std::rewind(copy);
    return copy;
}

struct Work {
    int (*run)();
    int status;
};

void* runWork(void* work) {
    Work* w = static_cast<Work*>(work);
    w->status = w->run();
    return nullptr;
}

}  // namespace

int runOnStack(std::size_t stackBytes, int (*work)()) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        Work w{work, 1};
        pthread_t thread;
        const bool made = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                          pthread_create(&thread, &attributes, runWork, &w) == 0;
        pthread_attr_destroy(&attributes);
        if (made) {
            pthread_join(thread, nullptr);
            return w.status;
        }
    }
    // No thread can be made (a limit on processes counts threads too): the calling thread does
    // the work when its stack may grow as far.
    if (!callingStackHolds(stackBytes)) fatal("Out of memory(41).");
    return work();
}

bool callingStackHolds(std::size_t stackBytes) {
    rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0) return false;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < stackBytes) return false;
    // A stack grows only within the address space left: as far as a mapping of its size could
    // be made now.
    if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
    if (limit.rlim_cur == RLIM_INFINITY) return true;
    void* probe = mmap(nullptr, stackBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) return false;
    munmap(probe, stackBytes);
    return true;
}

std::size_t stackBytesFor(int nodes) {
    return kBaseStackBytes + kStackBytesPerNode * static_cast<std::size_t>(nodes);
}

int parseTimeBound(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) text++;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    long long value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

void loadInputTrees(const char* path) {
    std::FILE* treeFile = std::fopen(path, "rb");
    if (treeFile == nullptr) fatalf("Failed to open %s\n", path);
    loadInputTreesFrom(treeFile, path);
}

void loadInputTreesFrom(std::FILE* file, const char* path) {
    std::FILE* treeFile = privateCopy(file, path);
    numTrees = 0;
    for (int c; (c = std::getc(treeFile)) != EOF;) {
        if (c == ';') numTrees++;
    }
    if (std::ferror(treeFile)) fatalf("Failed to open %s\n", path);
    if (numTrees < 2) fatal("At least two trees are necessary.");

    // Every array of this step fails with the one message: the order they are taken in never shows.
    const char* const outOfMemory = "Out of memory(33)";
    std::FILE** texts = allocate<std::FILE*>(numTrees, outOfMemory);
    std::FILE** edgeLists = allocate<std::FILE*>(numTrees, outOfMemory);
    int* leafCounts = allocate<int>(numTrees, outOfMemory);
    allocateRunArrays(outOfMemory);

    wordList = readInNewick(treeFile, texts, &numLabels);
    std::fclose(treeFile);
    buildInputTrees(texts, edgeLists, leafCounts, allocateDistanceRow, path);
}

int quiboMain(int argc, char** argv) {
    holdStandardDescriptors();
    if (argc != 2 && argc != 3) return usage();
    resetInheritedSignals();
    if (argc == 3) {
        timeBound = parseTimeBound(argv[2]);
        if (timeBound < 1) noRH = 1;
    }

    loadInputTrees(argv[1]);
    startTime = std::time(nullptr);
    const int status = runOnStack(stackBytesFor(total), phases);
    return outputComplete() ? status : 1;
}

}  // namespace quibo
