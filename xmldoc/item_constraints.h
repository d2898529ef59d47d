// The "ItemConstraints" element of association-rule settings and its "Item" entries: the item values
// that the rules must include or must exclude. The type is always present ("including" unless set);
// the element is complete with at least one item, each with a name.
#pragma once

#include "xmldoc/element_template.h"

//! The type texts of item constraints; the code is the index.
inline constexpr const char* kItemConstraintsTypeTexts[] = {"including", "excluding"};
//! The type table of item constraints.
inline constexpr VEKXMLEnumTexts kItemConstraintsTypes{kItemConstraintsTypeTexts, 2};

//! The code of a type text (exact comparison), -1 for any other text.
int vekItemConstraintsTypeFromString(const VEKString& text);
//! The type text of code 0 or 1, empty for any other code.
VEKString vekItemConstraintsTypeToString(int code);

//! The "Item" element: one item value.
class VEKXMLItem : public VEKXMLElementT<VEKXMLItem, VEK_XML_ITEM> {
  VEKXML_STANDARD_MEMBERS(VEKXMLItem)

  //! The declaration of the attributes, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("name", VEKXML_REQUIRED, s.name...);
  }

  //! Attribute "name": the item value (not registered).
  VEKXML_TEXT(Name, name)

private:
  VEKXMLText name;
};

//! The "ItemConstraints" element.
class VEKXMLItemConstraints : public VEKXMLElementT<VEKXMLItemConstraints, VEK_XML_ITEMCONSTRAINTS> {
  VEKXML_STANDARD_MEMBERS(VEKXMLItemConstraints)

  //! The declaration of the attributes and children, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("type", VEKXML_REQUIRED, kItemConstraintsTypes, s.type...);
    v.child("Item", VEKXML_REQUIRED, s.items...);
  }

  //! Attribute "type" (always present, "including" unless set); rc is never changed.
  VEKXML_ENUM(Type, type, kItemConstraintsTypes)
  //! The "Item" list.
  VEKXML_LIST(Item, VEKXMLItem, items)

private:
  VEKXMLFixedEnum type{0};
  VEKXMLList<VEKXMLItem> items{this};
};
