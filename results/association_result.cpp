// The association result: ownership of item names, weights, itemsets and rules, and the
// AssociationModel document (items, itemsets with their item references, rules), whose supports
// are derived from the support counts and the number of transactions when it is written.
#include "results/association_result.h"

#include <cstdio>

#include "common/xml_ostream.h"

namespace {

//! Deletes every element (last first, through their virtual destructors) and the array.
template <class T>
void deleteAll(VEKArray<T*>*& array) {
  for (long i = array ? array->count - 1 : -1; i >= 0; --i)
    delete array->items[i];
  delete array;
  array = nullptr;
}

//! A new array of copies of the source's elements, with the source's default element.
template <class T>
VEKArray<T*>* copyAll(const VEKArray<T*>& source) {
  auto* copy = new VEKArray<T*>(source.defaultValue, source.count > 2 ? source.count : 2);
  for (int32_t i = 0; i < source.count; ++i)
    copy->add(new T(source.items[i]));
  return copy;
}

template <class T>
void replace(VEKArray<T>*& member, VEKArray<T>* value) {
  delete member;
  member = value;
}

}  // namespace

// ---- itemsets -------------------------------------------------------------------------------------

VEKDAssocItemset::VEKDAssocItemset(VEKArray<long>* itemIds, long supportCount)
    : items(itemIds ? new VEKArray<long>(*itemIds) : nullptr), supportCount(supportCount) {}

VEKDAssocItemset::VEKDAssocItemset(const VEKDAssocItemset* other) {
  if (other && other->items) {
    items = new VEKArray<long>(*other->items);
    supportCount = other->supportCount;
  }
}

short VEKDAssocItemset::setItems(VEKArray<long>* itemIds) {
  replace(items, itemIds);
  return 0;
}

short VEKDAssocItemset::setItems(const VEKArray<long>& itemIds) {
  replace(items, new VEKArray<long>(itemIds));
  return 0;
}

// ---- the result -----------------------------------------------------------------------------------

VEKDAssociationResult::VEKDAssociationResult() : VEKDResult(VEK_RT_ASSOCIATION_RULES) {
  int valid = 0;
  setApplicationVersion(VEKString("8.1").asRealC(valid));
}

VEKDAssociationResult::VEKDAssociationResult(VEKField* itemField, VEKField* transactionField)
    : VEKDAssociationResult() {
  ivCategoricalFields = std::make_unique<VEKArray<VEKField*>>(nullptr, 2);
  ivCategoricalFields->add(itemField);
  ivCategoricalFields->add(transactionField);
  ivCategoricalIndicators = std::make_unique<VEKArray<long>>(0L, 2);
  ivCategoricalIndicators->add(0);
  ivCategoricalIndicators->add(-5); // marks the transaction field
}

VEKDAssociationResult::~VEKDAssociationResult() {
  replace(itemNames, static_cast<VEKArray<VEKString>*>(nullptr));
  replace(mappedItemNames, static_cast<VEKArray<VEKString>*>(nullptr));
  replace(itemWeights, static_cast<VEKArray<double>*>(nullptr));
  deleteAll(itemsets);
  deleteAll(rules);
}

short VEKDAssociationResult::setItems(VEKArray<VEKString>* names, VEKArray<VEKString>* mappedNames) {
  replace(itemNames, names);
  replace(mappedItemNames, mappedNames);
  return 0;
}

short VEKDAssociationResult::setItems(const VEKArray<VEKString>& names, const VEKArray<VEKString>* mappedNames) {
  return setItems(new VEKArray<VEKString>(names), mappedNames ? new VEKArray<VEKString>(*mappedNames) : nullptr);
}

short VEKDAssociationResult::setItemWeights(VEKArray<double>* weights) {
  replace(itemWeights, weights);
  return 0;
}

short VEKDAssociationResult::setItemWeights(const VEKArray<double>& weights) {
  return setItemWeights(new VEKArray<double>(weights));
}

short VEKDAssociationResult::setItemsets(VEKArray<VEKDAssocItemset*>* newItemsets) {
  deleteAll(itemsets);
  itemsets = newItemsets;
  return 0;
}

short VEKDAssociationResult::setItemsets(const VEKArray<VEKDAssocItemset*>& source) {
  return setItemsets(copyAll(source));
}

short VEKDAssociationResult::setRules(VEKArray<VEKDAssocRule*>* newRules) {
  deleteAll(rules);
  rules = newRules;
  return 0;
}

short VEKDAssociationResult::setRules(const VEKArray<VEKDAssocRule*>& source) { return setRules(copyAll(source)); }

double VEKDAssociationResult::support(long count) const {
  return numberOfTransactions > 0 ? static_cast<double>(count) / static_cast<double>(numberOfTransactions) : 0.0;
}

short VEKDAssociationResult::saveResultsXML(VEKUXMLostream& out) {
  char version[32];
  std::snprintf(version, sizeof version, "%.15g", getApplicationVersion());
  return writePMMLDocument(out, {version, 1, 0, 1}, [this](VEKUXMLostream& o) { return writeModel(o); });
}

short VEKDAssociationResult::writeModel(VEKUXMLostream& out) {
  out.startElem("AssociationModel");
  if (getName())
    out.writeAttr("modelName", getName());
  out.writeAttr("functionName", "associationRules");
  out.writeAttr("algorithmName", "apriori");
  out.writeAttr("numberOfTransactions", numberOfTransactions);
  if (maxNumberOfItemsPerTA >= 0)
    out.writeAttr("maxNumberOfItemsPerTA", maxNumberOfItemsPerTA);
  if (avgNumberOfItemsPerTA >= 0.0)
    out.writeAttr("avgNumberOfItemsPerTA", avgNumberOfItemsPerTA);
  out.writeAttr("minimumSupport", minimumSupport);
  out.writeAttr("minimumConfidence", minimumConfidence);
  if (lengthLimit >= 0)
    out.writeAttr("lengthLimit", lengthLimit);
  out.writeAttr("numberOfItems", numberOfItems);
  out.writeAttr("numberOfItemsets", long(itemsets ? itemsets->count : 0));
  out.writeAttr("numberOfRules", long(rules ? rules->count : 0));
  if (short rc = writeMiningSchema(out); rc < 0)
    return rc;
  for (int32_t i = 0; itemNames && i < itemNames->count; ++i) {
    const VEKString& name = itemNames->items[i];
    if (name.empty())
      continue; // later items keep their own index
    out.startElem("Item");
    out.writeAttr("id", long(i));
    out.writeAttr("value", name.c_str());
    if (mappedItemNames && i < mappedItemNames->count) {
      const VEKString& mapped = mappedItemNames->items[i];
      if (!mapped.empty() && !(mapped == name))
        out.writeAttr("mappedValue", mapped.c_str());
    }
    if (itemWeights)
      out.writeAttr("weight", itemWeights->get(i));
    out.endElem("Item");
  }
  for (int32_t k = 0; itemsets && k < itemsets->count; ++k) {
    const VEKDAssocItemset* set = itemsets->items[k];
    const VEKArray<long>* ids = set->items;
    out.startElem("Itemset");
    out.writeAttr("id", long(k));
    out.writeAttr("support", support(set->supportCount));
    out.writeAttr("numberOfItems", long(ids ? ids->count : 0));
    for (int32_t j = 0; ids && j < ids->count; ++j) {
      out.startElem("ItemRef");
      out.writeAttr("itemRef", ids->items[j]);
      out.endElem("ItemRef");
    }
    out.endElem("Itemset");
  }
  for (int32_t r = 0; rules && r < rules->count; ++r) {
    const VEKDAssocRule* rule = rules->items[r];
    out.startElem("AssociationRule");
    out.writeAttr("antecedent", rule->antecedent);
    out.writeAttr("consequent", rule->consequent);
    out.writeAttr("support", support(rule->supportCount));
    out.writeAttr("confidence", rule->confidence);
    out.endElem("AssociationRule");
  }
  out.endElem("AssociationModel");
  return 0;
}
