// The enumeration functions of the "ItemConstraints" element.
#include "xmldoc/item_constraints.h"

int vekItemConstraintsTypeFromString(const VEKString& text) {
  return vekXMLEnumFromString(kItemConstraintsTypes, text);
}

VEKString vekItemConstraintsTypeToString(int code) { return vekXMLEnumToString(kItemConstraintsTypes, code); }
