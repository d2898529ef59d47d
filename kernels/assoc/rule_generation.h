// The statistics of the association kernel's result: the four measures of every frequent itemset
// (distance from the support expected under independence and a Wilson interval of the support),
// the marks that keep itemsets out of rule generation, one-consequent rules from the frequent
// itemsets, the two rule measures, and the pruning of rules by p-value and lift.
#pragma once

#include <utility>

#include "kernels/assoc/hash_tree.h"
#include "kernels/assoc/itemset_list.h"

class VEKAItemStatistics;
class VEKATaxonomy;
struct VEKAKernelParameters;


// ---- numerical routines ----------------------------------------------------------------------
//! True when value is at least threshold. Ratios of counts land a hair off the thresholds users
//! give as exact numbers (7 of 10 is just below 70 x 0.01, 3/30 over 9/30 x 20/30 just above 0.5),
//! so a value within a relative 1e-9 of the threshold counts as reaching it.
bool vekAReaches(double value, double threshold);
//! The standard normal density at x.
double vekANormalDensity(double x);
//! The probability that a standard normal variable exceeds z (z >= 0), from an eight-point table
//! refined by a two-panel trapezoid integral of the density.
double vekANormalUpperTail(double z);
//! Narrows [lo, hi] around the solution of f(x) = target until it is at most tol wide. An interval
//! whose ends lie on one side of the target holds no solution: two lines go to the standard error
//! stream and the ends stay.
void vekABisect(double (*f)(double), double target, double& lo, double& hi, double tol);
//! The z >= 0 whose upper normal tail is q (bisection on [0, 100]).
double vekANormalQuantile(double q);
//! The Wilson score interval (lower, upper) of the proportion p in n trials at error level a.
std::pair<double, double> vekAWilsonInterval(double a, double p, long n);

// ---- itemset measures and marks --------------------------------------------------------------
//! Writes the four measures of itemset; units is the number of transactions (customers in customer
//! mode) the support counts refer to, confidenceLevel the interval's level as a fraction (0: none).
void vekASetItemsetMeasures(VEKALargeItemset& itemset, const VEKAItemStatistics& statistics, long units,
                            double confidenceLevel);
//! Marks -4.0 an itemset whose support ratio lies strictly between 1 / interest and interest:
//! false when it marked it.
bool vekAMarkUninteresting(VEKALargeItemset& itemset, double interest);
//! Marks -6.0 an unmarked itemset of two or more items whose support difference is below
//! threshold: true when it marked it.
bool vekAMarkByPValue(VEKALargeItemset& itemset, double threshold);
//! Marks -5.0 an unmarked itemset whose support ratio is below threshold: true when it marked it.
bool vekAMarkLowLift(VEKALargeItemset& itemset, double threshold);

// ---- rules -----------------------------------------------------------------------------------
//! Called once per rule source while rules are made (with many frequent itemsets that takes seconds):
//! the caller's cheap status check. Null: none.
using VEKARuleSourceHook = void (*)(void* context);

//! The rules of every eligible itemset of tree at the parameters' minimum confidence. ordered, when
//! given, lists the tree's itemsets in its order (toList), to be read instead of walking the tree.
//! hook, when given, is called with context once per rule source.
void vekAGenerateRules(const VEKAKernelParameters& parameters, const VEKAHashTree& tree,
                       const VEKATaxonomy* taxonomy, VEKARuleList& rules,
                       const VEKAItemsetList* ordered = nullptr, VEKARuleSourceHook hook = nullptr,
                       void* context = nullptr);
//! Appends the rules of every rule source of tree, in the tree's iterator order: itemsets of two or
//! more items, unmarked, admitted by the constraint mode. Nothing in negative mode. ordered, hook
//! and context as for vekAGenerateRules.
void vekAGenerateRulesFromTree(VEKARuleList& rules, const VEKAHashTree& tree, const VEKATaxonomy* taxonomy,
                               double minConfidence, const VEKAKernelParameters& parameters,
                               const VEKAItemsetList* ordered = nullptr, VEKARuleSourceHook hook = nullptr,
                               void* context = nullptr);
//! Appends the rules of source whose confidence reaches minConfidence: one per item as consequent,
//! in item order, with the other items as antecedent. Positions whose antecedent or consequent the
//! tree does not hold give no rule.
void vekAGenerateItemsetRules(VEKARuleList& rules, const VEKAHashTree& tree, double minConfidence,
                              const VEKAItemset& source);
//! Writes confidence difference and lift of every rule against its consequent's support fraction.
void vekASetRuleMeasures(VEKARuleList& rules, const VEKAItemsetList& itemsets,
                         const VEKAItemStatistics& statistics);
//! Deletes (leaving holes) every rule whose confidence difference exceeds ln threshold; traces the
//! number unless quiet. Returns the number deleted.
long vekAPruneRulesByPValue(double threshold, VEKARuleList& rules, bool quiet);
//! Deletes every rule whose lift is below threshold; traces the number unless quiet.
long vekAPruneRulesByLift(double threshold, VEKARuleList& rules, bool quiet);
