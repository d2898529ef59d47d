// The extra supports of constrained rule generation: with item constraints the passes keep only
// the itemsets the constraints admit, so some antecedents a rule needs were never counted. These
// functions collect them from the frequent levels into one new tree and count it in one more scan.
#pragma once

#include "kernels/assoc/level_trees.h"
#include "kernels/assoc/transaction_feed.h"

class VEKAItemStatistics;

//! General constraints: every non-empty proper subset of the frequent itemsets of length 3 and
//! more (up to the current statistics row), and the items of the frequent pairs, that is not itself
//! frequent; counted over one pass. A new tree (vekANewMergeTree), or null with status -2 on cancel
//! (message 8114) or a failing pass. Itemsets longer than 62 items contribute no subsets.
VEKAHashTree* vekASubsetSupports(short& status, VEKATransactionFeed& feed,
                                 const VEKALevelTrees& frequent,
                                 const VEKAItemStatistics& itemStatistics,
                                 VEKAPassHitStatistics& statistics, VEKAStatusReporter& reporter,
                                 unsigned char perCustomer, const VEKAFlatTaxonomy* taxonomy,
                                 const VEKAItemBitmap* itemFilter);
//! Single-item constraints: for the frequent itemsets of lengths 3 .. lastLevel (up to the first
//! missing or empty level) with at most one item of constraintItems, the itemset without that item
//! when it is not frequent; counted as in vekASubsetSupports.
VEKAHashTree* vekARestSupports(short& status, VEKATransactionFeed& feed,
                               const VEKALevelTrees& frequent, const VEKAItemBitmap& constraintItems,
                               const VEKAItemStatistics& itemStatistics,
                               VEKAPassHitStatistics& statistics, VEKAStatusReporter& reporter,
                               unsigned char perCustomer, const VEKAFlatTaxonomy* taxonomy,
                               const VEKAItemBitmap* itemFilter, long lastLevel);
