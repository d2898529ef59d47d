// The reader of the version-6 tree result text, the file the old tree classifier left behind: the
// pruned tree with its features, the model name and confusion matrix, the error figures of a
// regression tree and the optional per-node distributions. Nothing writes this format any more; the
// tree conversion of the classification library is its only user.
//
// The files come from outside, so the reader trusts nothing in them: a line is read up to a fixed
// length and no further, counts of the file never size an allocation (entries are added as their
// lines are read, so memory follows the file's length), the nodes are read without recursion and the
// tree's depth is capped. Numbers are parsed in the C form on the calling thread only. Every failure
// comes back as false with the number of the line reached; the reader raises no message of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

//! The sections of the file, each found by the first line that begins with its text.
inline constexpr const char* kV6PrunedTreeSection = "VEKSLIQLABEL___  pruned.tree";  // two blanks
inline constexpr const char* kV6ResultsSection = "VEK-CLASSIFICATION-RESULTS";
inline constexpr const char* kV6TreeStatsSection = "VEKSLIQLABEL___ tree-stats";
inline constexpr const char* kV6DistributionSection = "VEKSLIQLABEL___ pruned.tree.distr";

//! One node of an old tree.
struct VEKV6TreeNode {
  std::string label;             //!< the predicted class or value as written
  std::string splitField;        //!< inner nodes: the field the split tests
  int splitKind = 0;             //!< 0 leaf, 1 set of values, 2 numeric threshold
  double threshold = 0.0;        //!< kind 2: a value below it goes to the first child
  std::vector<std::string> values;  //!< kind 1: a value among them goes to the first child
  int32_t recordCount = 0;       //!< "points"
  int32_t childCount = 0;        //!< as written; only 2 makes an inner node
  std::vector<int32_t> classCounts;  //!< classification trees: one count per class
  long first = -1;               //!< index of the first child in VEKV6Tree::nodes, -1 for a leaf
  long second = -1;
};

//! An old tree as read. Feature types: 1 categorical predictor, 2 numeric (predictor or class),
//! 3 categorical class; the class feature is the last one.
struct VEKV6Tree {
  int kind = 0;  //!< 1 classification, 2 regression, 0 before the class feature is read
  int32_t mode = 0;
  int32_t classCount = 0;
  std::vector<std::string> classNames;
  int32_t featureCount = 0;
  std::vector<std::string> featureNames;
  std::vector<int> featureTypes;
  std::vector<char> used;
  std::vector<int32_t> valueCounts;               //!< categorical features: n; -1 for numeric ones
  std::vector<std::vector<std::string>> values;   //!< categorical features: their value lines
  std::vector<float> upper, lower, third;         //!< numeric features; -1 for categorical ones
  std::vector<VEKV6TreeNode> nodes;               //!< in preorder; nodes[0] is the root
  std::string modelName = "none";
  //! Classification trees with a results section: the rows of the confusion matrix (n integers each).
  std::vector<std::vector<int32_t>> confusion;
  double meanError = 0.0, rmsError = 0.0;         //!< regression trees

  bool categorical(long feature) const { return featureTypes[static_cast<size_t>(feature)] != 2; }
  bool classification() const { return kind == 1; }
};

//! A line-by-line reader of an old result text with line numbers.
class VEKV6TextReader {
public:
  //! The longest line (its line end not counted); a longer one is an error.
  static constexpr long kMaxLine = 4999;

  VEKV6TextReader() = default;
  ~VEKV6TextReader() { close(); }
  VEKV6TextReader(const VEKV6TextReader&) = delete;
  VEKV6TextReader& operator=(const VEKV6TextReader&) = delete;

  //! Opens the file for reading: false when it cannot be opened.
  bool open(const char* fileName);
  void close();
  //! The next line, its line feed and a carriage return before it removed: false at the end of the
  //! file or for a line over kMaxLine (tooLong() then).
  bool next();
  //! Reads count lines: false when one is missing.
  bool skip(int64_t count);
  //! Reads the file from its start up to the first line that begins with text: false when no line
  //! does (or a line on the way is over the limit).
  bool find(const char* text);
  const std::string& line() const { return current; }
  //! The number of the last line read (1 for the first line of the file).
  long lineNumber() const { return number; }
  bool tooLong() const { return overLong; }

private:
  std::FILE* file = nullptr;
  std::string current;
  long number = 0;
  bool overLong = false;
};

//! The deepest node the reader takes (the root has depth 0): deeper trees cannot be written as one
//! document the tree reader takes, whose nodes nest as elements.
inline constexpr int kV6MaxTreeDepth = 900;
//! The most rows of a confusion matrix: no row of more integers fits one line.
inline constexpr int32_t kV6MaxConfusionRows = 2500;

//! Reads the pruned-tree section into tree: true, or false with the line reached in the reader
//! (missingSection set when the section is not in the file).
bool vekV6ReadTree(VEKV6TextReader& text, VEKV6Tree& tree, bool& missingSection);
//! Reads the model name and, for a classification tree, the confusion matrix. A file without the
//! section keeps the name "none": true. False when the section is cut short.
bool vekV6ReadResults(VEKV6TextReader& text, VEKV6Tree& tree);
//! Reads the error figures of a regression tree: false when the section is missing (missingSection
//! set) or cut short.
bool vekV6ReadTreeStats(VEKV6TextReader& text, VEKV6Tree& tree, bool& missingSection);

//! One feature's distribution line: the counts of a categorical feature, or the maximum, minimum,
//! mean and 10 bucket counts of a numeric one.
struct VEKV6FieldDistribution {
  double maximum = 0.0, minimum = 0.0, mean = 0.0;
  std::vector<int32_t> counts;
};

//! One node's block of the distribution section: a distribution per feature, then (when asked for)
//! one per feature within each class, class by class.
struct VEKV6DistributionBlock {
  std::vector<VEKV6FieldDistribution> fields;
  std::vector<VEKV6FieldDistribution> classFields;  //!< class c, feature f at c * featureCount + f
};

//! Reads the next block of the distribution section; the first block's header is the section line,
//! already read by find. The class lines are parsed when withClasses, else passed over. False when a
//! line is missing or cut short.
bool vekV6ReadDistributionBlock(VEKV6TextReader& text, const VEKV6Tree& tree, bool first, bool withClasses,
                                VEKV6DistributionBlock& block);
