// Baskets held in memory as the counting passes see them (a transaction feed), and the reference
// they are checked against: the support of every itemset, counted by enumerating the subsets of
// each basket.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "common/message.h"
#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/transaction_feed.h"

namespace assoc_test {

using Items = std::vector<long>;
using Baskets = std::vector<Items>;

//! Random baskets of items 1 .. items, each of minLength to maxLength distinct items, ascending;
//! items with low numbers are more frequent so that long frequent itemsets exist.
inline Baskets randomBaskets(unsigned seed, long count, long items, long minLength, long maxLength) {
  std::mt19937 random(seed);
  Baskets out;
  for (long b = 0; b < count; ++b) {
    std::set<long> s;
    const long length = minLength + static_cast<long>(random() % (maxLength - minLength + 1));
    while (static_cast<long>(s.size()) < length) {
      const long a = 1 + static_cast<long>(random() % items);
      const long c = 1 + static_cast<long>(random() % items);
      s.insert(std::min(a, c));
    }
    out.emplace_back(s.begin(), s.end());
  }
  return out;
}

//! Every itemset with its support (transactions holding it), up to maxLength items.
inline std::map<Items, long> supports(const Baskets& baskets, long maxLength) {
  std::map<Items, long> out;
  for (const Items& b : baskets) {
    const long n = static_cast<long>(b.size());
    for (unsigned long bits = 1; bits < (1ul << n); ++bits) {
      if (__builtin_popcountl(bits) > maxLength)
        continue;
      Items s;
      for (long i = 0; i < n; ++i)
        if (bits >> i & 1)
          s.push_back(b[i]);
      ++out[s];
    }
  }
  return out;
}

//! The itemsets of a tree with their supports (none for a null tree).
inline std::map<Items, long> countsOf(const VEKAHashTree* tree) {
  std::map<Items, long> out;
  if (tree == nullptr)
    return out;
  VEKAHashTreeIterator it(*tree);
  while (const VEKAItemset* s = it.next())
    out[Items(s->itemData(), s->itemData() + s->length())] = s->supportCount;
  return out;
}

//! A feed that counts its passes and transactions and can fail or run a hook: over the baskets
//! (each one transaction, customer number its position + 1 unless customers are given), or over
//! another feed when inner is set. onTransaction runs before a transaction is delivered, with the
//! number of transactions delivered so far over all passes.
class TestFeed : public VEKATransactionFeed {
public:
  explicit TestFeed(Baskets baskets, std::vector<long> customers = {})
      : baskets(std::move(baskets)), customers(std::move(customers)), transaction(64) {}

  void open(short& status, const VEKAFlatTaxonomy* replacement, long markLength,
            const VEKAItemBitmap* itemFilter) override {
    ++opens;
    position = 0;
    marks = markLength;
    filter = itemFilter;
    status = failOpen ? -2 : 0;
    if (inner != nullptr && status == 0)
      inner->open(status, replacement, markLength, itemFilter);
  }
  VEKATransaction* next(short& status) override {
    VEKATransaction* t = inner != nullptr ? inner->next(status) : nextBasket(status);
    if (t != nullptr) {
      if (onTransaction)
        onTransaction(delivered);
      ++delivered;
    }
    return t;
  }
  void close() override {
    if (inner != nullptr)
      inner->close();
    if (onClose)
      std::exchange(onClose, nullptr)();
  }

  Baskets baskets;
  std::vector<long> customers;
  //! The feed that delivers the transactions instead of the baskets, or null.
  VEKATransactionFeed* inner = nullptr;
  //! Passes started.
  long opens = 0;
  //! Transactions delivered over all passes.
  long delivered = 0;
  //! open() fails.
  bool failOpen = false;
  std::function<void(long)> onTransaction;
  //! Runs once, when a pass next closes the feed (the scan is over, what it read is being counted).
  std::function<void()> onClose;

private:
  VEKATransaction* nextBasket(short& status) {
    status = 0;
    transaction.clearMarks();
    while (position < baskets.size()) {
      const size_t at = position++;
      transaction.clearItems();
      for (long x : baskets[at])
        if (filter == nullptr || filter->test(x))
          transaction.addItem(x);
      if (transaction.length() == 0)
        continue;
      transaction.lastCountedId = customers.empty() ? static_cast<long>(at) + 1 : customers[at];
      if (marks > 0) {
        transaction.reserveMarks(marks);
        transaction.setMarks();
      }
      return &transaction;
    }
    return nullptr;
  }

  VEKATransaction transaction;
  size_t position = 0;
  long marks = 0;
  const VEKAItemBitmap* filter = nullptr;
};

} // namespace assoc_test
