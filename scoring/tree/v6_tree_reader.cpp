// The version-6 tree result reader (see v6_tree_reader.h). The old program read its lines with
// formatted input; the patterns are matched here by a small scanner with the same rules (a blank in
// a pattern matches any run of white space, numbers skip the white space before them), but with
// range checks the formatted input never had.
#include "scoring/tree/v6_tree_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/number_text.h"

namespace {

// The patterns of one line, matched from its start.
class Scan {
public:
  //! Scans line (which must outlive the scanner) from its character from on.
  explicit Scan(const std::string& line, size_t from = 0)
      : at(line.c_str() + std::min(from, line.size())), end(line.c_str() + line.size()) {}
  Scan(std::string&&, size_t = 0) = delete;

  // Matches pattern: a white-space character matches any run of white space (also none), every
  // other character itself.
  bool literal(const char* pattern) {
    for (; *pattern != '\0'; ++pattern) {
      if (std::isspace(static_cast<unsigned char>(*pattern))) {
        skipSpace();
      } else if (at < end && *at == *pattern) {
        ++at;
      } else {
        return false;
      }
    }
    return true;
  }

  // A decimal integer within the range of a 32-bit int.
  bool integer(int32_t& value) {
    skipSpace();
    if (at >= end)
      return false;
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(at, &stop, 10);
    if (stop == at || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
      return false;
    at = stop;
    value = static_cast<int32_t>(v);
    return true;
  }

  // A real in the C form ('.' as decimal point, whatever the locale).
  bool real(double& value) {
    skipSpace();
    if (at >= end)
      return false;
    const char* stop = nullptr;
    if (!parseReal(at, stop, value))
      return false;
    at = stop;
    return true;
  }

  // Moves past the next blank-separated word equal to word: false when there is none.
  bool word(const char* wanted) {
    const size_t length = std::strlen(wanted);
    while (true) {
      skipSpace();
      if (at >= end)
        return false;
      const char* start = at;
      while (at < end && !std::isspace(static_cast<unsigned char>(*at)))
        ++at;
      if (static_cast<size_t>(at - start) == length && std::memcmp(start, wanted, length) == 0)
        return true;
    }
  }

  // The next blank-separated word (empty at the end).
  std::string nextWord() {
    skipSpace();
    const char* start = at;
    while (at < end && !std::isspace(static_cast<unsigned char>(*at)))
      ++at;
    return std::string(start, at);
  }

  static bool parseReal(const char* text, const char*& stop, double& value);

private:
  void skipSpace() {
    while (at < end && std::isspace(static_cast<unsigned char>(*at)))
      ++at;
  }

  const char* at;
  const char* end;
};

// strtod in the C form: the public readers hold a C numeric scope on the calling thread.
bool Scan::parseReal(const char* text, const char*& stop, double& value) {
  char* after = nullptr;
  value = std::strtod(text, &after);
  if (after == text)
    return false;
  stop = after;
  return true;
}

// The tree's nodes read so far, with the slot each pending node fills.
struct PendingNode {
  long parent;
  int slot;
  int depth;
};

bool readFeature(VEKV6TextReader& text, VEKV6Tree& tree, int32_t index) {
  if (!text.next())
    return false;
  tree.featureNames.push_back(text.line());
  if (!text.next())
    return false;
  Scan description(text.line());
  int32_t code = 0;
  if (!description.integer(code))
    return false;
  const bool last = index == tree.featureCount - 1;
  // Only the last feature is the class; a class code elsewhere or none there cannot be converted.
  if ((code == 2 || code == 3) != last)
    return false;
  if (code == 0 || code == 3) {
    double upper = 0.0, lower = 0.0, third = 0.0;
    if (!description.real(upper) || !description.real(lower) || !description.real(third))
      return false;
    tree.featureTypes.push_back(2);
    tree.valueCounts.push_back(-1);
    tree.values.emplace_back();
    tree.upper.push_back(static_cast<float>(upper));
    tree.lower.push_back(static_cast<float>(lower));
    tree.third.push_back(static_cast<float>(third));
    if (code == 3)
      tree.kind = 2;
    return true;
  }
  if (code != 1 && code != 2)
    return false;
  int32_t n = 0;
  if (!description.integer(n) || n < 0)
    return false;
  // A class feature with another number of values than the tree has classes has no count per value.
  if (code == 2 && n != tree.classCount)
    return false;
  tree.featureTypes.push_back(code == 1 ? 1 : 3);
  tree.valueCounts.push_back(n);
  tree.upper.push_back(-1.0f);
  tree.lower.push_back(-1.0f);
  tree.third.push_back(-1.0f);
  tree.values.emplace_back();
  std::vector<std::string>& values = tree.values.back();
  for (int32_t v = 0; v < n; ++v) {
    if (!text.next())
      return false;
    values.push_back(text.line());
  }
  if (code == 2) {
    tree.kind = 1;
    tree.classNames = values;
  }
  return true;
}

bool readCounts(const std::string& line, const VEKV6Tree& tree, VEKV6TreeNode& node) {
  Scan scan(line);
  if (!scan.literal("points") || !scan.integer(node.recordCount))
    return false;
  if (!tree.classification()) {
    double ignored = 0.0;
    return scan.literal(" error") && scan.real(ignored) && scan.literal(" sum") && scan.real(ignored) &&
           scan.literal(" sqSum") && scan.real(ignored) && scan.literal(" children") && scan.integer(node.childCount);
  }
  if (!scan.word("distribution"))
    return false;
  for (int32_t c = 0; c < tree.classCount; ++c) {
    int32_t count = 0;
    if (!scan.integer(count))
      return false;
    node.classCounts.push_back(count);
  }
  return scan.word("children") && scan.integer(node.childCount);
}

bool readSplit(VEKV6TextReader& text, VEKV6TreeNode& node) {
  if (!text.next())
    return false;
  node.splitField = text.line();
  if (!text.next())
    return false;
  const std::string& line = text.line();
  if (line.compare(0, 2, " <") == 0) {
    // The number starts after the blank that follows the sign.
    if (line.size() < 4)
      return false;
    Scan number(line, 3);
    node.splitKind = 2;
    return number.real(node.threshold);
  }
  Scan set(line);
  int32_t m = 0;
  if (!set.literal(" in") || !set.integer(m) || m < 1)
    return false;
  node.splitKind = 1;
  for (int32_t v = 0; v < m; ++v) {
    if (!text.next())
      return false;
    node.values.push_back(text.line());
  }
  return true;
}

bool readNodes(VEKV6TextReader& text, VEKV6Tree& tree) {
  std::vector<PendingNode> pending{{-1, 0, 0}};
  while (!pending.empty()) {
    const PendingNode at = pending.back();
    pending.pop_back();
    VEKV6TreeNode node;
    if (!text.next() || at.depth > kV6MaxTreeDepth)
      return false;
    node.label = text.line();
    if (!text.next() || !readCounts(text.line(), tree, node))
      return false;
    if (node.childCount == 2 && !readSplit(text, node))
      return false;
    const long index = static_cast<long>(tree.nodes.size());
    const bool inner = node.childCount == 2;
    tree.nodes.push_back(std::move(node));
    if (at.parent >= 0) {
      VEKV6TreeNode& parent = tree.nodes[static_cast<size_t>(at.parent)];
      (at.slot == 0 ? parent.first : parent.second) = index;
    }
    if (inner) {
      pending.push_back({index, 1, at.depth + 1});
      pending.push_back({index, 0, at.depth + 1});
    }
  }
  return true;
}

// The fourth blank-separated word of a line as a real.
bool fourthWord(const std::string& line, double& value) {
  Scan scan(line);
  for (int i = 0; i < 3; ++i)
    if (scan.nextWord().empty())
      return false;
  const std::string word = scan.nextWord();
  const char* stop = nullptr;
  return !word.empty() && Scan::parseReal(word.c_str(), stop, value) && *stop == '\0';
}

bool readDistribution(const std::string& line, const VEKV6Tree& tree, long feature, VEKV6FieldDistribution& out) {
  Scan scan(line);
  int32_t count = 10;
  if (tree.categorical(feature)) {
    count = tree.valueCounts[static_cast<size_t>(feature)];
  } else if (!scan.real(out.maximum) || !scan.real(out.minimum) || !scan.real(out.mean)) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t c = 0;
    if (!scan.integer(c))
      return false;
    out.counts.push_back(c);
  }
  return true;
}

// Finds a section the tree needs: missing tells a file without it from one that could not be read.
bool findRequired(VEKV6TextReader& text, const char* section, bool& missing) {
  missing = false;
  if (text.find(section))
    return true;
  missing = !text.tooLong();
  return false;
}

} // namespace

bool VEKV6TextReader::open(const char* fileName) {
  close();
  file = fileName != nullptr ? std::fopen(fileName, "rb") : nullptr;
  return file != nullptr;
}

void VEKV6TextReader::close() {
  if (file != nullptr)
    std::fclose(file);
  file = nullptr;
}

bool VEKV6TextReader::next() {
  current.clear();
  overLong = false;
  if (file == nullptr)
    return false;
  int c = std::getc(file);
  if (c == EOF)
    return false;
  ++number;
  // One character more than the limit may be the carriage return of a CR LF line end.
  for (; c != EOF && c != '\n'; c = std::getc(file)) {
    if (static_cast<long>(current.size()) > kMaxLine) {
      overLong = true;
      return false;
    }
    current.push_back(static_cast<char>(c));
  }
  if (!current.empty() && current.back() == '\r')
    current.pop_back();
  if (static_cast<long>(current.size()) > kMaxLine) {
    overLong = true;
    return false;
  }
  return true;
}

bool VEKV6TextReader::skip(int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (!next())
      return false;
  return true;
}

bool VEKV6TextReader::find(const char* text) {
  if (file == nullptr)
    return false;
  std::rewind(file);
  number = 0;
  const size_t length = std::strlen(text);
  while (next())
    if (current.compare(0, length, text) == 0)
      return true;
  return false;
}

bool vekV6ReadTree(VEKV6TextReader& text, VEKV6Tree& tree, bool& missingSection) {
  const VEKCNumericScope cForm;
  if (!findRequired(text, kV6PrunedTreeSection, missingSection))
    return false;
  if (!text.skip(4) || !text.next())
    return false;
  Scan mode(text.line());
  if (!mode.literal("mode") || !mode.integer(tree.mode))
    return false;
  if (!text.next())
    return false;
  Scan sizes(text.line());
  if (!sizes.literal("classes") || !sizes.integer(tree.classCount) || !sizes.literal(" features") ||
      !sizes.integer(tree.featureCount) || tree.classCount < 0 || tree.featureCount < 1)
    return false;
  // The counts come from the file: each feature is added as its lines are read, nothing is reserved.
  for (int32_t f = 0; f < tree.featureCount; ++f)
    if (!readFeature(text, tree, f))
      return false;
  tree.used.assign(tree.featureNames.size(), 0);
  if (!text.skip(1) || !readNodes(text, tree))
    return false;
  for (const VEKV6TreeNode& node : tree.nodes)
    if (node.first >= 0)
      for (size_t f = 0; f + 1 < tree.featureNames.size(); ++f)
        if (tree.featureNames[f] == node.splitField)
          tree.used[f] = 1;
  return true;
}

bool vekV6ReadResults(VEKV6TextReader& text, VEKV6Tree& tree) {
  const VEKCNumericScope cForm;
  if (!text.find(kV6ResultsSection))
    return !text.tooLong();
  if (!text.next())
    return false;
  tree.modelName = text.line();
  if (!tree.classification())
    return true;
  int32_t n = 0;
  if (!text.skip(7) || !text.next())
    return false;
  Scan size(text.line());
  if (!size.integer(n) || n < 0 || n > kV6MaxConfusionRows || !text.skip(n))
    return false;
  for (int32_t r = 0; r < n; ++r) {
    if (!text.next())
      return false;
    Scan row(text.line());
    row.nextWord();  // the row's label
    std::vector<int32_t> counts;
    int32_t count = 0;
    for (int32_t c = 0; c < n && row.integer(count); ++c)
      counts.push_back(count);
    counts.resize(static_cast<size_t>(n), 0);  // a missing integer counts as 0
    tree.confusion.push_back(std::move(counts));
  }
  return true;
}

bool vekV6ReadTreeStats(VEKV6TextReader& text, VEKV6Tree& tree, bool& missingSection) {
  const VEKCNumericScope cForm;
  if (!findRequired(text, kV6TreeStatsSection, missingSection))
    return false;
  return text.skip(7) && text.next() && fourthWord(text.line(), tree.meanError) && text.next() &&
         fourthWord(text.line(), tree.rmsError);
}

bool vekV6ReadDistributionBlock(VEKV6TextReader& text, const VEKV6Tree& tree, bool first, bool withClasses,
                                VEKV6DistributionBlock& block) {
  const VEKCNumericScope cForm;
  block.fields.clear();
  block.classFields.clear();
  if (!first && !text.next())
    return false;
  const long features = static_cast<long>(tree.featureNames.size());
  for (long f = 0; f < features; ++f) {
    block.fields.emplace_back();
    if (!text.next() || !readDistribution(text.line(), tree, f, block.fields.back()))
      return false;
  }
  for (int32_t c = 0; c < tree.classCount; ++c)
    for (long f = 0; f < features; ++f) {
      if (!text.next())
        return false;
      if (!withClasses)
        continue;
      block.classFields.emplace_back();
      if (!readDistribution(text.line(), tree, f, block.classFields.back()))
        return false;
    }
  return true;
}
