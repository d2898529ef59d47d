// The "MiningSettings" element: everything a mining run is configured with apart from its input data.
// Attributes are written in the order name, desiredExecutionTime, minPercentData, powerOptions; the
// children in the order logical data specification, category matrices, rule, classification and
// clustering settings, field usage entries. Complete with a logical data specification and exactly one
// or all three of the algorithm settings, every present child being complete.
#pragma once

#include "xmldoc/category_matrix.h"
#include "xmldoc/clas_settings.h"
#include "xmldoc/clus_settings.h"
#include "xmldoc/field_usage.h"
#include "xmldoc/logical_data_spec.h"
#include "xmldoc/rule_settings.h"

//! The "MiningSettings" element.
class VEKXMLMiningSettings : public VEKXMLElementT<VEKXMLMiningSettings, VEK_XML_MININGSETTINGS> {
  VEKXML_STANDARD_MEMBERS(VEKXMLMiningSettings)

  //! The declaration of the attributes and children, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("name", VEKXML_OPTIONAL, s.name...);
    v.attr("desiredExecutionTime", VEKXML_OPTIONAL, s.desiredExecutionTime...);
    v.attr("minPercentData", VEKXML_OPTIONAL, s.minPercentData...);
    v.attr("powerOptions", VEKXML_OPTIONAL, s.powerOptions...);
    v.child("LogicalDataSpec", VEKXML_REQUIRED, s.logicalDataSpec...);
    v.child("CategoryMatrix", VEKXML_OPTIONAL, s.categoryMatrices...);
    v.child("RuleSettings", VEKXML_OPTIONAL, s.ruleSettings...);
    v.child("ClasSettings", VEKXML_OPTIONAL, s.clasSettings...);
    v.child("ClusSettings", VEKXML_OPTIONAL, s.clusSettings...);
    v.child("FieldUsageEntry", VEKXML_OPTIONAL, s.fieldUsageEntries...);
  }
  //! An odd number of algorithm settings: one of them, or all three.
  int extraValidity() const { return (ruleSettings.has + clasSettings.has + clusSettings.has) % 2; }

  //! Attribute "name".
  VEKXML_OPTIONAL_TEXT(Name, name)
  //! Attribute "desiredExecutionTime" (any value is stored).
  VEKXML_INT(DesiredExecutionTime, desiredExecutionTime)
  //! Attribute "minPercentData" (any value is stored).
  VEKXML_REAL(MinPercentData, minPercentData)
  //! Attribute "powerOptions", a free text.
  VEKXML_OPTIONAL_TEXT(PowerOptions, powerOptions)
  //! The "LogicalDataSpec" child (removed only by clear).
  VEKXML_REQUIRED_SINGLE(LogicalDataSpec, VEKXMLLogicalDataSpec, logicalDataSpec)
  //! The "CategoryMatrix" list.
  VEKXML_LIST(CategoryMatrix, VEKXMLCategoryMatrix, categoryMatrices)
  //! The "RuleSettings" child.
  VEKXML_SINGLE(RuleSettings, VEKXMLRuleSettings, ruleSettings)
  //! The "ClasSettings" child.
  VEKXML_SINGLE(ClasSettings, VEKXMLClasSettings, clasSettings)
  //! The "ClusSettings" child.
  VEKXML_SINGLE(ClusSettings, VEKXMLClusSettings, clusSettings)
  //! The "FieldUsageEntry" list.
  VEKXML_LIST(FieldUsageEntry, VEKXMLFieldUsageEntry, fieldUsageEntries)

private:
  VEKXMLText name;
  VEKXMLInt desiredExecutionTime;
  VEKXMLReal minPercentData;
  VEKXMLText powerOptions;
  VEKXMLSingle<VEKXMLLogicalDataSpec> logicalDataSpec{getContext(), this};
  VEKXMLList<VEKXMLCategoryMatrix> categoryMatrices{this};
  VEKXMLSingle<VEKXMLRuleSettings> ruleSettings{getContext(), this};
  VEKXMLSingle<VEKXMLClasSettings> clasSettings{getContext(), this};
  VEKXMLSingle<VEKXMLClusSettings> clusSettings{getContext(), this};
  VEKXMLList<VEKXMLFieldUsageEntry> fieldUsageEntries{this};
};
