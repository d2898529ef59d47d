// The "NameMapping" element: a table and two of its columns that give the display value of each
// value of a categorical field. Referable by its name (kind 9); all four attributes are required and
// are written in the order displayValueCol, name, tableName, valueCol.
#pragma once

#include "xmldoc/element_template.h"

//! The "NameMapping" element.
class VEKXMLNameMapping : public VEKXMLElementT<VEKXMLNameMapping, VEK_XML_NAMEMAPPING> {
  VEKXML_STANDARD_MEMBERS(VEKXMLNameMapping)

  //! The declaration of the attributes, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("displayValueCol", VEKXML_REQUIRED, s.displayValueCol...);
    v.attr("name", VEKXML_REQUIRED, s.name...);
    v.attr("tableName", VEKXML_REQUIRED, s.tableName...);
    v.attr("valueCol", VEKXML_REQUIRED, s.valueCol...);
  }

  //! Attribute "displayValueCol".
  VEKXML_TEXT(DisplayValueCol, displayValueCol)
  //! Attribute "name" (referable under kind 9).
  VEKXML_TEXT(Name, name)
  //! Attribute "tableName".
  VEKXML_TEXT(TableName, tableName)
  //! Attribute "valueCol".
  VEKXML_TEXT(ValueCol, valueCol)

private:
  VEKXMLText displayValueCol;
  VEKXMLRegText<1, -1> name;
  VEKXMLText tableName;
  VEKXMLText valueCol;
};
