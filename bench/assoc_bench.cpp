// Support counting of one level-wise pass: 100,000 transactions of 5 to 15 items (10 on average)
// over 200 items against 50,000 distinct candidate 3-itemsets, through the candidate hash tree
// (leaf size and fanout as a pass sizes them for these figures, transaction marks set as the
// transaction cache sets them) and through a simple counter that looks up every 3-subset of a
// transaction in the sorted vector of candidates. Both counts are checked to agree.
#include "kernels/assoc/hash_tree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr long kTransactions = 100000;
constexpr long kCandidates = 50000;
constexpr long kItems = 200;

using Triple = std::array<long, 3>;

const std::vector<std::vector<long>>& transactions() {
  static const std::vector<std::vector<long>> all = [] {
    std::mt19937_64 random(17);
    std::vector<std::vector<long>> t(kTransactions);
    for (auto& items : t) {
      std::set<long> s;
      const size_t length = 5 + random() % 11;
      while (s.size() < length)
        s.insert(1 + static_cast<long>(random() % kItems));
      items.assign(s.begin(), s.end());
    }
    return t;
  }();
  return all;
}

const std::vector<Triple>& candidates() {
  static const std::vector<Triple> all = [] {
    std::mt19937_64 random(29);
    std::set<Triple> s;
    while (static_cast<long>(s.size()) < kCandidates) {
      std::set<long> items;
      while (items.size() < 3)
        items.insert(1 + static_cast<long>(random() % kItems));
      s.insert(Triple{*items.begin(), *std::next(items.begin()), *items.rbegin()});
    }
    return std::vector<Triple>(s.begin(), s.end()); // sorted
  }();
  return all;
}

// Leaf size 5 + trunc(L / k) and fanout hint min(2F, 2048), with L = 10, k = 3, F = 200.
constexpr long kLeafSize = 5 + 10 / 3;
constexpr long kFanoutHint = 2 * kItems;

// The candidates in a tree (which owns them), and the same itemsets in candidate order.
struct CandidateTree {
  CandidateTree() : tree(kLeafSize, kFanoutHint) {
    for (const Triple& c : candidates()) {
      stored.push_back(new VEKAItemset(3, c.data(), 0));
      tree.insert(stored.back());
    }
  }
  VEKAHashTree tree;
  std::vector<VEKAItemset*> stored;
};

long countWithTree(VEKAHashTree& tree, VEKATransaction& t) {
  for (const auto& items : transactions()) {
    t.clearItems();
    for (long x : items)
      t.addItem(x);
    t.setMarks();
    tree.countContained(t, 0);
    t.clearMarks();
  }
  return tree.examined;
}

void BM_HashTreeCount(benchmark::State& state) {
  CandidateTree fixture;
  VEKAHashTree& tree = fixture.tree;
  VEKATransaction t(64);
  t.reserveMarks(kItems + 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(countWithTree(tree, t));
  state.SetItemsProcessed(state.iterations() * kTransactions);
  state.counters["tree_MiB"] = tree.memory / 1048576.0;
  state.counters["examined_per_TA"] =
      static_cast<double>(tree.examined) / static_cast<double>(state.iterations() * kTransactions);
}
BENCHMARK(BM_HashTreeCount)->Unit(benchmark::kMillisecond);

// Every 3-subset of each transaction, looked up by binary search in the sorted candidates.
void countWithSortedVector(const std::vector<Triple>& sorted, std::vector<long>& support) {
  for (const auto& items : transactions()) {
    const size_t n = items.size();
    for (size_t a = 0; a + 2 < n; ++a)
      for (size_t b = a + 1; b + 1 < n; ++b)
        for (size_t c = b + 1; c < n; ++c) {
          const Triple probe{items[a], items[b], items[c]};
          auto it = std::lower_bound(sorted.begin(), sorted.end(), probe);
          if (it != sorted.end() && *it == probe)
            ++support[it - sorted.begin()];
        }
  }
}

void BM_SortedVectorCount(benchmark::State& state) {
  std::vector<long> support(candidates().size(), 0);
  for (auto _ : state) {
    countWithSortedVector(candidates(), support);
    benchmark::DoNotOptimize(support.data());
  }
  state.SetItemsProcessed(state.iterations() * kTransactions);
}
BENCHMARK(BM_SortedVectorCount)->Unit(benchmark::kMillisecond);

// One pass of each method must give the same supports; a benchmark of a wrong count is worthless.
void BM_CountsAgree(benchmark::State& state) {
  CandidateTree fixture;
  VEKAHashTree& tree = fixture.tree;
  VEKATransaction t(64);
  t.reserveMarks(kItems + 1);
  std::vector<long> support(candidates().size(), 0);
  for (auto _ : state) {
    countWithTree(tree, t);
    countWithSortedVector(candidates(), support);
    for (size_t i = 0; i < fixture.stored.size(); ++i)
      if (fixture.stored[i]->supportCount != support[i]) {
        state.SkipWithError("the hash tree and the sorted-vector counter disagree");
        break;
      }
  }
}
BENCHMARK(BM_CountsAgree)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
