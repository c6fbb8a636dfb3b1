#include "input/input_trees.h"

#include <cstdlib>

#include "common/fatal.h"
#include "input/node_pool.h"
#include "input/tree_parser.h"

namespace quibo {

int numTrees = 0;
int* order = nullptr;
int leaves = 0;
int total = 0;
int arraySize = 0;
ForestNode*** direct = nullptr;
ForestNode** hqq = nullptr;
int** lca = nullptr;
int* intArray = nullptr;
char** wordList = nullptr;
int numLabels = 0;

namespace {

// One edge group: "p c1" and "p c2". The groups must describe a tree before anything walks it:
// each parent an inner node numbered above both children, named once as a parent, and each
// child given one parent only.
bool readEdgeGroup(std::FILE* edges, ForestNode** nodes) {
    int p, c1, q, c2;
    if (std::fscanf(edges, "%d %d %d %d", &p, &c1, &q, &c2) != 4 || p != q) return false;
    if (p <= leaves || p > total) return false;
    if (c1 < 1 || c1 >= p || c2 < 1 || c2 >= p || c1 == c2) return false;
    ForestNode* parent = nodes[p - 1];
    ForestNode* left = nodes[c1 - 1];
    ForestNode* right = nodes[c2 - 1];
    if (parent->leftChild != nullptr || left->parent != nullptr || right->parent != nullptr)
        return false;
    parent->leftChild = left;
    parent->rightChild = right;
    left->parent = parent;
    right->parent = parent;
    return true;
}

}  // namespace

void buildInputTrees(std::FILE** texts, std::FILE** edgeLists, int* leafCounts, bool (*withEachTree)(int t),
                     const char* treeFileName) {
    const int k = numTrees;
    for (int t = 0; t < k; t++) {
        edgeLists[t] = readInData(texts[t]);
        std::rewind(edgeLists[t]);
        if (std::fscanf(edgeLists[t], "%d", &leafCounts[t]) != 1)
            fatalf("The %d-th temporary file is empty\n", t + 1);
    }
    // One leaf count means a tree without any label: nothing to search, so it is empty too.
    if (leafCounts[0] < 2) fatal("The first tree is empty.");
    for (int t = 1; t < k; t++) {
        if (leafCounts[t] != leafCounts[0]) fatal("The trees do not have the same leaf sets.");
    }
    // Two labels joined by separators read as one larger number; no tree can be built then.
    if (leafCounts[0] != numLabels + 1) fatalf("Error in file %s\n", treeFileName);

    leaves = leafCounts[0];
    arraySize = 2 * leaves + 1;
    std::free(leafCounts);
    hqq = allocate<ForestNode*>(k, "Out of memory(34).");
    total = 2 * leaves - 1;

    for (int t = 0; t < k; t++) {
        direct[t] = tryAllocate<ForestNode*>(total);
        lca[t] = tryAllocate<int>(lcaTableLength(total));
        const bool own = withEachTree(t);
        if (direct[t] == nullptr || lca[t] == nullptr || !own) fatal("Out of memory(35).");
        ForestNode** nodes = direct[t];
        for (int i = 0; i < total; i++) {
            ForestNode* v = allocateNode("Out of memory(36).");
            v->id = i + 1;
            v->origin = v;
            nodes[i] = v;
        }
        ForestNode* root = nodes[total - 1];
        hqq[t] = root;
        root->next = root;
        root->prev = root;
        for (int i = 1; i < total; i += 2) {
            if (!readEdgeGroup(edgeLists[t], nodes)) fatalf("Error in file %s\n", treeFileName);
        }
        for (int i = 0; i < total - 1; i++) {
            if (nodes[i]->parent == nullptr) fatalf("Error in file %s\n", treeFileName);
        }
        root->parent = nullptr;
        root->type = -1;
        std::fclose(edgeLists[t]);
        buildLcaTable(root, total, lca[t]);
    }
    std::free(edgeLists);
    std::free(texts);

    for (int t = 0; t < k; t++) {
        for (int i = 0; i < leaves; i++) direct[t][i]->mate = direct[(t + 1) % k][i];
    }
    for (int t = 0; t < k; t++) postOrder2(hqq[t], 1);
    intArray = allocate<int>(arraySize, "Out of memory(37)");
}

// Walks down and back up through the parent links instead of recursing, so that a tree as high
// as it has leaves is ranked on any stack.
int postOrder2(ForestNode* v, int s) {
    if (v == nullptr) return s;
    ForestNode* x = v;
    for (;;) {
        while (x->leftChild != nullptr || x->rightChild != nullptr)
            x = x->leftChild != nullptr ? x->leftChild : x->rightChild;
        x->leafRank = s++;
        for (;;) {
            if (x == v) return s;
            ForestNode* p = x->parent;
            if (x == p->leftChild && p->rightChild != nullptr) {
                x = p->rightChild;
                break;
            }
            x = p;
        }
    }
}

void freeMemory(ForestNode* v) {
    if (v == nullptr) return;
    freeMemory(v->leftChild);
    freeMemory(v->rightChild);
    freeNode(v);
}

void cleanUp2(ForestNode** heads, int count) {
    for (int i = 0; i < count; i++) {
        heads[i]->prev->next = nullptr;
        while (heads[i] != nullptr) {
            ForestNode* v = heads[i];
            heads[i] = v->next;
            freeMemory(v);
        }
    }
    std::free(heads);
}

void releaseInputTrees(int numInputTrees, int numLabels) {
    cleanUp2(hqq, numInputTrees);
    hqq = nullptr;
    for (int i = 0; i < numInputTrees; i++) {
        std::free(direct[i]);
        std::free(lca[i]);
    }
    std::free(direct);
    std::free(lca);
    std::free(intArray);
    direct = nullptr;
    lca = nullptr;
    intArray = nullptr;
    for (int i = 0; i < numLabels; i++) std::free(wordList[i]);
    std::free(wordList);
    wordList = nullptr;
    releaseNodePool();
}

}  // namespace quibo
