// The value mappings (category matrices) of classification settings.
#include "params/classification_parameters.h"

short VEKClassificationParameters::collectCategoryMatricesXML(VEKDOMDocument&, DOM_Node,
                                                              std::vector<NamedValueMapping>& out) {
  out.clear();
  return 0;
}
