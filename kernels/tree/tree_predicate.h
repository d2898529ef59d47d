// The predicates that a tree read from another tool's document keeps unparsed: the operator codes
// of simple predicates, the list that turns a predicate's field name into a feature index, and the
// three-valued evaluation of a kept predicate element (0 false, 1 true, 2 unknown: a value the
// predicate needs is missing). How one simple or set predicate compares a record's value is the
// caller's: it passes that evaluation in, and this evaluation combines the results.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <xercesc/util/XMLString.hpp>

#include "kernels/tree/tree_array.h"
#include "results/model/dom_document.h"

//! The operator of a simple predicate.
enum relationType : int32_t {
  relEqual = 0,
  relNotEqual = 1,
  relLessThan = 2,
  relLessOrEqual = 3,
  relGreaterThan = 4,
  relGreaterOrEqual = 5,
  relUnknown = 6
};

//! The code of an operator text (exact, case-sensitive); relUnknown for any other text.
relationType relMapping(const DOMString& text);
//! The same for the parser's own text (null: relUnknown).
relationType relMapping(const XMLCh* text);

//! Results of a kept predicate.
enum : int { vekPredicateFalse = 0, vekPredicateTrue = 1, vekPredicateUnknown = 2 };

//! The feature names of a model read from another tool's document, with the last name looked up.
class FeatureDOMList {
public:
  //! Room for capacity names, every slot holding the initial name.
  FeatureDOMList(int32_t capacity, const DOMString& initialName);
  //! The index of a name (the cached one answered without a scan); -1 when no entry matches.
  int32_t getIndex(const DOMString& name);
  //! The same for the parser's own text.
  int32_t getIndex(const XMLCh* name);
  //! Appends a name and caches it with its index.
  void add(const DOMString& name);
  //! Number of names.
  int32_t size() const { return names->size(); }
  //! Name i.
  const DOMString& name(int32_t i) const { return (*names)[i]; }

private:
  DOMString cachedName;
  int32_t cachedIndex = -1;
  std::unique_ptr<VEKDTreeArray<DOMString>> names;
  // The first index of every name: lookups take constant time however many fields the model has.
  std::unordered_map<DOMString, int32_t> indexOfName;
};

//! The element names of predicates for a PMML version code (1: PMML 1.1, 2: every other).
struct VEKDTreePredicateNames {
  //! "Predicate" or "SimplePredicate".
  static const XMLCh* simple(int versionCode);
  //! "cascade" or "surrogate".
  static const XMLCh* surrogate(int versionCode);
};

//! True when the node is an element of that tag name.
bool vekTreeIsElement(DOM_Node node, const XMLCh* name);
//! True when the node is a SimpleSetPredicate element of a document of that version code (PMML 1.1
//! has none).
bool vekTreeIsSetPredicate(DOM_Node node, int versionCode);

//! What a SimpleSetPredicate asks: whether a value is (isIn) or is not (isNotIn) one of its Array's
//! values.
struct VEKDTreeValueSet {
  bool isIn = true;                 //!< "isIn"; false for "isNotIn"
  std::vector<std::string> values;  //!< the Array's entries, quoted or not, in the document's code page
};
//! Reads a SimpleSetPredicate element: 0, or -2 after message 8650 (another operator) or 8670 (no
//! Array, or one that cannot be read).
short vekTreeReadSetPredicate(DOM_Node element, const VEKDOMDocument& doc, VEKDTreeValueSet& set);

template <class Simple>
int vekTreeEvaluateCompoundPredicate(DOM_Node element, int versionCode, Simple& simple);

//! Evaluates a kept predicate element: True 1, CompoundPredicate by its operator, a simple
//! predicate and a SimpleSetPredicate by simple(element), any other element (False, ...) 0.
template <class Simple>
int vekTreeEvaluatePredicate(DOM_Node element, int versionCode, Simple& simple) {
  if (vekTreeIsElement(element, u"True"))
    return vekPredicateTrue;
  if (vekTreeIsElement(element, u"CompoundPredicate"))
    return vekTreeEvaluateCompoundPredicate(element, versionCode, simple);
  if (vekTreeIsElement(element, VEKDTreePredicateNames::simple(versionCode)) ||
      vekTreeIsSetPredicate(element, versionCode))
    return simple(element);
  return vekPredicateFalse;
}

//! The operator of a CompoundPredicate: 0 or, 1 and, 2 xor, 3 surrogate (any other text: or).
int vekTreeCompoundOperator(DOM_Node element, int versionCode);

//! Evaluates a CompoundPredicate: "or" and "and" are unknown when no child decides and some child
//! is unknown, "xor" is unknown as soon as a child is, the surrogate operator gives the first known
//! child result (unknown when there is none).
template <class Simple>
int vekTreeEvaluateCompoundPredicate(DOM_Node element, int versionCode, Simple& simple) {
  const int op = vekTreeCompoundOperator(element, versionCode);
  int r = op == 1 ? vekPredicateTrue : op == 3 ? vekPredicateUnknown : vekPredicateFalse;
  for (DOM_Node child = element->getFirstChild(); child; child = child->getNextSibling()) {
    if (child->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
      continue;
    const int v = vekTreeEvaluatePredicate(child, versionCode, simple);
    switch (op) {
    case 1:
      if (v == vekPredicateFalse)
        return v;
      r = v > r ? v : r;
      break;
    case 2:
      if (v == vekPredicateUnknown)
        return v;
      r ^= v;
      break;
    case 3:
      if (v != vekPredicateUnknown)
        return v;
      break;
    default:
      if (v == vekPredicateTrue)
        return v;
      r = v > r ? v : r;
      break;
    }
  }
  return r;
}
