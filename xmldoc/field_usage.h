// The field-usage elements of the settings document: "FieldUsageEntry" names a mining field (a
// reference to kind 8) with its role, outlier treatment and weight; its optional "FieldUsageClus"
// child holds the field's clustering settings (a similarity matrix, a reference to kind 15, and a
// scale), whose optional "FieldUsageDemClus" child holds the value weighting. Only an entry without
// "field" is incomplete; enumeration codes always lie in their tables.
#pragma once

#include "xmldoc/element_template.h"

//! The outlier treatment texts of a field usage entry: 0 "asIs", 1 "asMissing", 2 "asExtreme".
inline constexpr const char* kFieldUsageEntryOutlierTreatmentTexts[] = {"asIs", "asMissing", "asExtreme"};
//! The outlier treatment table of a field usage entry.
inline constexpr VEKXMLEnumTexts kFieldUsageEntryOutlierTreatments{kFieldUsageEntryOutlierTreatmentTexts, 3};
//! The usage type texts: 0 "active", 1 "supplementary", 2 "item", 3 "target", 4 "group".
inline constexpr const char* kFieldUsageEntryUsageTypeTexts[] = {"active", "supplementary", "item", "target",
                                                                 "group"};
//! The usage type table of a field usage entry.
inline constexpr VEKXMLEnumTexts kFieldUsageEntryUsageTypes{kFieldUsageEntryUsageTypeTexts, 5};
//! The value weighting texts: 0 "log", 1 "prob", 2 "compLog", 3 "compProb".
inline constexpr const char* kFieldUsageDemClusValueWeightingTexts[] = {"log", "prob", "compLog", "compProb"};
//! The value weighting table of demographic clustering.
inline constexpr VEKXMLEnumTexts kFieldUsageDemClusValueWeightings{kFieldUsageDemClusValueWeightingTexts, 4};

//! The code of an outlier treatment text (exact comparison), -1 for any other text.
int vekFieldUsageEntryOutlierTreatmentFromString(const VEKString& text);
//! The outlier treatment text of code 0 to 2, empty for any other code.
VEKString vekFieldUsageEntryOutlierTreatmentToString(int code);
//! The code of a usage type text (exact comparison), -1 for any other text.
int vekFieldUsageEntryUsageTypeFromString(const VEKString& text);
//! The usage type text of code 0 to 4, empty for any other code.
VEKString vekFieldUsageEntryUsageTypeToString(int code);
//! The code of a value weighting text (exact comparison), -1 for any other text.
int vekFieldUsageDemClusValueWeightingFromString(const VEKString& text);
//! The value weighting text of code 0 to 3, empty for any other code.
VEKString vekFieldUsageDemClusValueWeightingToString(int code);

//! The "FieldUsageDemClus" element: the value weighting of a field in demographic clustering.
class VEKXMLFieldUsageDemClus : public VEKXMLElementT<VEKXMLFieldUsageDemClus, VEK_XML_FIELDUSAGEDEMCLUS> {
  VEKXML_STANDARD_MEMBERS(VEKXMLFieldUsageDemClus)

  //! The declaration of the attributes, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("valueWeighting", VEKXML_OPTIONAL, kFieldUsageDemClusValueWeightings, s.valueWeighting...);
  }

  //! Attribute "valueWeighting".
  VEKXML_ENUM(ValueWeighting, valueWeighting, kFieldUsageDemClusValueWeightings)
  //! Back to code 0, not set; 0.
  short unsetValueWeighting() { return unsetEnum(valueWeighting); }

private:
  VEKXMLEnum valueWeighting;
};

//! The "FieldUsageClus" element: the clustering settings of one field.
class VEKXMLFieldUsageClus : public VEKXMLElementT<VEKXMLFieldUsageClus, VEK_XML_FIELDUSAGECLUS> {
  VEKXML_STANDARD_MEMBERS(VEKXMLFieldUsageClus)

  //! The declaration of the attributes and the child, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("similarityMatrix", VEKXML_OPTIONAL, s.similarityMatrix...);
    v.attr("similarityScale", VEKXML_OPTIONAL, s.similarityScale...);
    v.child("FieldUsageDemClus", VEKXML_OPTIONAL, s.fieldUsageDemClus...);
  }

  //! Attribute "similarityMatrix" (a reference to a "CategoryMatrix", kind 15).
  VEKXML_OPTIONAL_TEXT(SimilarityMatrix, similarityMatrix)
  //! Attribute "similarityScale".
  VEKXML_REAL(SimilarityScale, similarityScale)
  //! The "FieldUsageDemClus" child.
  VEKXML_SINGLE(FieldUsageDemClus, VEKXMLFieldUsageDemClus, fieldUsageDemClus)

private:
  VEKXMLRegText<0, VEK_XML_CATEGORYMATRIX> similarityMatrix;
  VEKXMLReal similarityScale;
  VEKXMLSingle<VEKXMLFieldUsageDemClus> fieldUsageDemClus{getContext(), this};
};

//! The "FieldUsageEntry" element: how one mining field takes part in a run.
class VEKXMLFieldUsageEntry : public VEKXMLElementT<VEKXMLFieldUsageEntry, VEK_XML_FIELDUSAGEENTRY> {
  VEKXML_STANDARD_MEMBERS(VEKXMLFieldUsageEntry)

  //! The declaration of the attributes and the child, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("field", VEKXML_REQUIRED, s.field...);
    v.attr("outlierTreatment", VEKXML_OPTIONAL, kFieldUsageEntryOutlierTreatments, s.outlierTreatment...);
    v.attr("usageType", VEKXML_OPTIONAL, kFieldUsageEntryUsageTypes, s.usageType...);
    v.attr("weight", VEKXML_OPTIONAL, s.weight...);
    v.child("FieldUsageClus", VEKXML_OPTIONAL, s.fieldUsageClus...);
  }

  //! Attribute "field" (a reference to a "MiningField", kind 8); released only by clear and destruction.
  VEKXML_TEXT(Field, field)
  //! Attribute "outlierTreatment".
  VEKXML_ENUM(OutlierTreatment, outlierTreatment, kFieldUsageEntryOutlierTreatments)
  //! Back to code 0, not set; 0.
  short unsetOutlierTreatment() { return unsetEnum(outlierTreatment); }
  //! Attribute "usageType".
  VEKXML_ENUM(UsageType, usageType, kFieldUsageEntryUsageTypes)
  //! Back to code 0, not set; 0.
  short unsetUsageType() { return unsetEnum(usageType); }
  //! Attribute "weight".
  VEKXML_REAL(Weight, weight)
  //! The "FieldUsageClus" child.
  VEKXML_SINGLE(FieldUsageClus, VEKXMLFieldUsageClus, fieldUsageClus)

private:
  VEKXMLRegText<0, VEK_XML_MININGFIELD> field;
  VEKXMLEnum outlierTreatment;
  VEKXMLEnum usageType;
  VEKXMLReal weight;
  VEKXMLSingle<VEKXMLFieldUsageClus> fieldUsageClus{getContext(), this};
};
