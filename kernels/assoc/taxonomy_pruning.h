// The taxonomy side of the level-wise passes: the flattened taxonomy of the frequent items that
// expands the transactions of a counting pass, and the two prunings of itemsets that a taxonomy
// makes pointless: an item together with its own ancestor, and (on request) a pair of items that
// share an ancestor.
#pragma once

#include <memory>

#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/pass_statistics.h"
#include "kernels/assoc/taxonomy.h"

//! A new flattened taxonomy of the items of tree (and their ancestors) over n item numbers.
VEKAFlatTaxonomy* vekANewFlatTaxonomyOfTree(const VEKATaxonomy& taxonomy, const VEKAHashTree& tree,
                                            long n);
//! Replaces held by the flattened taxonomy of tree.
void vekAResetFlatTaxonomyOfTree(std::unique_ptr<VEKAFlatTaxonomy>& held,
                                 const VEKATaxonomy& taxonomy, const VEKAHashTree& tree, long n);

//! Removes (and deletes) every itemset of tree that holds an item together with one of its
//! ancestors; with statistics, the current row counts each as pruned instead of frequent.
void vekADropItemWithAncestor(short& status, VEKAHashTree& tree, const VEKATaxonomy& taxonomy,
                              VEKAPassStatistics* statistics);
//! Removes (and deletes) every pair of tree whose items share an ancestor; the number removed (0
//! when a removal fails).
long vekADropCommonAncestorPairs(short& status, VEKAHashTree& tree, const VEKATaxonomy& taxonomy,
                                 long n);
