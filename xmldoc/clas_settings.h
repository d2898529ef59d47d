// The classification settings of a settings document: "ClasSettings" names a cost matrix (a
// reference to a "CategoryMatrix", kind 15) and a cost rate, with an optional "TreeClasSettings" child
// for tree growing. Values are kept as given (no ranges, no defaults); both elements are complete
// whatever attributes they carry.
#pragma once

#include "xmldoc/element_template.h"

//! The "TreeClasSettings" element.
class VEKXMLTreeClasSettings : public VEKXMLElementT<VEKXMLTreeClasSettings, VEK_XML_TREECLASSETTINGS> {
  VEKXML_STANDARD_MEMBERS(VEKXMLTreeClasSettings)

  //! The declaration of the attributes, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("maxPurity", VEKXML_OPTIONAL, s.maxPurity...);
    v.attr("maxTreeDepth", VEKXML_OPTIONAL, s.maxTreeDepth...);
    v.attr("minRecords", VEKXML_OPTIONAL, s.minRecords...);
  }

  //! Attribute "maxPurity".
  VEKXML_REAL(MaxPurity, maxPurity)
  //! Attribute "maxTreeDepth".
  VEKXML_INT(MaxTreeDepth, maxTreeDepth)
  //! Attribute "minRecords".
  VEKXML_INT(MinRecords, minRecords)

private:
  VEKXMLReal maxPurity;
  VEKXMLInt maxTreeDepth;
  VEKXMLInt minRecords;
};

//! The "ClasSettings" element.
class VEKXMLClasSettings : public VEKXMLElementT<VEKXMLClasSettings, VEK_XML_CLASSETTINGS> {
  VEKXML_STANDARD_MEMBERS(VEKXMLClasSettings)

  //! The declaration of the attributes and the child, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("costMatrix", VEKXML_OPTIONAL, s.costMatrix...);
    v.attr("costRate", VEKXML_OPTIONAL, s.costRate...);
    v.child("TreeClasSettings", VEKXML_OPTIONAL, s.treeClasSettings...);
  }

  //! Attribute "costMatrix" (a reference to a "CategoryMatrix", kind 15).
  VEKXML_OPTIONAL_TEXT(CostMatrix, costMatrix)
  //! Attribute "costRate".
  VEKXML_REAL(CostRate, costRate)
  //! The "TreeClasSettings" child.
  VEKXML_SINGLE(TreeClasSettings, VEKXMLTreeClasSettings, treeClasSettings)

private:
  VEKXMLRegText<0, VEK_XML_CATEGORYMATRIX> costMatrix;
  VEKXMLReal costRate;
  VEKXMLSingle<VEKXMLTreeClasSettings> treeClasSettings{getContext(), this};
};
