// The enumeration functions of the "Column" element.
#include "xmldoc/column.h"

int vekColumnSqlTypeFromString(const VEKString& text) { return vekXMLEnumFromString(kColumnSqlTypes, text); }

VEKString vekColumnSqlTypeToString(int code) { return vekXMLEnumToString(kColumnSqlTypes, code); }
