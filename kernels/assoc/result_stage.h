// The result stage of the association kernel: runs the pass loop, gathers the frequent itemsets of
// every length into one tree with their measures and marks (plus the negative itemsets and the
// extra itemsets of the item constraints), recounts them in exact mode, turns the tree into the
// indexed itemset list and derives, measures and prunes the rules.
#pragma once

#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/itemset_list.h"
#include "kernels/assoc/transaction_reader.h"

class VEKAItemStatistics;
class VEKANumName;
class VEKAPassHitStatistics;
struct VEKAKernelOptions;
struct VEKAKernelParameters;
struct VEKAStatusReporter;

//! Reports progress once the passes are over: a cancel request no longer stops the run but raises
//! note 8115 the first time it is seen.
void vekAReportAfterPasses(VEKAStatusReporter& reporter, double progress);

//! Runs the pass loop and returns a new tree of every frequent itemset of every length, measured
//! and marked (with the negative and extra itemsets when those modes are on; in exact mode only
//! the itemsets recounted as whole transactions). largeCount receives the frequent itemsets of two
//! or more items, and those of one item unless the constraints select items (modes 1 and 3).
//! Null with status -2 on cancel (8114) or failure.
VEKAHashTree* vekACollectLargeItemsets(VEKATransactionReader& reader, VEKAKernelParameters& parameters,
                                       const VEKAKernelOptions& options, const VEKAItemStatistics& itemStatistics,
                                       VEKAPassHitStatistics& passStatistics, VEKAStatusReporter& reporter,
                                       const VEKANumName* itemNames, long& largeCount, short& status,
                                       const VEKATrainingData& data);

//! Exact mode: the support of every itemset of tree becomes the number of transactions equal to it;
//! those below the minimum support count are taken out of the tree and deleted.
void vekACountExactItemsets(short& status, const VEKATrainingData& data, VEKATransactionReader& reader,
                            const VEKAKernelParameters& parameters, VEKAHashTree& tree);

//! The whole stage: tree receives the frequent-itemset tree (it keeps indexing the itemsets), list
//! the itemset list that owns them, numbered in list order, rules the rules after measures and
//! pruning, compacted. Whatever tree and list held is deleted. 0, or the negative status of the
//! gathering.
short vekAMineRules(VEKARuleList& rules, VEKATransactionReader& reader, VEKAKernelParameters& parameters,
                    VEKAKernelOptions& options, const VEKAItemStatistics& itemStatistics,
                    VEKAPassHitStatistics& passStatistics, VEKAStatusReporter& reporter,
                    const VEKATrainingData& data, const VEKANumName* itemNames, VEKAHashTree*& tree,
                    VEKAItemsetList*& list, long& largeCount);
