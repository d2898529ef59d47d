// Helpers shared by the PMML readers of the results: the missing-element message, element lookups
// that hand out plain lists (the parser's node lists are live and walk the tree on every call),
// attribute values as optional texts, and the step that lets documents whose PMML elements carry a
// namespace prefix read like documents in the default namespace.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "fields/field.h"
#include "fields/field_statistics.h"
#include "fields/numeric_field.h"
#include "results/model/dom_document.h"

//! Raises 2530 (component 1) with the expected element name and the tag name of the element found
//! ("NULL" when there is none) at the given severity; returns its status.
short vekReportMissingElement(short severity, DOM_Node element, const char* expected);

//! Writes a parser string converted to the thread's code page.
std::ostream& operator<<(std::ostream& out, const DOMString& text);

//! Renames every element in the namespace of the document element that carries a prefix to its
//! local name, so that "p:Cluster" reads as "Cluster"; elements of other namespaces (extensions of
//! other tools) keep their prefixed names.
void vekPMMLUseLocalNames(VEKDOMDocument& doc);

//! The status of an import's section readers: the largest status taken, or the first negative one.
struct VEKPMMLStatus {
  short status = 0;
  //! Takes a reader's status: false when it failed (the status is then that failure).
  bool operator()(short rc) {
    if (rc < 0 || rc > status)
      status = rc;
    return rc >= 0;
  }
};

//! The value of an attribute that is present (possibly empty).
std::optional<std::string> vekPMMLText(const VEKDOMDocument& doc, DOM_Node node, const char* name);
//! The attribute as a C-form real: true when present and a number.
bool vekPMMLReal(const VEKDOMDocument& doc, DOM_Node node, const char* name, double& out);
//! The attribute as a whole number: true when present and one.
bool vekPMMLLong(const VEKDOMDocument& doc, DOM_Node node, const char* name, long& out);
//! A number attribute read by the one rule for every number of a model document: absent gives 0
//! with out untouched (present false); a decimal number (blanks around it allowed) gives the nearest
//! double, one too small for a double 0 or a denormal; a text that is no decimal number (empty,
//! hexadecimal, trailing letters) and a number beyond the double range, an infinity or NaN raise
//! error 2537 with the text and the attribute name, and its status is returned.
short vekPMMLNumber(const VEKDOMDocument& doc, DOM_Node node, const char* name, double& out,
                    bool* present = nullptr);
//! vekPMMLNumber for a number that must be whole ("12" or "12.0"); a fraction or a number beyond
//! the long range is refused alike.
short vekPMMLWholeNumber(const VEKDOMDocument& doc, DOM_Node node, const char* name, long& out,
                         bool* present = nullptr);
//! vekPMMLNumber with strict, else vekPMMLReal (0; present tells whether it read a number).
short vekPMMLNumberIf(bool strict, const VEKDOMDocument& doc, DOM_Node node, const char* name, double& out,
                      bool* present = nullptr);
//! vekPMMLWholeNumber with strict, else vekPMMLLong (0; present tells whether it read a number).
short vekPMMLWholeNumberIf(bool strict, const VEKDOMDocument& doc, DOM_Node node, const char* name, long& out,
                           bool* present = nullptr);
//! vekPMMLNumberArray with strict, else the Array's reals as the document layer reads them (0, or 1
//! with out null when they do not read).
short vekPMMLNumberArrayIf(bool strict, const VEKDOMDocument& doc, DOM_Node array, VEKArray<double>*& out);
//! The text as vekPMMLNumber reads it: true with value set, false (value untouched) when refused.
bool vekPMMLDecimalNumber(const std::string& text, double& value);
//! The entries of an Array element read by the rule of vekPMMLNumber into a new array (the caller
//! deletes it): 0. 1 with out null and no message for an Array without content or whose count "n"
//! its entries do not make; for an entry that is no decimal number or not finite, error 2537 with
//! the entry and "Array", and its status (out null).
short vekPMMLNumberArray(const VEKDOMDocument& doc, DOM_Node array, VEKArray<double>*& out);
//! The count "n" of a number Array, when given, read by the rule of vekPMMLWholeNumber: 0, or error
//! 2537 for one that is no whole number of at least 0, or 2542 when it differs from the entries.
short vekPMMLArrayCount(const VEKDOMDocument& doc, DOM_Node array);
//! "Array of " the element that holds array and its field, as messages name it.
std::string vekPMMLArrayName(const VEKDOMDocument& doc, DOM_Node array);
//! text as a message shows it: quoted when it is empty or blank, so that the message shows it at all.
std::string vekPMMLShownText(const std::string& text);
//! The child elements of that name, in document order.
std::vector<DOM_Node> vekPMMLChildren(const VEKDOMDocument& doc, DOM_Node node, const char* name);
//! The first child element of that name; null when there is none.
DOM_Node vekPMMLChild(const VEKDOMDocument& doc, DOM_Node node, const char* name);
//! The descendant elements of that name, in document order.
std::vector<DOM_Node> vekPMMLDescendants(const VEKDOMDocument& doc, DOM_Node node, const char* name);
//! The tag name of an element as a system text ("" for null).
std::string vekPMMLTagName(const VEKDOMDocument& doc, DOM_Node node);
//! A real in the C form with 15 significant digits, as messages carry margins and values.
std::string vekPMMLNumberText(double value);
//! 1 when the node is an element of that tag name.
bool vekPMMLHasTag(const VEKDOMDocument& doc, DOM_Node node, const char* name);
//! 0 when the node is an element of that tag name, else the status of error 2530 naming it.
short vekPMMLExpect(const VEKDOMDocument& doc, DOM_Node node, const char* name);
//! The child elements of that name; other children but Extensions give warning 2530 naming it.
std::vector<DOM_Node> vekPMMLChildrenWarned(const VEKDOMDocument& doc, DOM_Node parent, const char* name);
//! Raises a message of the PMML readers (component 1); returns its status.
short vekPMMLRaise(short severity, long number, const char* a1 = nullptr, const char* a2 = nullptr,
                   const char* a3 = nullptr);
//! Kinds 1, 2 and 4: the field holds reals.
inline bool vekPMMLIsNumericKind(VEK_FieldType t) {
  return t == VEK_FT_CONTINUOUS || t == VEK_FT_DISCRETE_NUMERIC || t == VEK_FT_NUMERIC;
}
//! Kinds 0, 2, 4 and 5: the field has a value table and sits in the categorical array.
inline bool vekPMMLIsDiscreteKind(VEK_FieldType t) {
  return t == VEK_FT_CATEGORICAL || t == VEK_FT_DISCRETE_NUMERIC || t == VEK_FT_NUMERIC || t == VEK_FT_BINARY;
}

// Partition statistics as readPartitionXML hands them out, freed with their lists.
struct VEKPMMLPartitionStatistics {
  VEKArray<VEKDiscreteStatistics*> discrete{nullptr, 2};
  VEKArray<VEKContinuousStatistics*> continuous{nullptr, 2};
  char* name = nullptr;
  VEKPMMLPartitionStatistics() = default;
  VEKPMMLPartitionStatistics(const VEKPMMLPartitionStatistics&) = delete;
  VEKPMMLPartitionStatistics& operator=(const VEKPMMLPartitionStatistics&) = delete;
  ~VEKPMMLPartitionStatistics() {
    for (int32_t i = 0; i < discrete.count; ++i)
      delete discrete.items[i];
    for (int32_t i = 0; i < continuous.count; ++i)
      delete continuous.items[i];
    delete[] name;
  }
  // Empty statistics for every field the partition does not list, so that the lists follow the
  // result's field arrays.
  void completeFor(const VEKArray<VEKField*>* categorical, const VEKArray<VEKNumericField*>* numeric) {
    for (int32_t i = 0; categorical && i < categorical->count; ++i)
      if (!discrete.get(i))
        discrete.setAt(i, new VEKDiscreteStatistics());
    for (int32_t i = 0; numeric && i < numeric->count; ++i)
      if (!continuous.get(i)) {
        const VEKContinuousStatistics* own = numeric->items[i]->getContStatistics();
        auto* s = own ? new VEKContinuousStatistics(*own) : new VEKContinuousStatistics();
        s->reset();
        continuous.setAt(i, s);
      }
  }
};
