// The second pass of the itemset search: the frequent items are numbered densely and every pair of
// them is counted in a triangular array of counters, addressed by arithmetic instead of a hash
// tree. Rows are made as the memory budget allows; the rows that do not fit are counted in later
// batches, each with one more scan of the data. The constrained form counts only the pairs that hold
// at least one selected item: one row per selected item, never a pair of two unselected items.
#pragma once

#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/pass_statistics.h"
#include "kernels/assoc/transaction_feed.h"

class VEKAItemStatistics;

//! The status of a second pass whose frequent (and negative) pairs do not fit into the free bytes:
//! no tree is returned, and the itemsets are complete up to length 1.
constexpr short kVEKAPairsOutgrowBudget = 1;
struct VEKAKernelParameters;

//! The frequent pairs as a new tree (vekANewLargeTree), or null with status -2 on cancel (8114),
//! when not even one row fits (8010) or when a scan fails. Items take part when their count reaches
//! the minimum support count (in constraint mode 2 unless they are constraint items); with
//! negativeTree (negative mode) the pairs whose expected count exceeds their count by the minimum
//! support count go there. The rows, the pairs and the negative pairs together stay within freeBytes
//! (up to one insertion): when the pairs outgrow them, null with status kVEKAPairsOutgrowBudget.
VEKAHashTree* vekASecondPass(short& status, VEKATransactionFeed& feed,
                             const VEKAItemStatistics& itemStatistics,
                             VEKAPassHitStatistics& statistics, VEKAStatusReporter& reporter,
                             const VEKAKernelParameters& parameters, long freeBytes,
                             VEKAHashTree* negativeTree, const VEKAFlatTaxonomy* taxonomy,
                             const VEKAItemBitmap* itemFilter);
//! As vekASecondPass for the pairs with at least one of the constraint items.
VEKAHashTree* vekASecondPassConstrained(short& status, VEKATransactionFeed& feed,
                                        const VEKAItemStatistics& itemStatistics,
                                        VEKAPassHitStatistics& statistics,
                                        VEKAStatusReporter& reporter,
                                        const VEKAKernelParameters& parameters, long freeBytes,
                                        const VEKAFlatTaxonomy* taxonomy,
                                        const VEKAItemBitmap* itemFilter);
