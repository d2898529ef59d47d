// The frequent (and negative) itemsets of the level-wise passes, one hash tree per itemset length,
// and the moves between trees: counted candidates into the level trees (with the split into
// negative itemsets of negative mode), whole trees into others, a tree's items into an item mask.
#pragma once

#include <functional>

#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/kernel_utils.h"
#include "kernels/assoc/pass_statistics.h"

//! One tree per itemset length (entry 0 unused); each entry owns its tree.
class VEKALevelTrees {
public:
  //! entries empty entries.
  explicit VEKALevelTrees(long entries);
  //! Deletes every tree.
  ~VEKALevelTrees();
  VEKALevelTrees(const VEKALevelTrees&) = delete;
  VEKALevelTrees& operator=(const VEKALevelTrees&) = delete;

  //! The tree of length k, or null (also outside the entries).
  VEKAHashTree* get(long k) const { return trees.get(k); }
  //! Puts tree at k, deleting the tree held there unless it is the same; nothing outside the entries
  //! (tree is then deleted).
  void set(long k, VEKAHashTree* tree);
  //! Number of entries.
  long size() const { return entries; }
  //! The trees by length, as the negative-itemset test reads them.
  const VEKArray<VEKAHashTree*>& byLength() const { return trees; }

private:
  VEKArray<VEKAHashTree*> trees;
  long entries;
};

//! Per length of a counted candidate tree: how many candidates, frequent and negative itemsets it
//! held and their supports.
struct VEKALengthTally {
  long candidates = 0;
  long candidateSupport = 0;
  long frequent = 0;
  long frequentSupport = 0;
  long negative = 0;
  long negativeSupport = 0;
};

//! Adds the figures of one length to the current row.
void vekAAddToCurrentRow(VEKAPassStatistics& statistics, const VEKALengthTally& tally);

//! Moves the candidates of candidates that reach minSupportCount into frequent as frequent itemsets
//! (taken out of candidates); with checkDuplicates an itemset frequent already holds is dropped.
//! Adds the candidate and frequent figures to the current row. status -2 when a removal fails.
void vekATakeFrequent(short& status, VEKAHashTree& candidates, VEKAHashTree& frequent,
                      VEKAPassStatistics& statistics, long minSupportCount, bool checkDuplicates);
//! Decides whether an infrequent candidate is a negative itemset.
using VEKANegativeTest = std::function<bool(const VEKAItemset&)>;

//! Copies the frequent candidates of lengths first .. last into the level tree of their length;
//! with negative, the infrequent ones that isNegative accepts go to the negative tree of their
//! length. checkDuplicates drops an itemset the target tree already holds. A single length (first
//! equal to last) adds its figures to the current row; several lengths are recorded in the rows that
//! end at the current one (the longest length last).
void vekATakeFrequentLevels(VEKAHashTree& candidates, VEKALevelTrees& frequent,
                            VEKALevelTrees* negative, const VEKANegativeTest& isNegative,
                            VEKAPassStatistics& statistics, long minSupportCount, long first,
                            long last, bool checkDuplicates);

//! Inserts every itemset of source (snapshot order) into target; source keeps its pointers, so the
//! caller disowns one of the two.
void vekAInsertAll(VEKAHashTree& target, const VEKAHashTree& source);
//! A new bitmap of n bits with the bit of every item of every itemset of tree set.
VEKAItemBitmap* vekAItemMaskOfTree(long n, const VEKAHashTree& tree);
