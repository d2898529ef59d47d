// Assembling a linear-regression result from a finished stepwise regression: the variable matrix
// (one row per active coefficient column), the analysis of variance, the summary values and the
// model-fitting table, a sample of about 150 records with their values.
#pragma once

#include "common/array.h"
#include "scoring/regression/statistics_tables.h"
#include "stats/training_result.h"

class VEKField;
class VEKLinRegResult;
class VEKStatStepwiseRegression;
class VEKStatVariables;
struct VEKStatAnova;

// The fill functions read the layout's numeric field count as the number of names including the
// dependent one, names[0]; names[1..] are the numeric input names of the columns. Each returns 0, or
// the status of message 7219 when the activity flags cannot be copied.

//! The matrix with labels, statistics, means and each row's field, member, type and exponent.
short vekFillLinRegMatrix(VEKLinRegResult& result, const VEKArray<char*>& names, int constantWanted,
                          const VEKStatStepwiseRegression& regression, const VEKStatVariables& variables,
                          const VEKStatRegressionLayout& layout);
//! The matrix with labels, statistics and means only; an indicator row's mean is its column's mean.
short vekFillLinRegMatrixByLabel(VEKLinRegResult& result, const VEKArray<char*>& names, int constantWanted,
                                 const VEKStatStepwiseRegression& regression, const VEKStatVariables& variables,
                                 const VEKStatRegressionLayout& layout);
//! R square, the standard error and the analysis-of-variance table.
void vekFillLinRegAnova(VEKLinRegResult& result, const VEKStatAnova& anova);
//! The dependent name, the Durbin-Watson pair, the confidence level and the through-origin flag;
//! returns the flag.
int vekFillLinRegSummary(VEKLinRegResult& result, const char* dependentName, double confidenceLevel,
                         int durbinWatsonLag,
                         double durbinWatsonProbability, int throughOrigin);

//! The model-fitting table: column 0 (no name) the record number, columns 1 and 2 two values per
//! record, then up to 50 input fields; records 1, then the nearest integers to 2 x step, 3 x step
//! and so on are sampled, step being the number of records over 150 (at least 1).
class VEKStatFittingTable : public VEKStatTable {
public:
  static constexpr int kMaxInputColumns = 50;
  static constexpr int kSampleRows = 150;

  //! Builds the columns and the step; the input fields are names from first on (numeric for the
  //! first numericCount of them, texts for the rest). Returns 1.
  int init(const char* name1, const char* name2, const VEKArray<char*>& names, int first, int numericCount,
           long records);
  //! Counts the record and appends a row when it is sampled; fields[first + k] gives input column k.
  void addRecord(double value1, double value2, const VEKArray<VEKField*>& fields);
  //! The result keeps a copy as its model-fitting table.
  void storeInto(VEKLinRegResult& result) const;

private:
  double step = 1.0;
  long nextRecord = 1;
  long recordsSeen = 0;
  long rowsPlusOne = 1;
  int firstPosition = 0;
  int inputColumns = 0;
};
