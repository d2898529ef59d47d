// The kinds of mining results and stored models. The codes are stored in result-file type lines and
// in the binary header of stored models, so they never change; codes between the named ones belong
// to the family of the code below them (4 to 6 tree classification, 10 to 12 demographic clustering).
#pragma once

#include <cstdint>

//! The kind of a result or stored model; any long code may be carried, the named ones are in use.
enum VEK_ResultType : int32_t {
  VEK_RT_NONE = 0,                      //!< no kind (an empty result)
  VEK_RT_ASSOCIATION_RULES = 1,         //!< association rules and sequential patterns
  VEK_RT_TREE_CLASSIFICATION = 4,       //!< decision-tree classification (4 to 6)
  VEK_RT_TREE_CLASSIFICATION_TEST = 5,  //!< test run of a decision tree
  VEK_RT_NEURAL_CLASSIFICATION = 7,     //!< neural classification (7 to 9)
  VEK_RT_DEMOGRAPHIC_CLUSTERING = 10,   //!< demographic clustering (10 to 12)
  VEK_RT_NEURAL_CLUSTERING = 13,        //!< neural, centre-based clustering (13 to 15)
  VEK_RT_RBF_PREDICTION = 16,           //!< radial-basis-function prediction (16, 17)
  VEK_RT_NEURAL_PREDICTION = 18,        //!< neural prediction (18, 19)
  VEK_RT_QUANTILE_STATISTICS = 20,      //!< quantile statistics (also 29)
  VEK_RT_STATISTICS_TEXT = 24,          //!< linear regression, or a statistics text without type line
  VEK_RT_QUANTILE_STATISTICS_2 = 29,    //!< quantile statistics, second code
  VEK_RT_POLYNOMIAL_REGRESSION = 30,    //!< polynomial regression
  VEK_RT_LOGISTIC_REGRESSION = 31       //!< logistic regression
};

//! The name of a kind for people to read ("tree classification"); a code inside a family takes the
//! family's name, and a code of no kind gives null.
inline const char* vekResultTypeName(long type) {
  switch (type) {
  case VEK_RT_ASSOCIATION_RULES: return "association rules";
  case VEK_RT_TREE_CLASSIFICATION: case 6: return "tree classification";
  case VEK_RT_TREE_CLASSIFICATION_TEST: return "tree classification test";
  case 7: case 8: case 9: return "neural classification";
  case 10: case 11: case 12: return "demographic clustering";
  case 13: case 14: case 15: return "neural, centre-based clustering";
  case 16: case 17: return "radial-basis-function prediction";
  case 18: case 19: return "neural prediction";
  case VEK_RT_QUANTILE_STATISTICS: case VEK_RT_QUANTILE_STATISTICS_2: return "quantile statistics";
  case VEK_RT_STATISTICS_TEXT: return "linear regression";
  case VEK_RT_POLYNOMIAL_REGRESSION: return "polynomial regression";
  case VEK_RT_LOGISTIC_REGRESSION: return "logistic regression";
  default: return nullptr;
  }
}
