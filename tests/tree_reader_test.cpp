#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "driver/run_state.h"
#include "input/tree_reader.h"
#include "test_support.h"

using namespace quibo;

namespace {

using quibo::test::ChildResult;
using quibo::test::contentsFromStart;
using quibo::test::fileHolding;
using quibo::test::inChild;

int countSemicolons(const std::string& text) {
    int k = 0;
    for (char c : text) k += c == ';';
    return k;
}

// The child's report: "labels=<l1>|<l2>|...\n" then one numbered text per line.
void readAndReport(const std::string& treeFile) {
    numTrees = countSemicolons(treeFile);
    std::FILE* file = fileHolding(treeFile);
    std::FILE** texts = static_cast<std::FILE**>(std::calloc(numTrees, sizeof(std::FILE*)));
    int n = -1;
    char** labels = readInNewick(file, texts, &n);
    std::printf("labels=");
    for (int i = 0; i < n; i++) std::printf("%s%s", i ? "|" : "", labels[i]);
    std::printf("\n");
    for (int t = 0; t < numTrees; t++) std::printf("%s\n", contentsFromStart(texts[t]).c_str());
}

struct ReaderCase {
    const char* treeFile;
    const char* labels;   // the leaf label table, joined by '|'
    const char* texts;    // the numbered tree texts, one per line
};

const ReaderCase kReturns[] = {
    {"((A,B),C);\n((A,C),B);\n", "A|B|C", "((1,2),3);\n((1,3),2);\n"},
    {"(A,B,C);(C,(A,B));", "A|B|C", "(1,2,3);\n(3,(1,2));\n"},
    // Labels that only separators divide become one number.
    {"(A B,C);(A B,C);", "A|B|C", "(12,3);\n(12,3);\n"},
    // B is missing from the second tree but the third holds it.
    {"((A,B),C);((A,C),C);((A,B),C);", "A|B|C", "((1,2),3);\n((1,3),3);\n((1,2),3);\n"},
    // A repeated label has two numbers; a later A writes both with nothing between.
    {"((A,B),A);(A,B);", "A|B|A", "((1,2),3);\n(13,2);\n"},
    {"(A,(B,(A,A)));(A,B);((B,A),A);", "A|B|A|A", "(1,(2,(3,4)));\n(134,2);\n((2,134),134);\n"},
    // Branch lengths are labels too; ':' and '.' are separators.
    {"(A:1,B:0.5);(B:0.5,A:1);", "A|1|B|0|5", "(12,345);\n(345,12);\n"},
    // Quotes, blanks, tabs, line ends, brackets, '-' and bytes from 128 up only end labels.
    {"('A'\t,\n[x]-B);(B\xe9,A\x80\xff[x]);", "A|x|B", "(1,23);\n(3,12);\n"},
    {"(A_1,b2);(b2,A_1);", "A_1|b2", "(1,2);\n(2,1);\n"},
    // Labels of later trees that the first tree lacks write nothing.
    {"(A,B);(A,B,D);", "A|B", "(1,2);\n(1,2,);\n"},
    {"(A,B);(X,Y,Z,W,A,B);", "A|B", "(1,2);\n(,,,,1,2);\n"},
    // More labels than the first tree: those beyond its count are looked up all the same, so B
    // is seen here only as the fourth label of the second tree.
    {"(A,B);(A,A,A,B);", "A|B", "(1,2);\n(1,1,1,2);\n"},
    // Nothing after the last ';' is read.
    {"(A,B);(B,A);\n(C,(D", "A|B", "(1,2);\n(2,1);\n"},
    {"(A,B);(B,A);Q", "A|B", "(1,2);\n(2,1);\n"},
    // A first tree without labels: an empty table, and the check passes at once.
    {"(,);(A);", "", "(,);\n();\n"},
    {";;", "", ";\n;\n"},
};

TEST(TreeReader, NumbersLabelsAndWritesNumberedTexts) {
    for (const auto& c : kReturns) {
        ChildResult r = inChild([&] { readAndReport(c.treeFile); });
        EXPECT_EQ(r.status, 0) << c.treeFile;
        EXPECT_EQ(r.out, std::string("labels=") + c.labels + "\n" + c.texts) << c.treeFile;
    }
}

struct FailureCase {
    const char* treeFile;
    const char* why;
};

const FailureCase kLeafSetFailures[] = {
    {"((A,B),C);((B,C),D);", "A is in no later tree; D is dropped"},
    {"(a,B);(A,B);", "labels are case sensitive"},
    {"(A,B);(A,b);", "labels are case sensitive"},
    {"((A,B),C);((A,B),CC);(B,A);", "C occurs only inside a longer label"},
    {"(A,B);(A,B_);", "'_' is part of a label"},
};

TEST(TreeReader, LabelOfFirstTreeMissingFromLaterTreesEndsTheRun) {
    for (const auto& c : kLeafSetFailures) {
        ChildResult r = inChild([&] { readAndReport(c.treeFile); });
        EXPECT_EQ(r.status, 1) << c.treeFile << ": " << c.why;
        EXPECT_EQ(r.out, "The two trees do not have the same leaf sets.\n") << c.treeFile << ": " << c.why;
    }
}

TEST(TreeReader, LeafSetFailureStopsTheProgram) {
    auto r = test::runOnTrees("((A,B),C);\n((B,C),D);\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "The two trees do not have the same leaf sets.\n");
}

TEST(TreeReader, RewindsTheTreeFileAndLeavesTextsAtTheirEnd) {
    const std::string treeFile = "((A,B),C);\n((A,C),B);\n";
    std::FILE* file = fileHolding(treeFile);   // positioned at its end
    numTrees = 2;
    std::FILE* texts[2] = {nullptr, nullptr};
    int n = 0;
    char** labels = readInNewick(file, texts, &n);
    ASSERT_EQ(n, 3);
    for (std::FILE* t : texts) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::fgetc(t), EOF) << "a numbered text is left at its end";
    }
    EXPECT_EQ(contentsFromStart(texts[0]), "((1,2),3);");
    EXPECT_EQ(contentsFromStart(texts[1]), "((1,3),2);");
    // The tree file stays open for the caller.
    EXPECT_EQ(contentsFromStart(file), treeFile);
    std::fclose(file);
    for (std::FILE* t : texts) std::fclose(t);
    for (int i = 0; i < n; i++) std::free(labels[i]);
    std::free(labels);
}

// Many labels, some alike but for one byte or for case, and later labels in another order with
// unknown ones between them: each later label must find exactly the entries equal to it.
TEST(TreeReader, NumbersManyLabelsByTheirText) {
    const int n = 30000;
    auto label = [](int i) { return std::string(i % 2 ? "t" : "T").append(std::to_string(i / 2)); };
    std::string first = "(", second = "(", firstText = "(", secondText = "(", labels = "labels=";
    for (int i = 1; i <= n; i++) {
        const char* comma = i > 1 ? "," : "";
        const int j = n + 1 - i;
        first.append(comma).append(label(i));
        firstText.append(comma).append(std::to_string(i));
        second.append(comma).append(label(j)).append(",x").append(std::to_string(j));
        secondText.append(comma).append(std::to_string(j)).append(",");
        labels.append(i > 1 ? "|" : "").append(label(i));
    }
    const std::string treeFile = first + ");" + second + ");";
    ChildResult r = inChild([&] { readAndReport(treeFile); });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == labels + "\n" + firstText + ");\n" + secondText + ");\n") << r.out.substr(0, 200);
}

TEST(TreeReader, LabelsHaveNoLengthLimit) {
    const std::string longLabel(5000, 'x');
    ChildResult r = inChild([&] { readAndReport("(" + longLabel + ",B);(B," + longLabel + ");"); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "labels=" + longLabel + "|B\n(1,2);\n(2,1);\n");
}

}  // namespace
