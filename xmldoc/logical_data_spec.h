// The "LogicalDataSpec" element: the mining fields of a mining run with the name mappings and
// taxonomies they use. Children are written grouped by list: name mappings, taxonomies, mining
// fields. Complete when the mining-field list is present and every entry of every present list is.
#pragma once

#include "xmldoc/mining_field.h"
#include "xmldoc/name_mapping.h"
#include "xmldoc/taxonomy.h"

//! The "LogicalDataSpec" element.
class VEKXMLLogicalDataSpec : public VEKXMLElementT<VEKXMLLogicalDataSpec, VEK_XML_LOGICALDATASPEC> {
  VEKXML_STANDARD_MEMBERS(VEKXMLLogicalDataSpec)

  //! The declaration of the attributes and children, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("name", VEKXML_OPTIONAL, s.name...);
    v.child("NameMapping", VEKXML_OPTIONAL, s.nameMappings...);
    v.child("Taxonomy", VEKXML_OPTIONAL, s.taxonomies...);
    v.child("MiningField", VEKXML_REQUIRED, s.miningFields...);
  }

  //! Attribute "name" (not registered).
  VEKXML_OPTIONAL_TEXT(Name, name)
  //! The "NameMapping" list.
  VEKXML_LIST(NameMapping, VEKXMLNameMapping, nameMappings)
  //! The "Taxonomy" list.
  VEKXML_LIST(Taxonomy, VEKXMLTaxonomy, taxonomies)
  //! The "MiningField" list.
  VEKXML_LIST(MiningField, VEKXMLMiningField, miningFields)

private:
  VEKXMLText name;
  VEKXMLList<VEKXMLNameMapping> nameMappings{this};
  VEKXMLList<VEKXMLTaxonomy> taxonomies{this};
  VEKXMLList<VEKXMLMiningField> miningFields{this};
};
