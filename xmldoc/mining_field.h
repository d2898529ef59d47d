// The "MiningField" element and its two optional property children. A mining field is referable by
// its name (kind 8) and, by the same name, refers to the alias of a "Column" (kind 2). It is complete
// when name and type are set and it does not carry both kinds of properties.
#pragma once

#include "xmldoc/element_template.h"

//! The type texts of a mining field: 0 "categorical", 1 "numerical".
inline constexpr const char* kMiningFieldTypeTexts[] = {"categorical", "numerical"};
//! The type table of a mining field.
inline constexpr VEKXMLEnumTexts kMiningFieldTypes{kMiningFieldTypeTexts, 2};

//! The code of a type text (exact comparison), -1 for any other text.
int vekMiningFieldTypeFromString(const VEKString& text);
//! The type text of code 0 or 1, empty for any other code.
VEKString vekMiningFieldTypeToString(int code);

//! The "CategoricalProperties" element: references to a name mapping and a taxonomy.
class VEKXMLCategoricalProperties
    : public VEKXMLElementT<VEKXMLCategoricalProperties, VEK_XML_CATEGORICALPROPERTIES> {
  VEKXML_STANDARD_MEMBERS(VEKXMLCategoricalProperties)

  //! The declaration of the attributes, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("nameMapping", VEKXML_OPTIONAL, s.nameMapping...);
    v.attr("taxonomy", VEKXML_OPTIONAL, s.taxonomy...);
  }

  //! Attribute "nameMapping" (a reference to kind 9).
  VEKXML_OPTIONAL_TEXT(NameMapping, nameMapping)
  //! Attribute "taxonomy" (a reference to kind 5).
  VEKXML_OPTIONAL_TEXT(Taxonomy, taxonomy)

private:
  VEKXMLRegText<0, VEK_XML_NAMEMAPPING> nameMapping;
  VEKXMLRegText<0, VEK_XML_TAXONOMY> taxonomy;
};

//! The "NumericalProperties" element: a lower and an upper bound.
class VEKXMLNumericalProperties
    : public VEKXMLElementT<VEKXMLNumericalProperties, VEK_XML_NUMERICALPROPERTIES> {
  VEKXML_STANDARD_MEMBERS(VEKXMLNumericalProperties)

  //! The declaration of the attributes, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("lowerBound", VEKXML_OPTIONAL, s.lowerBound...);
    v.attr("upperBound", VEKXML_OPTIONAL, s.upperBound...);
  }

  //! Attribute "lowerBound".
  VEKXML_REAL(LowerBound, lowerBound)
  //! Attribute "upperBound".
  VEKXML_REAL(UpperBound, upperBound)

private:
  VEKXMLReal lowerBound;
  VEKXMLReal upperBound;
};

//! The "MiningField" element.
class VEKXMLMiningField : public VEKXMLElementT<VEKXMLMiningField, VEK_XML_MININGFIELD> {
  VEKXML_STANDARD_MEMBERS(VEKXMLMiningField)

  //! The declaration of the attributes and children, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("name", VEKXML_REQUIRED, s.name...);
    v.attr("type", VEKXML_REQUIRED, kMiningFieldTypes, s.type...);
    v.child("CategoricalProperties", VEKXML_OPTIONAL, s.categoricalProperties...);
    v.child("NumericalProperties", VEKXML_OPTIONAL, s.numericalProperties...);
  }
  //! Incomplete when both kinds of properties are present.
  int extraValidity() const { return !(categoricalProperties.has && numericalProperties.has); }

  //! Attribute "name" (referable under kind 8, a reference to a column alias, kind 2).
  VEKXML_TEXT(Name, name)
  //! Attribute "type".
  VEKXML_ENUM(Type, type, kMiningFieldTypes)
  //! The "CategoricalProperties" child.
  VEKXML_SINGLE(CategoricalProperties, VEKXMLCategoricalProperties, categoricalProperties)
  //! The "NumericalProperties" child.
  VEKXML_SINGLE(NumericalProperties, VEKXMLNumericalProperties, numericalProperties)

private:
  VEKXMLRegText<1, VEK_XML_COLUMN> name;
  VEKXMLEnum type;
  VEKXMLSingle<VEKXMLCategoricalProperties> categoricalProperties{getContext(), this};
  VEKXMLSingle<VEKXMLNumericalProperties> numericalProperties{getContext(), this};
};
