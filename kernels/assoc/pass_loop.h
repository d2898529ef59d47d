// The level-wise core of the association kernel: the pass loop that finds the frequent itemsets of
// every length under a memory budget. Level by level it generates the candidates of the next length
// in batches that fit, counts each batch in a pass over the data and keeps the frequent ones; when
// few candidates are expected to fail it counts several lengths in one pass. It stops at the
// maximum number of passes, at the longest transaction, at a level without frequent itemsets, or
// when memory runs out, which it reports as a warning (8012) and survives.
#pragma once

#include "kernels/assoc/level_trees.h"
#include "kernels/assoc/transaction_feed.h"

class VEKATaxonomy;
class VEKAItemStatistics;
class VEKANumName;
struct VEKAKernelParameters;

//! The memory record of one run of the loop, in the bytes of the kernel's memory figures.
struct VEKAMemoryBudget {
  //! Bytes the loop may use.
  long budget = 0;
  //! Set when made; not read.
  unsigned char enabled = 1;
  //! Subtracted from the budget with the used memory.
  long reserved = 0;
  long itemHash = 0;
  long itemNames = 0;
  long taxonomy = 0;
  long frequentTaxonomy = 0;
  long itemStatistics = 0;
  //! The large-itemset and negative-itemset trees made so far.
  long largeItemsets = 0;
  long candidateGenerator = 0;

  //! The sum of the last seven figures.
  long used() const {
    return itemHash + itemNames + taxonomy + frequentTaxonomy + itemStatistics + largeItemsets +
           candidateGenerator;
  }
  //! budget - reserved - used.
  long freeBytes() const { return budget - reserved - used(); }
};

//! What the loop reads the data through and what of the data's structures counts in its budget.
struct VEKAPassData {
  //! Every counting pass opens it anew.
  VEKATransactionFeed* feed = nullptr;
  //! The reader's taxonomy, or null.
  const VEKATaxonomy* taxonomy = nullptr;
  //! Memory sizes of the item hash and the item-name table (0 when there is none).
  long itemHashBytes = 0;
  long itemNamesBytes = 0;
  //! Bytes of the transactions the reader holds in memory: set aside from the budget.
  long heldTransactionBytes = 0;
  //! Whether a plain level whose candidates fit one batch may be counted from its transactions kept
  //! in memory rather than by walking its stored candidates; the itemsets, their counts and their
  //! order are the same either way.
  bool projectedLevels = true;
  //! Whether such a level also lists the transactions of its frequent itemsets, so that the next
  //! one counts its candidates by intersecting those lists rather than from kept transactions;
  //! again the itemsets, their counts and their order are the same either way.
  bool verticalLevels = true;
};

//! Fills frequent[1], frequent[2], ... with the frequent itemsets (and, in negative mode, negative
//! with the negative itemsets) and returns the tree of extra itemsets that constraint modes 1 and 3
//! count for rule generation when a minimum confidence is set, or null. status -2 on cancel (8114)
//! and any failure of a pass; the level trees keep what they hold. When memory runs out the level
//! is dropped, parameters.maxItemsetLength records the length reached and status stays 0.
VEKAHashTree* vekARunPasses(short& status, const VEKAPassData& data,
                            VEKAKernelParameters& parameters, VEKALevelTrees& frequent,
                            const VEKAItemStatistics& itemStatistics,
                            VEKAPassHitStatistics& statistics, VEKAStatusReporter& reporter,
                            VEKALevelTrees& negative);

//! vekARunPasses over the training data through the reader: every counting pass reads a new
//! transaction cache; the item hash, the item names (or null), the reader's taxonomy and the
//! transactions it holds count in the memory budget.
VEKAHashTree* vekARunPasses(short& status, const VEKATrainingData& data,
                            VEKATransactionReader& reader, VEKAKernelParameters& parameters,
                            VEKALevelTrees& frequent, const VEKAItemStatistics& itemStatistics,
                            VEKAPassHitStatistics& statistics, VEKAStatusReporter& reporter,
                            const VEKANumName* itemNames, VEKALevelTrees& negative);

//! vekARunPasses over the training data of association parameters.
inline VEKAHashTree* vekARunPasses(short& status, const VEKAssocSeqPatParameters& assocParameters,
                                   VEKATransactionReader& reader, VEKAKernelParameters& parameters,
                                   VEKALevelTrees& frequent,
                                   const VEKAItemStatistics& itemStatistics,
                                   VEKAPassHitStatistics& statistics, VEKAStatusReporter& reporter,
                                   const VEKANumName* itemNames, VEKALevelTrees& negative) {
  const VEKATrainingData data = vekATrainingData(assocParameters);
  return vekARunPasses(status, data, reader, parameters, frequent, itemStatistics, statistics,
                       reporter, itemNames, negative);
}
