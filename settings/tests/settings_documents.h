// Documents of the tests of the algorithm settings: a logical data specification of two categorical
// fields (A, B) and a numerical one (X), settings documents that hold it, and a null text argument.
#pragma once

#include <string>

namespace settings_test {

inline const std::string kSpec = "<LogicalDataSpec><MiningField name=\"A\" type=\"categorical\"></MiningField>"
                                 "<MiningField name=\"B\" type=\"categorical\"></MiningField>"
                                 "<MiningField name=\"X\" type=\"numerical\"></MiningField></LogicalDataSpec>";
inline const std::string kNull = "CAST(NULL AS VARCHAR(10))";

//! A settings document with the data specification above and then rest inside its MiningSettings.
inline std::string settings(const std::string& rest) {
  return "<DataMining><MiningSettings>" + kSpec + rest + "</MiningSettings></DataMining>";
}

} // namespace settings_test
