// The result of a linear regression of the statistics engine: its quality figures, the coefficient
// table of its variables (VEKLinRegMatrix), the analysis-of-variance table and the model-fitting
// table. It saves itself as a statistics result file of kind 6 whose entries are labelled "LINR ..."
// and loads itself back; the training-result reader turns such a file into coefficient columns.
#pragma once

#include <memory>

#include "common/array.h"
#include "common/matrix.h"
#include "common/string.h"
#include "stats/stat_result.h"

class VEKAnovaTable;
class VEKStatTable;

//! The coefficient table of a regression: one row per variable with its display name, the five
//! statistics (coefficient, standard error, standardised coefficient, F value, significance), its
//! mean and, when set, its field, member, type (0 numeric, 1 categorical) and exponent.
class VEKLinRegMatrix {
public:
  //! Every member absent.
  VEKLinRegMatrix() = default;
  //! A deep copy of every member.
  VEKLinRegMatrix(const VEKLinRegMatrix& other);
  VEKLinRegMatrix& operator=(const VEKLinRegMatrix&) = delete;
  ~VEKLinRegMatrix() { clear(); }

  //! Replaces every member by an empty one for n variables (an n x 5 table of 0.0).
  void init(long n);
  void setName(long i, const char* text);
  void setValue0(long i, double v) { setValue(i, 0, v); }
  void setValue1(long i, double v) { setValue(i, 1, v); }
  void setValue2(long i, double v) { setValue(i, 2, v); }
  void setValue3(long i, double v) { setValue(i, 3, v); }
  void setValue4(long i, double v) { setValue(i, 4, v); }
  void setMean(long i, double v);
  void setConstant(double constant, double standardError);
  //! Row i is numeric: type 0, the field, an empty member name and the exponent.
  void setNumericVariable(long i, const char* fieldName, long exponent);
  //! Row i is categorical: type 1, field and member, exponent 0.
  void setCategoricalVariable(long i, const char* fieldName, const char* memberName);

  //! The number of names, 0 without a name array.
  long getCount() const;
  VEKString getName(long i) const;
  double getValue0(long i) const { return getValue(i, 0); }
  double getValue1(long i) const { return getValue(i, 1); }
  double getValue2(long i) const { return getValue(i, 2); }
  double getValue3(long i) const { return getValue(i, 3); }
  double getValue4(long i) const { return getValue(i, 4); }
  double getMean(long i) const;
  void getConstant(double& constant, double& standardError) const;
  //! True without a type array or when type i is 0.
  bool isNumericVariable(long i) const;
  bool isCategoricalVariable(long i) const;
  //! Field and exponent of row i; without a type array the display name and exponent 1.
  void getNumericVariable(long i, VEKString& fieldName, long& exponent) const;
  void getCategoricalVariable(long i, VEKString& fieldName, VEKString& memberName) const;
  //! True when the rows carry field names (the field, member, type and exponent arrays).
  bool hasFieldNames() const { return fieldNames != nullptr; }
  //! Drops the field, member, type and exponent arrays: the rows are then known by display name only.
  void dropFieldNames();

  // The arrays themselves, for the result file; null when absent.
  VEKArray<VEKString>* names = nullptr;
  VEKMatrix0<double>* values = nullptr;
  VEKArray<double>* constant = nullptr;
  VEKArray<double>* means = nullptr;
  VEKArray<VEKString>* fieldNames = nullptr;
  VEKArray<VEKString>* memberNames = nullptr;
  VEKArray<long>* types = nullptr;
  VEKArray<long>* exponents = nullptr;

private:
  void clear();
  void setValue(long i, long column, double v);
  double getValue(long i, long column) const;
};

//! A linear-regression result stored in a statistics result file of kind 6.
class VEKLinRegResult : public VEKStatResult {
public:
  //! The result kind of its file.
  static constexpr long kKind = 6;

  //! status: 0, or that of message 2024 for a null or empty file name.
  VEKLinRegResult(short& status, const char* fileName);
  ~VEKLinRegResult();

  short load() override;
  short save() override;
  //! Stores the value of the entry labelled label that reader stands at; other labels are skipped.
  void readEntry(VEKStatResultReader& reader, const VEKString& label);

  const char* getDependentVariableName() const { return dependentVariableName.c_str(); }
  void setDependentVariableName(const char* text) { dependentVariableName = text != nullptr ? text : ""; }
  double getRSquared() const { return rSquared; }
  void setRSquared(double v) { rSquared = v; }
  double getStandardError() const { return standardError; }
  void setStandardError(double v) { standardError = v; }
  double getConfidenceLevel() const { return confidenceLevel; }
  void setConfidenceLevel(double v) { confidenceLevel = v; }
  int32_t getThroughOrigin() const { return throughOrigin; }
  void setThroughOrigin(int32_t v) { throughOrigin = v; }
  //! Stores the lag as a real, then the probability.
  void setDurbinWatson(int lag, double probability);
  //! The lag truncated to an integer and the probability; 0 for what is not stored.
  void getDurbinWatson(int& lag, double& probability) const;
  //! The Durbin-Watson array; null until set or read.
  const VEKArray<double>* getDurbinWatsonArray() const { return durbinWatson.get(); }

  const VEKAnovaTable* getAnovaTable() const { return anovaTable.get(); }
  const VEKLinRegMatrix* getMatrix() const { return variables.get(); }
  const VEKStatTable* getFittingTable() const { return fittingTable.get(); }
  //! Each setter keeps a copy.
  void setAnovaTable(const VEKMatrix0<double>& matrix);
  void setMatrix(const VEKLinRegMatrix& matrix);
  void setFittingTable(const VEKStatTable& table);

private:
  VEKString dependentVariableName;
  double rSquared = 0.0;
  double standardError = 0.0;
  double confidenceLevel = 0.0;
  int32_t throughOrigin = 0;
  std::unique_ptr<VEKArray<double>> durbinWatson;
  std::unique_ptr<VEKAnovaTable> anovaTable;
  std::unique_ptr<VEKLinRegMatrix> variables;
  std::unique_ptr<VEKStatTable> fittingTable;
};
