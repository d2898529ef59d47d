// The enumeration functions of the field-usage elements.
#include "xmldoc/field_usage.h"

// Each pair of functions ties one attribute's table to the shared linear lookups, so a code is the
// text's index there and reordering a table changes its codes.
int vekFieldUsageEntryOutlierTreatmentFromString(const VEKString& text) {
  return vekXMLEnumFromString(kFieldUsageEntryOutlierTreatments, text);
}

VEKString vekFieldUsageEntryOutlierTreatmentToString(int code) {
  return vekXMLEnumToString(kFieldUsageEntryOutlierTreatments, code);
}

int vekFieldUsageEntryUsageTypeFromString(const VEKString& text) {
  return vekXMLEnumFromString(kFieldUsageEntryUsageTypes, text);
}

// Code 3 gives "target"; code 5 equals the table's count and fails the range check.
VEKString vekFieldUsageEntryUsageTypeToString(int code) {
  return vekXMLEnumToString(kFieldUsageEntryUsageTypes, code);
}

int vekFieldUsageDemClusValueWeightingFromString(const VEKString& text) {
  return vekXMLEnumFromString(kFieldUsageDemClusValueWeightings, text);
}

// A -1 from the reverse lookup comes back as an empty text.
VEKString vekFieldUsageDemClusValueWeightingToString(int code) {
  return vekXMLEnumToString(kFieldUsageDemClusValueWeightings, code);
}
