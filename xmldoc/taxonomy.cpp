// The enumeration functions of the "CategoryMap" element.
#include "xmldoc/taxonomy.h"

int vekCategoryMapMapTypeFromString(const VEKString& text) {
  return vekXMLEnumFromString(kCategoryMapMapTypes, text);
}

VEKString vekCategoryMapMapTypeToString(int code) { return vekXMLEnumToString(kCategoryMapMapTypes, code); }
