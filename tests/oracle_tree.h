// The tree of the brute-force oracles: a rooted binary tree over labels, read from and written
// as the Newick text of one tree, and the label list that the trees of one set share, the root
// marker first.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quibo::test {

constexpr const char* kRootMarker = "#";   // never a label of a tree file

// Nodes by index; -1 stands for "none".
struct OracleTree {
    std::vector<int> parent, left, right;
    std::vector<std::string> name;   // empty for inner nodes
    int root = -1;

    int leaf(const std::string& label) {
        parent.push_back(-1);
        left.push_back(-1);
        right.push_back(-1);
        name.push_back(label);
        return static_cast<int>(parent.size()) - 1;
    }
    int join(int l, int r) {
        int v = leaf("");
        left[v] = l;
        right[v] = r;
        parent[l] = parent[r] = v;
        return v;
    }
    bool isLeaf(int v) const { return left[v] < 0; }
    int size() const { return static_cast<int>(parent.size()); }
};

inline OracleTree parseTree(const std::string& text) {
    OracleTree t;
    std::size_t at = 0;
    auto node = [&](auto&& self) -> int {
        if (text.at(at) == '(') {
            at++;
            int l = self(self);
            EXPECT_EQ(text.at(at), ',') << text;
            at++;
            int r = self(self);
            EXPECT_EQ(text.at(at), ')') << text;
            at++;
            return t.join(l, r);
        }
        std::size_t from = at;
        while (at < text.size() && std::string(",);").find(text[at]) == std::string::npos) at++;
        return t.leaf(text.substr(from, at - from));
    };
    t.root = node(node);
    return t;
}

inline std::string newickBelow(const OracleTree& t, int v) {
    if (t.isLeaf(v)) return t.name[v];
    std::string s(1, '(');
    return s.append(newickBelow(t, t.left[v])).append(",").append(newickBelow(t, t.right[v])).append(")");
}
inline std::string newickOf(const OracleTree& t) { return newickBelow(t, t.root) + ";"; }

// The root marker, then the labels of t's leaves in node order.
inline std::vector<std::string> labelsWithMarker(const OracleTree& t) {
    std::vector<std::string> labels{kRootMarker};
    for (int v = 0; v < t.size(); v++) {
        if (t.isLeaf(v)) labels.push_back(t.name[v]);
    }
    return labels;
}

}  // namespace quibo::test
