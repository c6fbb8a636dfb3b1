// Runs under the limits and odd conditions a user's shell may set: a small stack, a file-size
// limit, a full temporary folder, a tree file rewritten while it is read, and output that cannot
// be written. Each ends with the report or with one line and status 1, never with a signal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/entry.h"
#include "input/input_trees.h"
#include "test_support.h"

namespace quibo {
namespace {

using test::ChildResult;
using test::fixturePath;
using test::inChild;
using test::RunResult;
using test::runCommand;
using test::withoutSeconds;

const std::string kFiveTrees = std::string(QUIBO_EXAMPLES) + "/five_trees.nwk";

RunResult runUnder(const std::string& shellSetup, const std::string& arguments) {
    return runCommand("bash -c '" + shellSetup + "; exec " QUIBO_BINARY " " + arguments + "' < /dev/null 2>/dev/null");
}

// The reader's buffers live on the heap and the searches on a stack of their own, so the main
// thread's stack limit only has to let the process start.
TEST(StackLimit, SmallMainStackGivesTheReport) {
    const RunResult plain = test::runQuibo(kFiveTrees);
    for (const char* kib : {"64", "128"}) {
        const RunResult r = runUnder(std::string("ulimit -s ") + kib, kFiveTrees);
        EXPECT_EQ(r.status, 0) << kib;
        EXPECT_EQ(withoutSeconds(r.out), withoutSeconds(plain.out)) << kib;
    }
}

struct FileSizeCase {
    const char* name;
    const char* setup;
    bool largePair;   // a pair of 1,000 labels in place of the five trees
};

void PrintTo(const FileSizeCase& c, std::ostream* os) { *os << c.name; }

class FileSizeLimit : public ::testing::TestWithParam<FileSizeCase> {};

// Whether the signal of the limit kills or is ignored, every temporary write is checked.
TEST_P(FileSizeLimit, EndsWithTheTemporaryFileLine) {
    const FileSizeCase& c = GetParam();
    const std::string file = c.largePair ? test::writeTempFile(test::caterpillarPair(1000)) : kFiveTrees;
    const RunResult r = runUnder(c.setup, file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Failed to open a temporary file\n");
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit,
                         ::testing::Values(FileSizeCase{"NothingAtAll", "ulimit -f 0", false},
                                           FileSizeCase{"NothingSignalIgnored", "trap \"\" XFSZ; ulimit -f 0", false},
                                           FileSizeCase{"SixteenBlocks", "ulimit -f 16", true},
                                           FileSizeCase{"SixteenBlocksSignalIgnored",
                                                        "trap \"\" XFSZ; ulimit -f 16", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A temporary folder that is full from the start: a tmpfs of 16 KiB over /tmp, filled, in a
// mount namespace of its own. The program and the trees are reached through descriptors opened
// before, as the checkout may lie under /tmp.
TEST(FullTemporaryFolder, EndsWithTheTemporaryFileLine) {
    if (geteuid() != 0 || runCommand("unshare -m true 2>/dev/null").status != 0)
        GTEST_SKIP() << "needs root and mount namespaces";
    const RunResult r = runCommand(
        "unshare -m bash -c 'exec 3<" QUIBO_BINARY " 4<" + kFiveTrees +
        "; mount -t tmpfs -o size=16k tmpfs /tmp && { head -c 65536 /dev/zero > /tmp/fill; } 2>/dev/null; "
        "exec /proc/self/fd/3 /proc/self/fd/4' < /dev/null 2>/dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Failed to open a temporary file\n");
}

// A tree file that another process rewrites between two reads: here a stream that shows the
// other text after every seek. The trees come from one reading of the file, the first text.
struct ChangingFile {
    const char* texts[2];
    int showing = 0;
    std::size_t at = 0;
};

ssize_t readChanging(void* cookie, char* buffer, std::size_t size) {
    ChangingFile* f = static_cast<ChangingFile*>(cookie);
    const char* text = f->texts[f->showing];
    const std::size_t length = std::strlen(text);
    std::size_t n = 0;
    while (n < size && f->at < length) buffer[n++] = text[f->at++];
    return static_cast<ssize_t>(n);
}

int seekChanging(void* cookie, off64_t* offset, int whence) {
    ChangingFile* f = static_cast<ChangingFile*>(cookie);
    if (whence != SEEK_SET || *offset != 0) return -1;
    f->showing = 1 - f->showing;
    f->at = 0;
    return 0;
}

TEST(RewrittenTreeFile, IsReadOnce) {
    ChildResult r = inChild([] {
        ChangingFile changing{{"((a,b),(c,(d,e)));((a,c),(b,(d,e)));", "(x,y);(x,y);(x,y);"}};
        cookie_io_functions_t io{readChanging, nullptr, seekChanging, nullptr};
        std::FILE* file = fopencookie(&changing, "r", io);
        loadInputTreesFrom(file, "trees.nwk");
        std::printf("%d trees, %d labels\n", numTrees, numLabels);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "2 trees, 5 labels\n");
}

// Output that cannot be written ends a run on one core at once, as it does on every core, and
// not after the whole computation: the set needs seconds of processor time, the limit allows
// three.
TEST(UnwritableOutput, EndsAOneCoreRunAtOnce) {
    const std::string trees = fixturePath("limits_long_multi.nwk");
    for (const char* output : {"> /dev/full", ">&-"}) {
        const RunResult r = runCommand("bash -c 'ulimit -t 3; exec taskset -c 0 " QUIBO_BINARY " " + trees + " 0 " +
                                       output + "' < /dev/null 2>/dev/null; echo $?");
        EXPECT_EQ(r.out, "1\n") << output;
    }
}

}  // namespace
}  // namespace quibo
