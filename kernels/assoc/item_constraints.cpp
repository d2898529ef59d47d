// Item constraints: built from the settings, tested against itemsets through flat ancestor lists,
// turned into the first pass's item bitmap, and applied to the frequent itemsets after the passes.
#include "kernels/assoc/item_constraints.h"

#include <algorithm>
#include <memory>

#include "db/records/taxonomy.h"
#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/item_hash.h"
#include "kernels/assoc/item_names.h"
#include "kernels/assoc/itemset.h"
#include "kernels/assoc/kernel_utils.h"
#include "kernels/assoc/taxonomy.h"

namespace {

// Searches the owner's list from end to end. An owner without a list holds nothing, not even
// itself, so an item lacking a list fails both taxonomy tests below.
bool listHolds(const VEKAFlatTaxonomy& flat, long owner, long item) {
  const long* list = flat.list(owner);
  const long n = flat.length(owner);
  return list != nullptr && std::find(list, list + n, item) != list + n;
}

} // namespace

bool VEKAConstraintItem::matches(const VEKAItemset& itemset, const VEKAFlatTaxonomy& flat) const {
  // vekABuildConstraintList gives -1 when it has no table to look a name up in. Such an item
  // matches nothing, so a set containing it never matches either.
  if (itemNumber < 0)
    return false;
  const long* items = itemset.itemData();
  const long n = itemset.length();
  if (!withAncestors && !withDescendants)
    return std::find(items, items + n, itemNumber) != items + n;
  // The two tests differ in whose list is searched. If 3 is an ancestor of 7, a constraint on 7
  // with withAncestors accepts an itemset holding 3, and a constraint on 3 with withDescendants
  // accepts one holding 7.
  for (long k = 0; k < n; ++k) {
    // The itemset's item is the constrained item or one of its ancestors ...
    if (withAncestors && listHolds(flat, itemNumber, items[k]))
      return true;
    // ... or the constrained item is among the item's ancestors (or the item itself).
    if (withDescendants && listHolds(flat, items[k], itemNumber))
      return true;
  }
  return false;
}

// Every constraint of the set must match, though one item of the itemset may satisfy several of
// them. An empty set matches every itemset.
bool VEKAConstraintSet::matches(const VEKAItemset& itemset, const VEKAFlatTaxonomy& flat) const {
  for (const VEKAConstraintItem& item : items)
    if (!item.matches(itemset, flat))
      return false;
  return true;
}

// The sets are alternatives and the first match decides. Without a match the answer is negate
// itself, so an empty list rejects every itemset when negate is 0 and accepts every one when it is
// 1.
bool VEKAConstraintList::matches(const VEKAItemset& itemset, const VEKAFlatTaxonomy& flat) const {
  for (const VEKAConstraintSet& set : sets)
    if (set.matches(itemset, flat))
      return !negate;
  return negate != 0;
}

// Only a second item in a set counts against the list, so empty sets and an empty list also give
// true.
bool VEKAConstraintList::allSingleItems() const {
  for (const VEKAConstraintSet& set : sets)
    if (set.items.size() > 1)
      return false;
  return true;
}

// The caller owns the returned list. Each conjunction becomes one set and each of its conditions
// one item, in the same order; any type other than 1 gives a negated list.
VEKAConstraintList* vekABuildConstraintList(const VEKDItemConstraints& constraints, const VEKAItemHash* hash,
                                            const VEKANumName* names) {
  auto list = std::make_unique<VEKAConstraintList>();
  list->negate = constraints.getType() != 1 ? 1 : 0;
  const VEKArray<VEKDItemConstraints::Conjunction*>& conjunctions = constraints.getConjunctions();
  for (long c = 0; c < conjunctions.getCount(); ++c) {
    VEKAConstraintSet set;
    const VEKDItemConstraints::Conjunction* conjunction = conjunctions.get(c);
    for (long i = 0; conjunction != nullptr && i < conjunction->getCount(); ++i) {
      const VEKDItemCondition* condition = conjunction->get(i);
      const char* text = condition != nullptr ? condition->item : nullptr;
      VEKAConstraintItem item;
      // When names is given it alone decides: the hash is not asked, even for a text that names
      // does not know.
      if (text != nullptr)
        item.itemNumber = names != nullptr  ? names->findName(text)
                          : hash != nullptr ? hash->findItemNumber(text)
                                            : -1;
      set.items.push_back(item);
    }
    list->sets.push_back(std::move(set));
  }
  return list.release();
}

// Collects a union over all sets: an item gets its bit if any single constraint admits it.
// Conjunctions and negate play no part, so the bitmap cannot replace VEKAConstraintList::matches.
VEKAItemConstraints::VEKAItemConstraints(const VEKAConstraintList& list, long bitCount,
                                         const VEKATaxonomy* taxonomy) {
  auto allowed = std::make_unique<VEKAItemBitmap>(bitCount);
  VEKAItemBitmap ancestors(bitCount), descendants(bitCount);
  bool ancestorsUsed = false, descendantsUsed = false;
  for (const VEKAConstraintSet& set : list.sets)
    for (const VEKAConstraintItem& item : set.items) {
      if (item.itemNumber <= 0)
        continue;
      if (item.withAncestors) {
        ancestors.set(item.itemNumber);
        ancestorsUsed = true;
      }
      if (item.withDescendants) {
        descendants.set(item.itemNumber);
        descendantsUsed = true;
      }
      if (!item.withAncestors && !item.withDescendants)
        allowed->set(item.itemNumber);
    }
  if (taxonomy != nullptr && (ancestorsUsed || descendantsUsed)) {
    VEKAFlatTaxonomy flat;
    flat.build(*taxonomy, nullptr);
    if (ancestorsUsed)
      for (long i = 0; i < bitCount; ++i)
        if (ancestors.test(i))
          for (long k = 0; k < flat.length(i); ++k)
            ancestors.set(flat.list(i)[k]);
    // Lists lead from an item up to its ancestors, so descendants are found in reverse: every
    // item's list is searched for a marked entry, and one hit is enough. With 3 marked and 3 in
    // the list of 7, bit 7 is set.
    if (descendantsUsed)
      for (long i = 0; i < flat.count; ++i)
        for (long k = 0; k < flat.length(i); ++k)
          if (descendants.test(flat.list(i)[k])) {
            descendants.set(i);
            break;
          }
  }
  // Items with either flag were not put into allowed above. They enter here through their own
  // bits, which are set even when there is no taxonomy to expand them.
  for (long i = 0; i < bitCount; ++i)
    if (ancestors.test(i) || descendants.test(i))
      allowed->set(i);
  items = allowed.release();
}

VEKAItemConstraints::~VEKAItemConstraints() { delete items; }

void vekAPruneByConstraints(short& status, const VEKArray<VEKAHashTree*>& trees, long levelCount,
                            const VEKAConstraintList& list, const VEKATaxonomy* taxonomy) {
  status = 0;
  // The flat lists must cover every item of the trees, also items above the taxonomy's entries
  // (and every item when no taxonomy is used): such items are their own only list entry.
  long highestItem = 0;
  // Levels start at 1, and the first missing or empty one ends the scan. The pruning loop stops by
  // the same test, so it meets no item that was not measured here.
  for (long k = 1; k <= levelCount; ++k) {
    const VEKAHashTree* tree = trees.get(k);
    if (tree == nullptr || tree->size() == 0)
      break;
    VEKAHashTreeIterator it(*tree);
    // Only the last item of each itemset is read, which gives the highest number as long as
    // itemsets keep their items in ascending order.
    for (const VEKAItemset* s = it.next(); s != nullptr; s = it.next())
      if (s->length() > 0)
        highestItem = std::max(highestItem, s->item(s->length() - 1));
  }
  const VEKATaxonomy none;
  VEKAItemBitmap everything(highestItem + 1);
  for (long i = 0; i <= highestItem; ++i)
    everything.set(i);
  VEKAFlatTaxonomy flat;
  flat.build(taxonomy != nullptr ? *taxonomy : none, &everything);

  for (long k = 1; k <= levelCount; ++k) {
    VEKAHashTree* tree = trees.get(k);
    if (tree == nullptr || tree->size() == 0)
      break;
    VEKAHashTreeIterator it(*tree);
    for (VEKAItemset* s = it.next(); s != nullptr; s = it.next()) {
      if (list.matches(*s, flat))
        continue;
      // The itemset must leave the tree before it is deleted: remove looks it up by its items and
      // gives up ownership, while the reverse order would leave the tree a dangling pointer.
      tree->remove(status, s);
      // A failed removal ends the pruning with its status. The itemset is not deleted, and what
      // was pruned before stays pruned.
      if (status < 0)
        return;
      delete s;
    }
  }
}
