// The flattened taxonomy of a tree's items and the taxonomy prunings of itemset trees.
#include "kernels/assoc/taxonomy_pruning.h"

#include "kernels/assoc/level_trees.h"

// Derives ancestor lists limited to a tree's items, and walks itemset trees to delete entries
// related through the taxonomy. One pruning asks the parent graph through isAncestor; the other
// flattens the whole taxonomy once and compares ancestor lists in a bitmap. Both delete through
// dropFrom, and a negative status ends the walk with earlier removals kept.
VEKAFlatTaxonomy* vekANewFlatTaxonomyOfTree(const VEKATaxonomy& taxonomy, const VEKAHashTree& tree,
                                            long n) {
  std::unique_ptr<VEKAItemBitmap> mask(vekAItemMaskOfTree(n, tree));
  std::unique_ptr<VEKAFlatTaxonomy> flat(new VEKAFlatTaxonomy());
  flat->build(taxonomy, mask.get());
  return flat.release();
}

void vekAResetFlatTaxonomyOfTree(std::unique_ptr<VEKAFlatTaxonomy>& held,
                                 const VEKATaxonomy& taxonomy, const VEKAHashTree& tree, long n) {
  // Frees the old lists before building the new ones, so both are not held at once.
  held.reset();
  held.reset(vekANewFlatTaxonomyOfTree(taxonomy, tree, n));
}

namespace {
// Takes itemset out of tree and deletes it.
bool dropFrom(short& status, VEKAHashTree& tree, VEKAItemset* itemset) {
  tree.remove(status, itemset);
  // An itemset that could not be removed is not deleted, since the tree may still refer to it.
  if (status < 0)
    return false;
  delete itemset;
  return true;
}
} // namespace

void vekADropItemWithAncestor(short& status, VEKAHashTree& tree, const VEKATaxonomy& taxonomy,
                              VEKAPassStatistics* statistics) {
  status = 0;
  VEKAHashTreeIterator iterator(tree);
  while (VEKAItemset* itemset = iterator.next()) {
    bool related = false;
    // Tests both directions, as item order need not follow the hierarchy; a single item has no
    // pair and stays.
    for (long i = 1; i < itemset->length() && !related; ++i)
      for (long j = 0; j < i && !related; ++j)
        related = taxonomy.isAncestor(itemset->item(i), itemset->item(j)) ||
                  taxonomy.isAncestor(itemset->item(j), itemset->item(i));
    if (!related)
      continue;
    // Read now because dropFrom deletes the itemset.
    const long support = itemset->supportCount;
    if (!dropFrom(status, tree, itemset))
      return;
    if (statistics != nullptr) {
      const long row = statistics->currentRow;
      ++statistics->prunedCount[row];
      --statistics->frequentCount[row];
      statistics->frequentSupport[row] -= support;
    }
  }
}

long vekADropCommonAncestorPairs(short& status, VEKAHashTree& tree, const VEKATaxonomy& taxonomy,
                                 long n) {
  status = 0;
  VEKAFlatTaxonomy flat;
  flat.build(taxonomy, nullptr);
  VEKAItemBitmap marks(n);
  // The ancestors of x: its flat list without x itself.
  auto ancestors = [&](long x, auto&& visit) {
    const long* list = flat.list(x);
    for (long k = 0; list != nullptr && k < flat.length(x); ++k)
      if (list[k] != x)
        visit(list[k]);
  };
  long dropped = 0;
  VEKAHashTreeIterator iterator(tree);
  while (VEKAItemset* pair = iterator.next()) {
    if (pair->length() != 2)
      continue;
    ancestors(pair->item(0), [&](long a) { marks.set(a); });
    bool common = false;
    ancestors(pair->item(1), [&](long a) { common = common || marks.test(a); });
    // Unmarks only what was set, before any continue, so the next pair starts with an empty
    // bitmap; a = 10 clears bit 2 of byte 1.
    ancestors(pair->item(0), [&](long a) {
      if (a >= 0 && a < marks.bitCount)
        marks.bytes[a >> 3] = static_cast<unsigned char>(marks.bytes[a >> 3] & ~(1u << (a & 7)));
    });
    if (!common)
      continue;
    if (!dropFrom(status, tree, pair))
      return 0;
    ++dropped;
  }
  return dropped;
}
