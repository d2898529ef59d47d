// Item constraints in the kernel's own form: alternatives (sets) of conjunctions of items, each item
// covering the items below it in the taxonomy; the test of an itemset against them, the bitmap of
// the items the first pass may keep, and the removal of the frequent itemsets they reject.
#pragma once

#include <vector>

#include "common/array.h"

class VEKAFlatTaxonomy;
class VEKAHashTree;
class VEKAItemBitmap;
class VEKAItemHash;
class VEKAItemset;
class VEKANumName;
class VEKATaxonomy;
class VEKDItemConstraints;

//! One item of a conjunction.
struct VEKAConstraintItem {
  //! 1: an itemset holding the item or one of its ancestors matches.
  unsigned char withAncestors = 0;
  //! 1: an itemset holding the item or one of its descendants matches.
  unsigned char withDescendants = 1;
  //! The item's number; -1 when its name is not found (never matches).
  long itemNumber = -1;

  //! Whether the itemset meets the item; flat holds the lists of all items.
  bool matches(const VEKAItemset& itemset, const VEKAFlatTaxonomy& flat) const;
};

//! One conjunction: every item must match.
struct VEKAConstraintSet {
  std::vector<VEKAConstraintItem> items;

  //! True when every item matches (an empty set matches).
  bool matches(const VEKAItemset& itemset, const VEKAFlatTaxonomy& flat) const;
};

//! The alternatives of the constraints, including or excluding.
class VEKAConstraintList {
public:
  //! Including constraints: true at the first set that matches. Excluding constraints: false then.
  bool matches(const VEKAItemset& itemset, const VEKAFlatTaxonomy& flat) const;
  //! True when no set holds more than one item (also for an empty list).
  bool allSingleItems() const;
  //! Number of sets.
  long count() const { return static_cast<long>(sets.size()); }

  //! The alternatives in the order of the settings.
  std::vector<VEKAConstraintSet> sets;
  //! 1 for excluding constraints, 0 for including ones.
  unsigned char negate = 0;
};

//! A new list (owned by the caller) from the constraints of the settings: item names are found in
//! the name table when one is given, else as item keys in the hash.
VEKAConstraintList* vekABuildConstraintList(const VEKDItemConstraints& constraints, const VEKAItemHash* hash,
                                            const VEKANumName* names);

//! The items the first pass may keep: every constrained item with all its descendants (and, for
//! items with the ancestor flag, its ancestors).
class VEKAItemConstraints {
public:
  //! Bitmap of bitCount bits over the list's items, widened through the taxonomy when given.
  VEKAItemConstraints(const VEKAConstraintList& list, long bitCount, const VEKATaxonomy* taxonomy);
  ~VEKAItemConstraints();
  VEKAItemConstraints(const VEKAItemConstraints&) = delete;
  VEKAItemConstraints& operator=(const VEKAItemConstraints&) = delete;

  //! The allowed items (owned).
  VEKAItemBitmap* items = nullptr;
};

//! Deletes from the trees of levels 1 to levelCount (index = itemset length) every itemset that the
//! list rejects, stopping at the first empty level. status 0, or that of a failing removal.
void vekAPruneByConstraints(short& status, const VEKArray<VEKAHashTree*>& trees, long levelCount,
                            const VEKAConstraintList& list, const VEKATaxonomy* taxonomy);
