// The enumeration functions of the "MiningField" element.
#include "xmldoc/mining_field.h"

int vekMiningFieldTypeFromString(const VEKString& text) { return vekXMLEnumFromString(kMiningFieldTypes, text); }

VEKString vekMiningFieldTypeToString(int code) { return vekXMLEnumToString(kMiningFieldTypes, code); }
