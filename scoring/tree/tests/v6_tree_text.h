// Old tree result texts for the tests of the tree conversion, and a walker that classifies a row by
// the tree as the old text states it: the tests compare what the converted model predicts with what
// the file itself says, without going through the converter's reader.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace v6tree_test {

//! The pruned-tree section of a classification tree over AGE (numeric), COLOR (categorical), INCOME
//! (numeric, never tested) and the class CLASS (no, yes). The root splits AGE below 40.5; its first
//! child splits COLOR in {red, blue}, its second COLOR in {green}; the first child's second child
//! has "children 1", which makes it a leaf.
inline std::string classificationTree(int mode = 0) {
  return "VEKSLIQLABEL___  pruned.tree\n"
         "Tree classification result\n"
         "----\n"
         "generated\n"
         "\n"
         "mode " + std::to_string(mode) + "\n"
         "classes 2 features 4\n"
         "AGE\n0 80.0 20.0 1.0\n"
         "COLOR\n1 3\nred\ngreen\nblue\n"
         "INCOME\n0 9000.5 100.25 0.0\n"
         "CLASS\n2 2\nno\nyes\n"
         "nodes\n"
         "no\npoints 10 distribution 6 4 children 2\nAGE\n < 40.5\n"
         "yes\npoints 5 distribution 1 4 children 2\nCOLOR\n in 2\nred\nblue\n"
         "yes\npoints 3 distribution 0 3 children 0\n"
         "no\npoints 2 distribution 1 1 children 1\n"
         "no\npoints 5 distribution 5 0 children 2\nCOLOR\n in 1\ngreen\n"
         "yes\npoints 1 distribution 0 1 children 0\n"
         "no\npoints 4 distribution 4 0 children 0\n";
}

//! The results section of the classification tree: model name "Buyers" and 7 more lines, then the
//! confusion matrix of 2 rows after 2 lines, the second row without its last integer.
inline std::string classificationResults() {
  return "VEK-CLASSIFICATION-RESULTS\nBuyers\n" + std::string(7, '\n') + "2\nclasses\nno yes\nno 5 1\nyes 1\n";
}

//! The pruned-tree section of a regression tree over X (numeric), KIND (categorical a, b) and the
//! numeric class Y. The root splits X below 2.5, its second child KIND in {b}.
inline std::string regressionTree() {
  return "VEKSLIQLABEL___  pruned.tree\n\n\n\n\n"
         "mode 0\n"
         "classes 0 features 3\n"
         "X\n0 10.0 0.0 0.0\n"
         "KIND\n1 2\na\nb\n"
         "Y\n3 100.0 -4.0 0.0\n"
         "nodes\n"
         "20\npoints 9 error 1.5 sum 180.0 sqSum 4000.0 children 2\nX\n < 2.5\n"
         "10.5\npoints 4 error 0.5 sum 42.0 sqSum 450.0 children 0\n"
         "30.25\npoints 5 error 0.75 sum 151.25 sqSum 4600.0 children 2\nKIND\n in 1\nb\n"
         "-3.5\npoints 2 error 0.0 sum -7.0 sqSum 24.5 children 0\n"
         "44\npoints 3 error 0.1 sum 132.0 sqSum 5808.0 children 0\n";
}

//! The head of a regression tree over X and the class Y, up to its first node: 12 lines.
inline std::string smallRegressionHead() {
  return "VEKSLIQLABEL___  pruned.tree\n\n\n\n\nmode 0\nclasses 0 features 2\nX\n0 1 0 0\nY\n3 1 0 0\n\n";
}

//! Inner nodes of 4 lines each, every one the first child of the one before: a chain as deep as count.
inline std::string nodeChain(int count) {
  std::string chain;
  for (int i = 0; i < count; ++i)
    chain += "1\npoints 1 error 0 sum 0 sqSum 0 children 2\nX\n < 0.5\n";
  return chain;
}

inline std::string regressionSections() {
  return "VEK-CLASSIFICATION-RESULTS\nLevels\n"
         "VEKSLIQLABEL___ tree-stats\n\n\n\n\n\n\n\n"
         "mean error is 0.4375\nrms error is 0.6123\n";
}

//! A distribution section for a tree of nodeCount nodes whose features have the given number of
//! values (0 for a numeric feature), with classCount class lines per feature: the counts of node k
//! are k + 1 + the value's index, a numeric line holds maximum 90.5, minimum 1.25, mean 33.125.
inline std::string distributionSection(int nodeCount, const std::vector<int>& values, int classCount) {
  std::ostringstream out;
  auto line = [&](int k, int n) {
    if (n == 0) {
      out << "90.5 1.25 33.125";
      for (int b = 0; b < 10; ++b)
        out << ' ' << (k + b);
    } else {
      for (int v = 0; v < n; ++v)
        out << ' ' << (k + 1 + v);
    }
    out << '\n';
  };
  for (int k = 0; k < nodeCount; ++k) {
    out << (k == 0 ? "VEKSLIQLABEL___ pruned.tree.distr" : "node") << '\n';
    for (int n : values)
      line(k, n);
    for (int c = 0; c < classCount; ++c)
      for (int n : values)
        line(k + 10 * (c + 1), n);
  }
  return out.str();
}

//! The text with every line feed preceded by a carriage return.
inline std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

//! The label of the leaf a row reaches in the pruned-tree section of text (first section line
//! found; the fixtures are well formed). Values absent from the row count as "".
inline std::string walk(const std::string& text, const std::map<std::string, std::string>& row) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r')
      l.pop_back();
    lines.push_back(l);
  }
  size_t at = 0;
  while (lines[at].rfind("VEKSLIQLABEL___  pruned.tree", 0) != 0)
    ++at;
  at += 6;  // the section line, four skipped lines, the mode line
  int classes = 0, features = 0;
  std::sscanf(lines[at++].c_str(), "classes %d features %d", &classes, &features);
  for (int f = 0; f < features; ++f) {
    int code = 0, n = 0;
    std::sscanf(lines[at + 1].c_str(), "%d %d", &code, &n);
    at += 2 + (code == 1 || code == 2 ? n : 0);
  }
  ++at;
  // Walks down, skipping the subtrees not taken: a subtree is passed over by counting the nodes it
  // still owes.
  auto children = [&](size_t line) {
    const std::string& counts = lines[line];
    return std::atoi(counts.c_str() + counts.find("children") + 8);
  };
  auto skipNode = [&](size_t& line) {
    int owed = 1;
    while (owed > 0) {
      --owed;
      const int k = children(line + 1);
      line += 2;
      if (k == 2) {
        const std::string& split = lines[line + 1];
        line += 2 + (split.rfind(" <", 0) == 0 ? 0 : std::atoi(split.c_str() + 3));
        owed += 2;
      }
    }
  };
  while (true) {
    const std::string label = lines[at];
    if (children(at + 1) != 2)
      return label;
    const auto found = row.find(lines[at + 2]);
    const std::string value = found == row.end() ? "" : found->second;
    const std::string& split = lines[at + 3];
    bool first = false;
    size_t next = at + 4;
    if (split.rfind(" <", 0) == 0) {
      first = !value.empty() && std::atof(value.c_str()) < std::atof(split.c_str() + 3);
    } else {
      const int m = std::atoi(split.c_str() + 3);
      for (int v = 0; v < m; ++v)
        first = first || lines[next + v] == value;
      next += m;
    }
    if (!first)
      skipNode(next);
    at = next;
  }
}

} // namespace v6tree_test
