// The level trees and the transfers of counted candidates: every transfer walks a snapshot of the
// candidate tree once and sorts each candidate into frequent, negative or neither, keeping a tally
// per length for the pass statistics.
#include "kernels/assoc/level_trees.h"

#include <memory>
#include <vector>

#include "common/message.h"

VEKALevelTrees::VEKALevelTrees(long entries)
    : trees(nullptr, entries), entries(entries < 0 ? 0 : entries) {}

VEKALevelTrees::~VEKALevelTrees() {
  for (long k = 0; k < trees.getCount(); ++k)
    delete trees.get(k);
}

void VEKALevelTrees::set(long k, VEKAHashTree* tree) {
  if (k < 0 || k >= entries) {
    delete tree;
    return;
  }
  VEKAHashTree* old = trees.get(k);
  if (old != tree)
    delete old;
  trees.setAt(k, tree);
}

namespace {

// Where the counted candidates go: into one tree, or into the level tree of their length (and the
// negative tree of their length in negative mode).
struct TransferTargets {
  VEKAHashTree* single = nullptr;
  VEKALevelTrees* frequent = nullptr;
  VEKALevelTrees* negative = nullptr;
  const VEKANegativeTest* isNegative = nullptr;
  // Frequent candidates are taken out of the candidate tree (and deleted) rather than copied.
  bool removeTaken = false;
  bool checkDuplicates = false;
};

// Inserts a frequent-itemset copy of c into target unless a duplicate check finds it there.
bool insertCopy(VEKAHashTree* target, const VEKAItemset& c, bool checkDuplicates, VEKAItemsetStoreHold& store) {
  if (target == nullptr || (checkDuplicates && target->find(c) != nullptr))
    return false;
  target->insert(VEKALargeItemset::packed(c.length(), c.itemData(), c.supportCount, store.get()));
  return true;
}

// As insertCopy, for a candidate already out of its tree: the new frequent itemset takes its items.
bool insertTaken(VEKAHashTree* target, VEKAItemset& c, bool checkDuplicates) {
  if (target == nullptr || (checkDuplicates && target->find(c) != nullptr))
    return false;
  target->insert(new VEKALargeItemset(c, VEKATakeItems()));
  return true;
}

// Sorts the candidates of lengths first .. last; tallies[i] receives length first + i. A first of 0
// stands for a tree of one length, whatever it is, tallied in tallies[0].
void transfer(short& status, VEKAHashTree& candidates, const TransferTargets& to,
              long minSupportCount, long first, std::vector<VEKALengthTally>& tallies) {
  status = 0;
  // The copies' store, made at the first copy; the copies hold it after the transfer lets go.
  VEKAItemsetStoreHold store;
  // Sorting millions of candidates takes seconds: rows and a cancel request are seen on the way. After
  // a request the rest is left unsorted (the walk over a tree that is not changed only runs out): the
  // kernel's next look, right after, ends the run and drops the levels.
  VEKStatusPoll check(4096);
  bool stopped = false;
  const auto place = [&](VEKAItemset* c) {
    if (stopped || (check.due() && (stopped = VEKMsg::pollStatusKeepingCancel())))
      return false;
    const long length = c->length();
    const long slot = first == 0 ? 0 : length - first;
    if (slot < 0 || slot >= static_cast<long>(tallies.size()))
      return true;
    VEKALengthTally& tally = tallies[slot];
    ++tally.candidates;
    tally.candidateSupport += c->supportCount;
    if (c->supportCount >= minSupportCount) {
      std::unique_ptr<VEKAItemset> taken;
      if (to.removeTaken) {
        candidates.remove(status, c);
        if (status < 0)
          return false;
        taken.reset(c);
      }
      VEKAHashTree* target = to.single != nullptr ? to.single : to.frequent->get(length);
      if (to.removeTaken ? insertTaken(target, *c, to.checkDuplicates) : insertCopy(target, *c, to.checkDuplicates, store)) {
        ++tally.frequent;
        tally.frequentSupport += c->supportCount;
      }
    } else if (to.negative != nullptr) {
      if ((*to.isNegative)(*c) && insertCopy(to.negative->get(length), *c, to.checkDuplicates, store)) {
        ++tally.negative;
        tally.negativeSupport += c->supportCount;
      }
    }
    return true;
  };
  // Taking candidates out changes the tree, so that walk goes over a snapshot; copying leaves it as
  // it is and walks it in the same order without one (a pointer per candidate, by the ten million).
  if (to.removeTaken) {
    VEKAHashTreeIterator iterator(candidates);
    while (VEKAItemset* c = iterator.next())
      if (!place(c))
        return;
  } else {
    candidates.forEachStored([&](VEKAItemset* c) { place(c); });
  }
}

// Hands the tallies of several lengths to the rows ending at the current one.
void recordTallies(VEKAPassStatistics& statistics, const std::vector<VEKALengthTally>& tallies,
                   bool withNegative) {
  const size_t n = tallies.size();
  std::vector<long> frequent(n), frequentSupport(n), candidates(n), candidateSupport(n),
      negative(n), negativeSupport(n);
  for (size_t i = 0; i < n; ++i) {
    frequent[i] = tallies[i].frequent;
    frequentSupport[i] = tallies[i].frequentSupport;
    candidates[i] = tallies[i].candidates;
    candidateSupport[i] = tallies[i].candidateSupport;
    negative[i] = tallies[i].negative;
    negativeSupport[i] = tallies[i].negativeSupport;
  }
  statistics.recordLengths(1, static_cast<long>(n), frequent.data(), frequentSupport.data(),
                           candidates.data(), candidateSupport.data(),
                           withNegative ? negative.data() : nullptr,
                           withNegative ? negativeSupport.data() : nullptr);
}

} // namespace

void vekAAddToCurrentRow(VEKAPassStatistics& statistics, const VEKALengthTally& tally) {
  const long row = statistics.currentRow;
  statistics.candidateCount[row] += tally.candidates;
  statistics.candidateSupport[row] += tally.candidateSupport;
  statistics.frequentCount[row] += tally.frequent;
  statistics.frequentSupport[row] += tally.frequentSupport;
  statistics.negativeCount[row] += tally.negative;
  statistics.negativeSupport[row] += tally.negativeSupport;
}

void vekATakeFrequent(short& status, VEKAHashTree& candidates, VEKAHashTree& frequent,
                      VEKAPassStatistics& statistics, long minSupportCount, bool checkDuplicates) {
  TransferTargets to;
  to.single = &frequent;
  to.removeTaken = true;
  to.checkDuplicates = checkDuplicates;
  std::vector<VEKALengthTally> tally(1);
  transfer(status, candidates, to, minSupportCount, 0, tally);
  vekAAddToCurrentRow(statistics, tally[0]);
}

void vekATakeFrequentLevels(VEKAHashTree& candidates, VEKALevelTrees& frequent,
                            VEKALevelTrees* negative, const VEKANegativeTest& isNegative,
                            VEKAPassStatistics& statistics, long minSupportCount, long first,
                            long last, bool checkDuplicates) {
  TransferTargets to;
  to.frequent = &frequent;
  to.negative = negative;
  to.isNegative = &isNegative;
  to.checkDuplicates = checkDuplicates;
  std::vector<VEKALengthTally> tallies(last >= first ? last - first + 1 : 0);
  short status = 0;
  transfer(status, candidates, to, minSupportCount, first, tallies);
  if (tallies.size() == 1)
    vekAAddToCurrentRow(statistics, tallies[0]);
  else
    recordTallies(statistics, tallies, negative != nullptr);
}

void vekAInsertAll(VEKAHashTree& target, const VEKAHashTree& source) {
  if (&target == &source) {
    VEKAHashTreeIterator iterator(source);
    while (VEKAItemset* itemset = iterator.next())
      target.insert(itemset);
    return;
  }
  // Another tree is not changed by the insertions: it is walked in the snapshot's order without
  // making one.
  source.forEachStored([&](VEKAItemset* itemset) { target.insert(itemset); });
}

VEKAItemBitmap* vekAItemMaskOfTree(long n, const VEKAHashTree& tree) {
  std::unique_ptr<VEKAItemBitmap> mask(new VEKAItemBitmap(n));
  // Nothing changes the tree meanwhile: it is walked without a snapshot.
  tree.forEachStored([&](const VEKAItemset* itemset) {
    for (long i = 0; i < itemset->length(); ++i)
      mask->set(itemset->item(i));
  });
  return mask.release();
}
