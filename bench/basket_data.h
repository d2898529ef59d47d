// Market baskets for the association benchmarks: the synthetic sparse baskets of the classic shape
// (transactions built from potentially frequent patterns of items that share items with their
// predecessor, drawn by exponential weights and losing items by a per-pattern corruption level),
// dense categorical rows (independent or hanging on hidden factors), and an independent count of the
// frequent itemsets over vertical tid lists; the memory figures of the process the benchmarks report.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace bench_baskets {

using Basket = std::vector<long>;
using Itemset = std::vector<long>;

// The synthetic baskets, deterministic for a seed.
inline std::vector<Basket> generateBaskets(unsigned seed, long transactionCount = 100000, long itemCount = 1000,
                                   long patternCount = 2000, double averageTransaction = 10.0,
                                   double averagePattern = 4.0) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::uniform_int_distribution<long> anyItem(0, itemCount - 1);
  std::poisson_distribution<long> patternLength(averagePattern - 1.0);
  std::poisson_distribution<long> basketLength(averageTransaction - 1.0);
  std::exponential_distribution<double> shared(1.0 / 0.5), weight(1.0);
  std::normal_distribution<double> corruption(0.5, std::sqrt(0.1));

  struct Pattern {
    std::vector<long> items;
    double corruption;
  };
  std::vector<Pattern> patterns(patternCount);
  std::vector<double> weights(patternCount);
  for (long p = 0; p < patternCount; ++p) {
    const long length = 1 + patternLength(random);
    std::set<long> items;
    if (p > 0) {
      // A share of the items comes from the previous pattern.
      const std::vector<long>& previous = patterns[p - 1].items;
      const long fromPrevious = std::min<long>(length, std::lround(std::min(1.0, shared(random)) * length));
      for (long k = 0; k < fromPrevious && k < static_cast<long>(previous.size()); ++k)
        items.insert(previous[static_cast<size_t>(random() % previous.size())]);
    }
    while (static_cast<long>(items.size()) < length)
      items.insert(anyItem(random));
    patterns[p].items.assign(items.begin(), items.end());
    patterns[p].corruption = std::clamp(corruption(random), 0.0, 1.0);
    weights[p] = weight(random);
  }
  std::discrete_distribution<long> pickPattern(weights.begin(), weights.end());

  std::vector<Basket> baskets(transactionCount);
  for (Basket& basket : baskets) {
    const long target = 1 + basketLength(random);
    std::set<long> items;
    while (static_cast<long>(items.size()) < target) {
      const Pattern& pattern = patterns[static_cast<size_t>(pickPattern(random))];
      std::vector<long> picked = pattern.items;
      // Corruption: items drop out while a draw stays below the level.
      while (!picked.empty() && uniform(random) < pattern.corruption)
        picked.erase(picked.begin() + static_cast<long>(random() % picked.size()));
      // A pattern that overflows the basket goes in half of the time; otherwise the basket ends.
      if (static_cast<long>(items.size() + picked.size()) > target && uniform(random) < 0.5)
        break;
      items.insert(picked.begin(), picked.end());
    }
    if (items.empty())
      items.insert(anyItem(random));
    basket.assign(items.begin(), items.end());
  }
  return baskets;
}

// Independent count: depth-first over vertical tid sets, each itemset's tids the intersection of
// its prefix's and its last item's. Dense data (items in a twentieth of the rows on average) keeps
// the tids as bitmaps, sparse data as sorted lists.
inline std::map<Itemset, long> referenceCount(const std::vector<Basket>& baskets, long minCount) {
  long itemCount = 0;
  long entries = 0;
  for (const Basket& b : baskets) {
    entries += static_cast<long>(b.size());
    for (long item : b)
      itemCount = std::max(itemCount, item + 1);
  }
  const auto rows = static_cast<long>(baskets.size());
  const bool dense = entries * 20 >= rows * std::max(itemCount, 1L);
  const size_t words = static_cast<size_t>(rows + 63) / 64;
  std::vector<std::vector<long>> tids(static_cast<size_t>(itemCount));
  for (long t = 0; t < rows; ++t)
    for (long item : baskets[static_cast<size_t>(t)])
      tids[static_cast<size_t>(item)].push_back(t);
  std::vector<std::vector<uint64_t>> bits(dense ? static_cast<size_t>(itemCount) : 0);
  for (size_t i = 0; i < bits.size(); ++i) {
    bits[i].assign(words, 0);
    for (long t : tids[i])
      bits[i][static_cast<size_t>(t) / 64] |= uint64_t{1} << (t % 64);
  }
  std::vector<long> frequent;
  for (long i = 0; i < itemCount; ++i)
    if (static_cast<long>(tids[static_cast<size_t>(i)].size()) >= minCount)
      frequent.push_back(i);
  std::map<Itemset, long> result;
  Itemset prefix;
  // The tids are sorted lists or bitmaps: own(item) an item's, both(a, b) those of both and their number.
  const auto search = [&](auto& self, const auto& prefixTids, size_t from, const auto& own, const auto& both) -> void {
    for (size_t k = from; k < frequent.size(); ++k) {
      const auto item = static_cast<size_t>(frequent[k]);
      auto [shared, count] = prefix.empty() ? std::make_pair(own(item), static_cast<long>(tids[item].size()))
                                            : both(prefixTids, own(item));
      if (count < minCount)
        continue;
      prefix.push_back(frequent[k]);
      result[prefix] = count;
      self(self, shared, k + 1, own, both);
      prefix.pop_back();
    }
  };
  if (dense) {
    const auto own = [&](size_t item) -> const std::vector<uint64_t>& { return bits[item]; };
    const auto both = [&](const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
      std::vector<uint64_t> out(words);
      long count = 0;
      for (size_t w = 0; w < words; ++w) {
        out[w] = a[w] & b[w];
        count += __builtin_popcountll(out[w]);
      }
      return std::make_pair(std::move(out), count);
    };
    search(search, std::vector<uint64_t>(), 0, own, both);
  } else {
    const auto own = [&](size_t item) -> const std::vector<long>& { return tids[item]; };
    const auto both = [&](const std::vector<long>& a, const std::vector<long>& b) {
      std::vector<long> out;
      std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
      const auto count = static_cast<long>(out.size());
      return std::make_pair(std::move(out), count);
    };
    search(search, std::vector<long>(), 0, own, both);
  }
  return result;
}

// Dense categorical rows in the shape of the classic dense benchmarks: every row one value (of
// values) for each of attributes, the values drawn around a row's hidden kind so that the
// attributes are strongly correlated. Item a * values + v stands for "attribute a has value v".
inline std::vector<Basket> generateDenseRows(unsigned seed, long rows, long attributes, long values) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<Basket> out(static_cast<size_t>(rows));
  for (Basket& row : out) {
    const double g = uniform(random);
    const long kind = g < 0.55 ? 0 : g < 0.8 ? 1 : g < 0.93 ? 2 : 3;
    for (long a = 0; a < attributes; ++a) {
      const long favourite = a % 5 != 0 ? (a * 7 + kind * 3) % values : 0;
      const double keep = a % 3 == 0 ? 0.97 : 0.85;
      const long v = uniform(random) < keep ? favourite : static_cast<long>(random() % static_cast<unsigned long>(values));
      row.push_back(a * values + v);
    }
  }
  return out;
}

// Dense attribute rows in the shape of the classic dense benchmarks of attribute = value items: every
// attribute has one dominant value, taken with a probability that falls from 1 for the first
// attribute to 1 - spread for the last (1 - spread * (a / (attributes - 1))^power); its other values
// share the rest, each half as often as the one before. The attributes are drawn independently, so
// the number of frequent itemsets follows from the probabilities alone. valueCounts holds the
// number of values of each attribute; items are numbered attribute by attribute.
inline std::vector<Basket> generateDominantRows(unsigned seed, long rows, const std::vector<long>& valueCounts,
                                                double spread, double power) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const size_t attributes = valueCounts.size();
  std::vector<std::vector<double>> limits(attributes); // cumulative probability of each value
  std::vector<long> first(attributes, 0);
  for (size_t a = 0; a < attributes; ++a) {
    const double dominant =
        1.0 - spread * std::pow(static_cast<double>(a) / static_cast<double>(std::max<size_t>(attributes - 1, 1)), power);
    double weights = 0.0;
    for (long v = 1; v < valueCounts[a]; ++v)
      weights += std::pow(0.5, static_cast<double>(v - 1));
    double sum = dominant;
    limits[a].push_back(sum);
    for (long v = 1; v < valueCounts[a]; ++v) {
      sum += (1.0 - dominant) * std::pow(0.5, static_cast<double>(v - 1)) / weights;
      limits[a].push_back(sum);
    }
    limits[a].back() = 1.0;
    if (a > 0)
      first[a] = first[a - 1] + valueCounts[a - 1];
  }
  std::vector<Basket> out(static_cast<size_t>(rows));
  for (Basket& row : out)
    for (size_t a = 0; a < attributes; ++a) {
      const double g = uniform(random);
      const long v = static_cast<long>(std::lower_bound(limits[a].begin(), limits[a].end(), g) - limits[a].begin());
      row.push_back(first[a] + std::min(v, valueCounts[a] - 1));
    }
  return out;
}

// Dense attribute rows whose attributes hang on hidden factors, as in the classic dense data of
// attribute = value items where most attributes follow from a few others. Every row has a hidden kind
// (drawn by kindWeights) and a side (one of sides, all equally likely); an attribute takes its value
// from a fixed table over the kind alone or over kind and side, or is nearly constant (value 0), and
// a share of its rows (its noise) take a value at random instead. With few noisy attributes most
// itemsets hold with 100 percent confidence without one of their items: millions of rules at full
// confidence. Items are numbered attribute by attribute.
struct DependentAttribute {
  long values;
  enum { Constant, Kind, KindAndSide } dependsOn;
  double noise;
};
inline std::vector<Basket> generateDependentRows(unsigned seed, long rows, const std::vector<double>& kindWeights,
                                                 long sides, const std::vector<DependentAttribute>& attributes) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::discrete_distribution<long> drawKind(kindWeights.begin(), kindWeights.end());
  const long kinds = static_cast<long>(kindWeights.size());
  std::vector<std::vector<long>> table(attributes.size()); // value by kind * sides + side
  std::vector<long> first(attributes.size(), 0);
  for (size_t a = 0; a < attributes.size(); ++a) {
    const DependentAttribute& attribute = attributes[a];
    const auto values = static_cast<unsigned long>(attribute.values);
    if (a > 0)
      first[a] = first[a - 1] + attributes[a - 1].values;
    table[a].resize(static_cast<size_t>(kinds * sides));
    for (long k = 0; k < kinds; ++k) {
      const auto byKind = static_cast<long>(random() % values);
      for (long s = 0; s < sides; ++s)
        table[a][static_cast<size_t>(k * sides + s)] =
            attribute.dependsOn == DependentAttribute::Constant ? 0
            : attribute.dependsOn == DependentAttribute::Kind   ? byKind
                                                                 : static_cast<long>(random() % values);
    }
  }
  std::vector<Basket> out(static_cast<size_t>(rows));
  for (Basket& row : out) {
    const long kind = drawKind(random);
    const auto side = static_cast<long>(random() % static_cast<unsigned long>(sides));
    for (size_t a = 0; a < attributes.size(); ++a) {
      long v = table[a][static_cast<size_t>(kind * sides + side)];
      if (attributes[a].noise > 0.0 && uniform(random) < attributes[a].noise)
        v = static_cast<long>(random() % static_cast<unsigned long>(attributes[a].values));
      row.push_back(first[a] + v);
    }
  }
  return out;
}

// A memory figure of the process in kB ("VmHWM:" the peak, "VmRSS:" the current size), and the
// reset of the peak to the current size.
inline long statusKilobytes(const char* key) {
  std::ifstream status("/proc/self/status");
  const size_t length = std::strlen(key);
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, length, key) == 0)
      return std::atol(line.c_str() + length);
  return -1;
}
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

} // namespace bench_baskets
