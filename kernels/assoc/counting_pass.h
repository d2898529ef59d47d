// The counting side of the level-wise passes: the sizes of the hash trees from the first-pass item
// statistics, the first pass (frequent items from the item counts), the counting pass of a
// candidate tree over the transactions, the item filter and its coverage figure, and the negative
// itemsets of negative mode.
#pragma once

#include <memory>

#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/level_trees.h"
#include "kernels/assoc/pass_statistics.h"
#include "kernels/assoc/transaction_feed.h"

class VEKAItemStatistics;

//! The tree of merged passes and subset supports: leaf size 5 + L / 4, fanout min(2F, 2048), with
//! L the average transaction length and F the frequent items.
VEKAHashTree* vekANewMergeTree(const VEKAItemStatistics& itemStatistics);
//! The candidates of length k: leaf size 5 + L / k (per customer 5 + L x C / 2k, C the transactions
//! per customer), fanout min(2F, 2048).
VEKAHashTree* vekANewCandidateTree(const VEKAItemStatistics& itemStatistics, long k,
                                   unsigned char perCustomer);
//! The frequent itemsets of one length: leaf size 5 + 2L, fanout min(F, 1024).
VEKAHashTree* vekANewLargeTree(const VEKAItemStatistics& itemStatistics);

//! The share of the item occurrences of the data that fall on items of tree (0 without data).
double vekAItemCoverage(const VEKAItemStatistics& itemStatistics, const VEKAHashTree& tree);
//! A new tree of the one-item itemsets whose count reaches minSupportCount, with the figures of the
//! current row (the item mask is not used).
VEKAHashTree* vekAFirstPass(const VEKAItemStatistics& itemStatistics,
                            VEKAPassHitStatistics& statistics, long minSupportCount,
                            const VEKAItemBitmap* itemMask);
//! The bytes a counting pass holds when it counts by rows of transaction bits: a row per frequent
//! item and the item map.
long vekAColumnCountBytes(const VEKAItemStatistics& itemStatistics);
//! Counts the candidates of tree over one pass of feed (transactions expanded by taxonomy and
//! filtered through itemFilter); per customer each candidate counts once per customer number.
//! Stores the transaction length and the examined itemsets in the current row. status -2 on
//! cancel (message 8114) or a failing feed. With freeBytes above 0 the pass may count by rows of
//! transaction bits per item, held within freeBytes, where that costs less than walking the tree
//! (dense data), and otherwise walks a prefix trie of the candidates (VEKACandidateTrie) when it
//! fits in freeBytes; the counts are the same whichever way, the examined figure that of the way
//! taken.
void vekACountPass(short& status, VEKATransactionFeed& feed, VEKAHashTree& tree,
                   const VEKAItemStatistics& itemStatistics, VEKAPassHitStatistics& statistics,
                   VEKAStatusReporter& reporter, unsigned char perCustomer,
                   const VEKAFlatTaxonomy* taxonomy, const VEKAItemBitmap* itemFilter,
                   long freeBytes = 0);

//! The negative-itemset test of negative mode: an infrequent candidate is negative when the
//! greatest expected count over its splits into two frequent parts (supports from frequent)
//! exceeds its support by at least minSupportCount.
VEKANegativeTest vekANegativeTest(const VEKALevelTrees& frequent,
                                  const VEKAItemStatistics& itemStatistics, long minSupportCount);

