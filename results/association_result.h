// VEKDAssociationResult, what an association-rules run produces: item names (optionally mapped
// names and weights), frequent itemsets with support counts, rules with support and confidence,
// and the counts and limits of the run, written as one AssociationModel document. Itemsets and
// rules are small classes the kernel derives its working classes from; every container deletes
// them through their virtual destructors.
#pragma once

#include "common/string.h"
#include "results/result.h"

//! A frequent itemset: item ids (indexes into the item names) and its support count.
class VEKDAssocItemset {
public:
  VEKDAssocItemset() = default;
  //! A copy of the ids (the caller keeps its array) and the count.
  VEKDAssocItemset(VEKArray<long>* itemIds, long supportCount);
  //! A copy of other; null (or other without items) gives an empty itemset.
  explicit VEKDAssocItemset(const VEKDAssocItemset* other);
  VEKDAssocItemset(const VEKDAssocItemset&) = delete;
  VEKDAssocItemset& operator=(const VEKDAssocItemset&) = delete;
  virtual ~VEKDAssocItemset() { delete items; }
  //! Takes ownership of the ids; 0.
  short setItems(VEKArray<long>* itemIds);
  //! Stores a copy of the ids; 0.
  short setItems(const VEKArray<long>& itemIds);

  VEKArray<long>* items = nullptr;
  long supportCount = 0;
};

//! A rule: body and head itemsets, the itemset of both, support count and confidence.
class VEKDAssocRule {
public:
  VEKDAssocRule() = default;
  VEKDAssocRule(long antecedent, long consequent, long ruleItemset, long supportCount, double confidence)
      : antecedent(antecedent), consequent(consequent), ruleItemset(ruleItemset), supportCount(supportCount),
        confidence(confidence) {}
  //! A member-wise copy; null gives the defaults.
  explicit VEKDAssocRule(const VEKDAssocRule* other) {
    if (other)
      *this = *other;
  }
  virtual ~VEKDAssocRule() = default;

  long antecedent = -1;
  long consequent = -1;
  long ruleItemset = -1;
  long supportCount = 0;
  double confidence = 0.0;

private:
  VEKDAssocRule& operator=(const VEKDAssocRule&) = default;
};

class VEKDAssociationResult : public VEKDResult {
public:
  //! An empty result of type 1 and application version 8.1.
  VEKDAssociationResult();
  //! With the item field (active) and the transaction field (indicator -5); the fields are not owned.
  VEKDAssociationResult(VEKField* itemField, VEKField* transactionField);
  ~VEKDAssociationResult() override;

  //! Takes ownership of the names and, when given, the mapped names; 0.
  short setItems(VEKArray<VEKString>* names, VEKArray<VEKString>* mappedNames);
  //! Stores copies; 0.
  short setItems(const VEKArray<VEKString>& names, const VEKArray<VEKString>* mappedNames);
  short setItemWeights(VEKArray<double>* weights);
  short setItemWeights(const VEKArray<double>& weights);
  //! Deletes the current itemsets and takes ownership of the array and its elements; 0.
  short setItemsets(VEKArray<VEKDAssocItemset*>* itemsets);
  //! Deletes the current itemsets and stores copies; 0.
  short setItemsets(const VEKArray<VEKDAssocItemset*>& itemsets);
  short setRules(VEKArray<VEKDAssocRule*>* rules);
  short setRules(const VEKArray<VEKDAssocRule*>& rules);

  const VEKArray<VEKString>* getItemNames() const { return itemNames; }
  const VEKArray<VEKString>* getMappedItemNames() const { return mappedItemNames; }
  const VEKArray<VEKDAssocItemset*>* getItemsets() const { return itemsets; }
  const VEKArray<VEKDAssocRule*>* getRules() const { return rules; }

  //! The AssociationModel document (saveResultsXML).
  short writeResultXML(VEKUXMLostream& out) override { return saveResultsXML(out); }
  //! An association result is never read back from PMML: -2.
  short loadResults(VEKDMemData, const VEKLangContext*) override { return -2; }
  //! Writes the whole document: 0, or the status of a failed DataDictionary or MiningSchema.
  short saveResultsXML(VEKUXMLostream& out);
  //! Whether the itemsets and rules go out without the line breaks and indentation between their
  //! tags: for a destination that takes out every break and blank before a tag anyway (the stored
  //! model's compacted text), which then gets the same text for less work. Off: one tag per line.
  void setTagsRunTogether(bool on) { tagsRunTogether = on; }
  //! The bytes of line breaks and indentation that the last document written left out by running
  //! the tags together: with the bytes written, what one tag per line would have taken.
  size_t bytesLeftOut() const { return leftOut; }

  long numberOfTransactions = 0;
  long numberOfItems = 0;
  long maxNumberOfItemsPerTA = -1;
  double avgNumberOfItemsPerTA = -1.0;
  double minimumSupport = 0.0;
  double minimumConfidence = 0.0;
  long lengthLimit = -1;

private:
  short writeModel(VEKUXMLostream& out);

  VEKArray<VEKString>* itemNames = nullptr;
  VEKArray<VEKString>* mappedItemNames = nullptr;
  VEKArray<double>* itemWeights = nullptr;
  VEKArray<VEKDAssocItemset*>* itemsets = nullptr;
  VEKArray<VEKDAssocRule*>* rules = nullptr;
  bool tagsRunTogether = false;
  size_t leftOut = 0;
};
