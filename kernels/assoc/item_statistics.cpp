// The first pass: item counts, transaction and customer measures and the optional pair-count table.
#include "kernels/assoc/item_statistics.h"

#include <algorithm>
#include <cstdint>

#include "common/component.h"
#include "common/message.h"

namespace {

// Reads the transactions once and derives the counts and averages of the first pass. The
// constructor does the whole pass: it pulls transactions from a cache, grows the per-item tables
// as higher item numbers appear, then computes the averages and trims the tables. Frequent items
// are counted by a separate call on the finished tables. The table sizes and memorySize change
// together in the two private helpers.
constexpr long kInitialItemTableSize = 1024;
constexpr long kOwnSize = 112;

} // namespace

VEKAItemStatistics::VEKAItemStatistics(short& status, const VEKATrainingData& data, VEKATransactionReader& reader,
                                       unsigned char customer, long pairFilterSize)
    : customerMode(customer) {
  VEKATransactionCache cache(status, data, reader, nullptr, 0, nullptr, 0, customerMode);
  if (status < 0)
    return;
  if (pairFilterSize > 0) {
    // Rounds up to a power of two, 1000 to 1024 for example, because pairSlot masks with
    // pairSlotCount - 1. This precedes resizeTables so that memorySize includes the pair table.
    pairSlotCount = 1;
    while (pairSlotCount < pairFilterSize)
      pairSlotCount *= 2;
    pairCounts.assign(pairSlotCount, 0);
  }
  resizeTables(kInitialItemTableSize);

  long totalItems = 0;
  long run = 0;
  long lastCustomer = 0;
  // The first read of a large table is long: a cancel request is looked for on the way (8114).
  VEKStatusPoll poll(256);
  for (VEKATransaction* t = cache.next(status); t != nullptr; t = cache.next(status)) {
    if (poll.due() && VEKMsg::pollStatus(-1.0) == VEK_CANCEL_REQUESTED) {
      VEKMsg::raiseStop(VEK_COMP_KERNEL, 8114);
      status = -2;
      return;
    }
    const long n = t->length();
    const long* items = t->itemData();
    ++transactionCount;
    totalItems += n;
    maxTransactionLength = std::max(maxTransactionLength, n);
    maxRawTransactionLength = std::max<long>(maxRawTransactionLength, cache.rawLength);
    // The first transaction is tested separately because its customer number may equal the initial
    // 0. Only neighbours are compared: numbers 5, 5, 7 give two customers, but 5, 7, 5 give three.
    if (transactionCount == 1 || t->lastCountedId != lastCustomer) {
      ++customerCount;
      maxTransactionsPerCustomer = std::max(maxTransactionsPerCustomer, run);
      run = 0;
      lastCustomer = t->lastCountedId;
    }
    ++run;
    // The last item stands for the largest, so the items must be ascending and the transaction not
    // empty. Item 1500 grows a table of 1024 entries to 2524.
    if (items[n - 1] >= itemTableSize)
      resizeTables(itemTableSize + items[n - 1]);
    for (long k = 0; k < n; ++k) {
      const long x = items[k];
      if (!customerMode) {
        ++itemCounts[x];
        continue;
      }
      ++itemTransactionCounts[x];
      // Two successive transactions of customer 5 that both hold item 3 add 2 to its transaction
      // count but 1 to its customer count.
      if (itemLastCustomer[x] != t->lastCountedId) {
        ++itemCounts[x];
        itemLastCustomer[x] = t->lastCountedId;
      }
    }
    // Pairs are counted per transaction even in customer mode, with the earlier item of the
    // transaction first.
    if (pairSlotCount > 0)
      for (long i = 0; i < n; ++i)
        for (long j = i + 1; j < n; ++j)
          ++pairCounts[pairSlot(items[i], items[j])];
  }
  // A null transaction ends the loop on failure as well as at the end of the data; status tells
  // them apart.
  if (status < 0) {
    freeTables();
    return;
  }
  if (!data.taxonomyPresent) {
    reader.itemHash->dataItemCount = reader.itemHash->itemCount;
    if (reader.itemHash->dataItemCount < 1) {
      VEKMsg::exception(-2, VEK_COMP_KERNEL, 8110);
      status = -2;
      freeTables();
      return;
    }
  }

  finalCustomerCount = customerCount;
  finalTransactionCount = transactionCount;
  // The loop records a run only when the next customer begins, so the last run is added here.
  maxTransactionsPerCustomer = std::max(maxTransactionsPerCustomer, run);
  averageTransactionsPerCustomer =
      customerCount > 0 ? static_cast<double>(transactionCount) / static_cast<double>(customerCount) : 1.0;
  averageTransactionLength =
      transactionCount > 0 ? static_cast<double>(totalItems) / static_cast<double>(transactionCount) : 1.0;
  const double raw = cache.expandedTransactions > 0
                         ? static_cast<double>(cache.rawItemTotal) / static_cast<double>(cache.expandedTransactions)
                         : 0.0;
  averageRawTransactionLength = raw > 0.0 ? raw : averageTransactionLength;

  // Counts 0, 4, 0, 2, 0 are trimmed to four entries, two of them non-zero.
  long size = itemTableSize;
  while (size > 0 && itemCounts[size - 1] == 0)
    --size;
  occurringItemCount = size - std::count(itemCounts.begin(), itemCounts.begin() + size, 0L);
  resizeTables(size);
}

void VEKAItemStatistics::resizeTables(long size) {
  itemCounts.resize(size, 0);
  if (customerMode) {
    itemTransactionCounts.resize(size, 0);
    itemLastCustomer.resize(size, 0);
  }
  itemCounts.shrink_to_fit();
  itemTransactionCounts.shrink_to_fit();
  itemLastCustomer.shrink_to_fit();
  itemTableSize = size;
  const long tables = customerMode ? 3 : 1;
  // With 1024 entries and no pair table this gives 4208 bytes, or 12400 in customer mode.
  memorySize = kOwnSize + 4 * tables * itemTableSize + 4 * pairSlotCount;
}

void VEKAItemStatistics::freeTables() {
  // Swapping with an empty vector releases the storage, which clear() need not do.
  std::vector<long>().swap(itemCounts);
  std::vector<long>().swap(itemTransactionCounts);
  std::vector<long>().swap(itemLastCustomer);
  std::vector<long>().swap(pairCounts);
  itemTableSize = 0;
  pairSlotCount = 0;
  memorySize = kOwnSize;
}

void VEKAItemStatistics::countFrequentItems(long minimumCount) {
  frequentItemCount = std::count_if(itemCounts.begin(), itemCounts.begin() + itemTableSize,
                                    [minimumCount](long c) { return c >= minimumCount; });
}

// The order of a and b matters, so ask in the order used for counting. Different pairs may share a
// slot: with 2048 slots, (1, 5) and (3, 5) both fall on 1029. A count can therefore exceed the
// pair's own.
long VEKAItemStatistics::pairSlot(long a, long b) const {
  const uint32_t slot = ((static_cast<uint32_t>(a) << 10) ^ static_cast<uint32_t>(b)) &
                        static_cast<uint32_t>(pairSlotCount - 1);
  return static_cast<long>(slot);
}
