// The enumeration functions of the "Matrix" element.
#include "xmldoc/matrix.h"

int vekMatrixKindFromString(const VEKString& text) { return vekXMLEnumFromString(kMatrixKinds, text); }

VEKString vekMatrixKindToString(int code) { return vekXMLEnumToString(kMatrixKinds, code); }
