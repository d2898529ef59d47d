// Mapping between the texts and codes of enumerated attributes.
#include "xmldoc/element_template.h"

int vekXMLEnumFromString(const VEKXMLEnumTexts& table, const VEKString& text) {
  for (int code = 0; code < table.count; ++code)
    if (text == table.texts[code])
      return code;
  return -1;
}

VEKString vekXMLEnumToString(const VEKXMLEnumTexts& table, int code) {
  if (code < 0 || code >= table.count)
    return VEKString();
  return VEKString(table.texts[code]);
}
