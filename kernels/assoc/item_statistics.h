// The first pass over the training data: how many transactions (customers in customer mode) hold
// each item, the shape of the transactions, and optionally a table of pair counts indexed by a
// shift-and-XOR of the two item numbers. The per-item tables grow by the largest item number seen
// and are trimmed to the last counted item at the end.
#pragma once

#include <vector>

#include "kernels/assoc/transaction_reader.h"

class VEKAItemStatistics {
public:
  //! One full pass: status 0, or -2 (a failing pass; 8110 when there is no taxonomy and the data
  //! holds no item). pairFilterSize > 0 asks for a pair-count table of at least that many slots.
  VEKAItemStatistics(short& status, const VEKATrainingData& data, VEKATransactionReader& reader,
                     unsigned char customerMode, long pairFilterSize);
  //! The first pass over the training data of association parameters.
  VEKAItemStatistics(short& status, const VEKAssocSeqPatParameters& parameters, VEKATransactionReader& reader,
                     unsigned char customerMode, long pairFilterSize)
      : VEKAItemStatistics(status, vekATrainingData(parameters), reader, customerMode, pairFilterSize) {}
  VEKAItemStatistics(const VEKAItemStatistics&) = delete;
  VEKAItemStatistics& operator=(const VEKAItemStatistics&) = delete;

  //! Sets frequentItemCount to the number of items counted at least minimumCount times.
  void countFrequentItems(long minimumCount);
  //! The slot of the pair (a, b) in pairCounts.
  long pairSlot(long a, long b) const;
  //! The pair count of (a, b); 0 without a pair table.
  long pairCount(long a, long b) const { return pairCounts.empty() ? 0 : pairCounts[pairSlot(a, b)]; }

  //! 1: items are counted once per customer number.
  unsigned char customerMode = 0;
  //! Changes of the customer number between consecutive transactions.
  long customerCount = 0;
  //! customerCount at the end of the pass.
  long finalCustomerCount = 0;
  //! Transactions read.
  long transactionCount = 0;
  //! transactionCount at the end of the pass.
  long finalTransactionCount = 0;
  //! Most items in one delivered transaction.
  long maxTransactionLength = 0;
  //! Largest number of items of a transaction before expansion.
  long maxRawTransactionLength = 0;
  //! Items per transaction.
  double averageTransactionLength = 0.0;
  //! Items per expanded transaction before expansion (averageTransactionLength without expansion).
  double averageRawTransactionLength = 0.0;
  //! Longest run of consecutive transactions of one customer number.
  long maxTransactionsPerCustomer = 0;
  //! Transactions per customer.
  double averageTransactionsPerCustomer = 0.0;
  //! Entries of the per-item tables.
  long itemTableSize = 0;
  //! Items with a non-zero count.
  long occurringItemCount = 0;
  //! Per item number: transactions (customer mode: customers) holding the item.
  std::vector<long> itemCounts;
  //! Customer mode only: per item number the transactions holding the item.
  std::vector<long> itemTransactionCounts;
  //! -1 until countFrequentItems sets it.
  long frequentItemCount = -1;
  //! Customer mode only: per item number the customer number that counted it last.
  std::vector<long> itemLastCustomer;
  //! Bytes held: 112 + 4 per slot of every table.
  long memorySize = 0;
  //! Transactions (customers in customer mode) that support fractions rest on; set by the driver.
  long supportBase = 0;
  //! The pair-count table (pairSlotCount slots), or empty.
  std::vector<long> pairCounts;
  //! Slots of pairCounts, a power of two; 0 without the table.
  long pairSlotCount = 0;

private:
  // Resizes every per-item table to size entries (new entries 0) and follows with memorySize.
  void resizeTables(long size);
  void freeTables();
};
