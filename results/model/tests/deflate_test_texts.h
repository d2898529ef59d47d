// Texts for the compression tests: random bytes, and UTF-16BE text shaped like the PMML of a rule
// model (itemsets and rules with numbers), the bulk of the largest stored models.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

inline std::vector<uint8_t> vekRandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes)
    b = static_cast<uint8_t>(random());
  return bytes;
}

//! n bytes of UTF-16BE rule-model text.
inline std::vector<uint8_t> vekRuleModelLikeText(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><PMML version=\"3.0\"><AssociationModel "
                     "functionName=\"associationRules\" numberOfTransactions=\"8124\" minimumSupport=\"0.1\">";
  std::vector<uint8_t> text;
  text.reserve(n + 512);
  int id = 1;
  while (text.size() < n) {
    std::string piece;
    if (random() % 3 != 0) {
      piece = "<Itemset id=\"" + std::to_string(id++) + "\" support=\"0." + std::to_string(random() % 100000) +
              "\" numberOfItems=\"" + std::to_string(1 + random() % 6) + "\">";
      for (unsigned k = 1 + random() % 5; k > 0; --k)
        piece += "<ItemRef itemRef=\"" + std::to_string(random() % 119) + "\"/>";
      piece += "</Itemset>";
    } else {
      piece = "<AssociationRule support=\"0." + std::to_string(random() % 1000) + "\" confidence=\"1\" antecedent=\"" +
              std::to_string(random() % (id + 1)) + "\" consequent=\"" + std::to_string(random() % (id + 1)) +
              "\"/>";
    }
    utf8 += piece;
    for (char c : utf8) {
      text.push_back(0);
      text.push_back(static_cast<uint8_t>(c));
    }
    utf8.clear();
  }
  text.resize(n);
  return text;
}
