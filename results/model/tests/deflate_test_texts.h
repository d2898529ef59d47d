// Texts for the compression tests: random bytes, and UTF-16BE text shaped like the PMML of a rule
// model (itemsets and rules with numbers), the bulk of the largest stored models; and the feeding of
// a text in pieces, as the model writer hands it over.
#pragma once

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "results/model/deflate_parallel.h"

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

//! Compresses the n bytes at text handed over in pieces of piece bytes, taking the output as it
//! comes; returns the most text the compressor kept at any time. watch, when set, is the
//! compressor's (see VEKParallelDeflate::watch).
inline int64_t vekDeflateInPieces(const uint8_t* text, size_t n, size_t piece, const VEKParallelDeflateShape& shape,
                                  std::vector<uint8_t>& out, std::function<bool()> watch = nullptr) {
  VEKParallelDeflate deflate(shape);
  deflate.watch(std::move(watch));
  int64_t mostKept = 0;
  for (size_t at = 0; at < n; at += piece) {
    deflate.add(text + at, std::min(piece, n - at));
    mostKept = std::max(mostKept, deflate.keptBytes());
    deflate.takeOutput(out);
  }
  deflate.finish();
  deflate.takeOutput(out);
  return mostKept;
}
