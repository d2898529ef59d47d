// The association-rule settings of a settings document: "RuleSettings" with the maximum rule length,
// the minimum confidence and support, and an optional "ItemConstraints" child. Values are kept as
// given (no ranges, no defaults); the element is complete unless its item constraints are not.
#pragma once

#include "xmldoc/element_template.h"
#include "xmldoc/item_constraints.h"

//! The "RuleSettings" element.
class VEKXMLRuleSettings : public VEKXMLElementT<VEKXMLRuleSettings, VEK_XML_RULESETTINGS> {
  VEKXML_STANDARD_MEMBERS(VEKXMLRuleSettings)

  //! The declaration of the attributes and the child, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("maxRuleLength", VEKXML_OPTIONAL, s.maxRuleLength...);
    v.attr("minConfidence", VEKXML_OPTIONAL, s.minConfidence...);
    v.attr("minSupport", VEKXML_OPTIONAL, s.minSupport...);
    v.child("ItemConstraints", VEKXML_OPTIONAL, s.itemConstraints...);
  }

  //! Attribute "maxRuleLength".
  VEKXML_INT(MaxRuleLength, maxRuleLength)
  //! Attribute "minConfidence".
  VEKXML_REAL(MinConfidence, minConfidence)
  //! Attribute "minSupport".
  VEKXML_REAL(MinSupport, minSupport)
  //! The "ItemConstraints" child.
  VEKXML_SINGLE(ItemConstraints, VEKXMLItemConstraints, itemConstraints)

private:
  VEKXMLInt maxRuleLength;
  VEKXMLReal minConfidence;
  VEKXMLReal minSupport;
  VEKXMLSingle<VEKXMLItemConstraints> itemConstraints{getContext(), this};
};
