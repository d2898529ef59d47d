// The cases of the rule build's brute-force reference, read from the file data/make_reference.py
// writes: each case's settings, options, item constraints, taxonomy rows and basket rows, and the
// itemsets and rules the brute force counted with their measures.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace assoc_test {

using Names = std::vector<std::string>;

struct Measures {
  long count = 0;
  double first = 0.0, second = 0.0, third = 0.0, fourth = 0.0;
};

// One case of the reference file.
struct ReferenceCase {
  std::string name, settings, options, constraintKind;
  Names constraintItems;
  std::vector<std::pair<std::string, std::string>> taxonomy;
  bool recursive = false;
  std::vector<std::pair<std::string, std::string>> rows; // "\N" stands for NULL
  long transactions = 0, items = 0, maxLength = 0, limit = 0;
  double averageLength = 0.0, minSupport = 0.0, minConfidence = 0.0;
  std::map<Names, Measures> itemsets; // items sorted; support, ratio, difference, support interval
  std::map<Names, Measures> rules;    // consequent first, then the antecedent sorted; support, confidence, lift, difference
};

inline std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, '\t');)
    out.push_back(f);
  if (!line.empty() && line.back() == '\t')
    out.emplace_back();
  return out;
}

//! The cases of the file ASSOC_REFERENCE_CASES names, in file order.
inline std::vector<ReferenceCase> readCases() {
  std::vector<ReferenceCase> cases;
  std::ifstream in(ASSOC_REFERENCE_CASES);
  EXPECT_TRUE(in.good()) << ASSOC_REFERENCE_CASES;
  std::vector<std::vector<std::pair<std::string, std::string>>> rowSets;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = fieldsOf(line);
    if (f.empty() || f[0][0] == '#')
      continue;
    if (f[0] == "case") {
      cases.emplace_back();
      cases.back().name = f[1];
      continue;
    }
    ReferenceCase& c = cases.back();
    if (f[0] == "settings")
      c.settings = f[1];
    else if (f[0] == "options")
      c.options = f[1];
    else if (f[0] == "constraints") {
      c.constraintKind = f[1];
      c.constraintItems.assign(f.begin() + 2, f.end());
    } else if (f[0] == "taxonomy" || f[0] == "recursive taxonomy") {
      c.taxonomy.emplace_back(f[1], f[2]);
      c.recursive = f[0] != "taxonomy";
    } else if (f[0] == "row") {
      if (c.rows.empty())
        rowSets.emplace_back();
      c.rows.emplace_back(f[1], f[2]);
      rowSets.back().emplace_back(f[1], f[2]);
    } else if (f[0] == "rows of")
      c.rows = rowSets.at(std::stoul(f[1]));
    else if (f[0] == "result") {
      c.transactions = std::stol(f[1]);
      c.items = std::stol(f[2]);
      c.maxLength = std::stol(f[3]);
      c.averageLength = std::stod(f[4]);
      c.minSupport = std::stod(f[5]);
      c.minConfidence = std::stod(f[6]);
      c.limit = std::stol(f[7]);
    } else if (f[0] == "itemset") {
      c.itemsets[Names(f.begin() + 6, f.end())] = {std::stol(f[1]), std::stod(f[2]), std::stod(f[3]),
                                                   std::stod(f[4]), std::stod(f[5])};
    } else if (f[0] == "rule") {
      Names key(f.begin() + 5, f.end());
      c.rules[key] = {std::stol(f[1]), std::stod(f[2]), std::stod(f[3]), std::stod(f[4])};
    }
  }
  return cases;
}

// Test names show the case by its name, not as bytes.
inline void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }

} // namespace assoc_test
