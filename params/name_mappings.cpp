// The name mappings of the logical data specification.
#include "params/mining_parameters.h"

short VEKMiningParameters::readNameMappingsXML(VEKDOMDocument&, DOM_Element) {
  releaseNameMappings();
  return 0;
}
