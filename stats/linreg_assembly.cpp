/*
 * Moves the outcome of a stepwise linear regression into a VEKLinRegResult: coefficient matrix,
 * analysis of variance, summary and a sampled table of records. The two public matrix functions
 * share one fill and differ only in the flag they pass; it writes the active numeric columns
 * first, then the active indicator columns, and stores the constant from column 0 apart from the
 * rows. The fitting table has its own order of calls: init fixes the columns and the sampling
 * step, addRecord is then called once per record and decides itself whether to keep it, and
 * storeInto hands the table to the result.
 */
#include "stats/linreg_assembly.h"

#include <cfloat>
#include <cstdlib>
#include <memory>
#include <string>

#include "fields/field.h"
#include "common/message.h"
#include "stats/linreg_result.h"
#include "stats/stat_variables.h"
#include "stats/stepwise_regression.h"

namespace {

constexpr long kAssemblyNoMemory = 7219;
constexpr double kPerSampleRow = 0.006666666666666667; // 1 / 150

// The copied flags are released with std::free, so the default deleter of unique_ptr would not
// match.
struct FreeFlags {
  void operator()(int* p) const { std::free(p); }
};

//! The label of a numeric column: the name, for a power above 1 followed by " **" and the power.
std::string numericLabel(const char* name, int power) {
  std::string label = name != nullptr ? name : "";
  // Power 1 adds nothing; name X with power 2 gives "X **2".
  if (power > 1)
    label += " **" + std::to_string(power);
  return label;
}

// row counts result rows and column indexes the regression's arrays; the two drift apart as soon
// as an inactive column is skipped.
void setStatistics(VEKLinRegMatrix& m, long row, const VEKStatCoefficients& c, int column) {
  m.setValue0(row, c.coefficient[column]);
  m.setValue1(row, c.standardError[column]);
  m.setValue2(row, c.standardized[column]);
  m.setValue3(row, c.fValue[column]);
  m.setValue4(row, c.significance[column]);
}

//! Both fill functions: byLabel leaves out field, member, type and exponent, labels indicator rows
//! through the variables' member labels and gives them their column's mean.
short fillMatrix(VEKLinRegResult& result, const VEKArray<char*>& names, int constantWanted,
                 const VEKStatStepwiseRegression& regression, const VEKStatVariables& variables,
                 const VEKStatRegressionLayout& layout, bool byLabel) {
  // Without a copy of the flags (out of memory) or an initialised regression there is nothing to
  // fill from: the result keeps its matrix.
  std::unique_ptr<int, FreeFlags> active(regression.copyActiveFlags());
  // All three cases are reported alike, as insufficient memory; without a message instance the
  // caller gets just -2.
  if (!active || regression.coefficients() == nullptr || regression.means() == nullptr) {
    if (VEKMsg::instanceExists())
      return VEKMsg::getInstance().iexception(-2, VEK_COMP_STAT, kAssemblyNoMemory);
    return -2;
  }
  const VEKStatCoefficients& c = *regression.coefficients();
  const double* means = regression.means();
  // A column the regression does not have counts as inactive.
  const int known = regression.variables();
  const int* activeFlags = active.get();
  auto isActive = [&](int i) { return i >= 0 && i < known && activeFlags[i] != 0; };
  long rows = 0;
  // The matrix is sized once, so active columns are counted beforehand. Column 0 is left out
  // because it carries the constant.
  for (int i = 1; i < layout.columnCount; ++i)
    rows += isActive(i) ? 1 : 0;
  VEKLinRegMatrix m;
  // A model without active columns still gets a matrix of one row.
  m.init(rows < 1 ? 1 : rows);
  if (byLabel)
    m.dropFieldNames();
  long row = 0;
  const int v = layout.numericFieldCount - 1;
  for (int i = 1; i < layout.numericColumnCount && v > 0; ++i) {
    if (!isActive(i))
      continue;
    // Numeric columns lie in blocks of v, one block per power. With v = 3, column 5 gives k = 1,
    // hence power 2 and name position 5 - 3 = 2. The loop's test of v > 0 keeps this division from
    // dividing by zero.
    const int k = (i - 1) / v;
    const int power = k + 1;
    const char* name = names.get(i - v * k);
    if (!byLabel)
      m.setNumericVariable(row, name, power);
    m.setName(row, numericLabel(name, power).c_str());
    setStatistics(m, row, c, i);
    m.setMean(row, means[i]);
    ++row;
  }
  int index = 0;
  for (int member = 0; member < layout.indicatorColumnCount; ++member) {
    const int column = layout.numericColumnCount + member;
    const char* variableName = nullptr;
    const char* memberText = nullptr;
    int labelIndex = index;
    // Called for inactive columns too, before the skip: nothing else in this loop moves index on.
    // labelIndex keeps the value from before the call for the label lookup.
    variables.memberAt(index, variableName, memberText);
    if (!isActive(column))
      continue;
    if (byLabel) {
      std::unique_ptr<VEKString> label(variables.getMemberLabel(labelIndex));
      if (label)
        m.setName(row, label->c_str());
      setStatistics(m, row, c, column);
      m.setMean(row, means[column]);
    } else if (variableName != nullptr && memberText != nullptr) {
      m.setCategoricalVariable(row, variableName, memberText);
      m.setName(row, (std::string(variableName) + "(" + memberText + ")").c_str());
      setStatistics(m, row, c, column);
      m.setMean(row, 0.0);
    }
    // An active column uses up its row whichever branch ran, in step with the count above.
    ++row;
  }
  if (constantWanted)
    m.setConstant(c.coefficient[0], c.standardError[0]);
  else
    m.setConstant(0.0, 0.0);
  result.setMatrix(m);
  return 0;
}

} // namespace

short vekFillLinRegMatrix(VEKLinRegResult& result, const VEKArray<char*>& names, int constantWanted,
                          const VEKStatStepwiseRegression& regression, const VEKStatVariables& variables,
                          const VEKStatRegressionLayout& layout) {
  return fillMatrix(result, names, constantWanted, regression, variables, layout, false);
}

short vekFillLinRegMatrixByLabel(VEKLinRegResult& result, const VEKArray<char*>& names, int constantWanted,
                                 const VEKStatStepwiseRegression& regression, const VEKStatVariables& variables,
                                 const VEKStatRegressionLayout& layout) {
  return fillMatrix(result, names, constantWanted, regression, variables, layout, true);
}

void vekFillLinRegAnova(VEKLinRegResult& result, const VEKStatAnova& anova) {
  result.setRSquared(anova.squaredCor);
  result.setStandardError(anova.standardError);
  VEKAnovaTable table;
  const VEKStatAnovaRow& g = anova.regression;
  const VEKStatAnovaRow& e = anova.residual;
  table.setRegressionRow(static_cast<double>(g.dOF), g.sumOfSquares, g.meanSquare, g.fValue, g.significance);
  // The residual row carries no F value or significance, and the total row no mean square either.
  table.setResidualRow(static_cast<double>(e.dOF), e.sumOfSquares, e.meanSquare);
  table.setTotalRow(static_cast<double>(anova.total.dOF), anova.total.sumOfSquares);
  result.setAnovaTable(table.getMatrix());
}

int vekFillLinRegSummary(VEKLinRegResult& result, const char* dependentName, double confidenceLevel,
                         int durbinWatsonLag,
                         double durbinWatsonProbability, int throughOrigin) {
  result.setDependentVariableName(dependentName);
  result.setDurbinWatson(durbinWatsonLag, durbinWatsonProbability);
  result.setConfidenceLevel(confidenceLevel);
  result.setThroughOrigin(throughOrigin);
  // Hands back the caller's flag, not a status: a nonzero value is no failure.
  return throughOrigin;
}

// ---- VEKStatFittingTable --------------------------------------------------------------------------

int VEKStatFittingTable::init(const char* name1, const char* name2, const VEKArray<char*>& names, int first,
                              int numericCount, long records) {
  // Names before first are passed over, so name position first + k belongs to table column k + 3.
  // If first lies past the end, just the three leading columns remain.
  long count = names.getCount() - first;
  if (count < 0)
    count = 0;
  if (count > kMaxInputColumns)
    count = kMaxInputColumns;
  inputColumns = static_cast<int>(count);
  firstPosition = first;
  VEKStatTable::init(inputColumns + 3);
  setColumnName(0, "");
  setColumnName(1, name1);
  setColumnName(2, name2);
  for (int c = 0; c < 3; ++c)
    setNumericColumn(c);
  for (int k = 0; k < inputColumns; ++k) {
    setColumnName(k + 3, names.get(first + k));
    // numericCount counts from first, not from the start of names.
    if (k < numericCount)
      setNumericColumn(k + 3);
    else
      setStringColumn(k + 3);
  }
  // 300 records give a step of 2. Under 150 records the step would drop below 1; nextRecord could
  // then fall behind recordsSeen, and the equality test in addRecord would never hold again.
  step = static_cast<double>(records) * kPerSampleRow;
  if (step < 1.0)
    step = 1.0;
  recordsSeen = 0;
  nextRecord = 1;
  rowsPlusOne = 1;
  return 1;
}

// fields must be ordered like the names given to init, since both are read at firstPosition + k.
void VEKStatFittingTable::addRecord(double value1, double value2, const VEKArray<VEKField*>& fields) {
  ++recordsSeen;
  if (recordsSeen != nextRecord)
    return;
  ++rowsPlusOne;
  // Row r after the first takes record r * step, rounded: 1500 records give step 10 and keep
  // records 1, 20, 30 and so on to 1500, 150 rows in all.
  nextRecord = static_cast<long>(static_cast<double>(rowsPlusOne) * step + 0.5);
  addNumber(0, static_cast<double>(recordsSeen));
  addNumber(1, value1);
  addNumber(2, value2);
  for (int k = 0; k < inputColumns; ++k) {
    const VEKField* field = fields.get(firstPosition + k);
    if (isNumericColumn(k + 3)) {
      double x = 0.0;
      // DBL_MAX marks a number that is absent or unreadable, as the empty text does for strings,
      // so a kept record still fills every column.
      addNumber(k + 3, field != nullptr && field->getValueReal(x) ? x : DBL_MAX);
    } else {
      const char* text = nullptr;
      addString(k + 3, field != nullptr && field->getValueText(text) && text ? text : "");
    }
  }
}

void VEKStatFittingTable::storeInto(VEKLinRegResult& result) const { result.setFittingTable(*this); }
