// The "Taxonomy" element (a named hierarchy of category values, referable by its name under kind 5)
// and its "CategoryMap" entries (a table with child and parent columns, a map type and an optional
// reference to a "NameMapping"). A taxonomy is complete when its name is set and it has at least a
// present list of complete category maps.
#pragma once

#include "xmldoc/element_template.h"

//! The map type texts of a category map: 0 "non-recursive", 1 "recursive".
inline constexpr const char* kCategoryMapMapTypeTexts[] = {"non-recursive", "recursive"};
//! The map type table of a category map.
inline constexpr VEKXMLEnumTexts kCategoryMapMapTypes{kCategoryMapMapTypeTexts, 2};

//! The code of a map type text (exact comparison), -1 for any other text.
int vekCategoryMapMapTypeFromString(const VEKString& text);
//! The map type text of code 0 or 1, empty for any other code.
VEKString vekCategoryMapMapTypeToString(int code);

//! The "CategoryMap" element.
class VEKXMLCategoryMap : public VEKXMLElementT<VEKXMLCategoryMap, VEK_XML_CATEGORYMAP> {
  VEKXML_STANDARD_MEMBERS(VEKXMLCategoryMap)

  //! The declaration of the attributes, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("childCol", VEKXML_REQUIRED, s.childCol...);
    v.attr("mapType", VEKXML_REQUIRED, kCategoryMapMapTypes, s.mapType...);
    v.attr("name", VEKXML_REQUIRED, s.name...);
    v.attr("nameMapping", VEKXML_OPTIONAL, s.nameMapping...);
    v.attr("parentCol", VEKXML_REQUIRED, s.parentCol...);
    v.attr("tableName", VEKXML_REQUIRED, s.tableName...);
  }

  //! Attribute "childCol".
  VEKXML_TEXT(ChildCol, childCol)
  //! Attribute "mapType".
  VEKXML_ENUM(MapType, mapType, kCategoryMapMapTypes)
  //! Attribute "name" (not registered).
  VEKXML_TEXT(Name, name)
  //! Attribute "nameMapping" (a reference to kind 9).
  VEKXML_OPTIONAL_TEXT(NameMapping, nameMapping)
  //! Attribute "parentCol".
  VEKXML_TEXT(ParentCol, parentCol)
  //! Attribute "tableName".
  VEKXML_TEXT(TableName, tableName)

private:
  VEKXMLText childCol;
  VEKXMLEnum mapType;
  VEKXMLText name;
  VEKXMLRegText<0, VEK_XML_NAMEMAPPING> nameMapping;
  VEKXMLText parentCol;
  VEKXMLText tableName;
};

//! The "Taxonomy" element.
class VEKXMLTaxonomy : public VEKXMLElementT<VEKXMLTaxonomy, VEK_XML_TAXONOMY> {
  VEKXML_STANDARD_MEMBERS(VEKXMLTaxonomy)

  //! The declaration of the attributes and children, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("name", VEKXML_REQUIRED, s.name...);
    v.child("CategoryMap", VEKXML_REQUIRED, s.categoryMaps...);
  }

  //! Attribute "name" (referable under kind 5).
  VEKXML_TEXT(Name, name)
  //! The "CategoryMap" list.
  VEKXML_LIST(CategoryMap, VEKXMLCategoryMap, categoryMaps)

private:
  VEKXMLRegText<1, -1> name;
  VEKXMLList<VEKXMLCategoryMap> categoryMaps{this};
};
