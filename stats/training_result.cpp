/*
 * Rebuilds coefficient and mean arrays from a saved linear-regression result, and checks whether
 * the fields offered for scoring cover those used in training. The reader passes over the matrix
 * rows three times: numeric fields, then categorical fields and members, then values, because a
 * column position is known only once all fields are counted. Column 0 holds the constant, followed
 * by the numeric fields grouped by power and then the indicator columns. The name lookups serve
 * both tasks and treat a null name as an empty one.
 */
#include "stats/training_result.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/message.h"
#include "stats/linreg_result.h"
#include "stats/stat_trace.h"
#include "stats/stat_variables.h"
#include "stats/stepwise_regression.h"

namespace {

constexpr char kTrainingSource[] = "vekssspf";
constexpr long kTrainingCannotRead = 2038;
constexpr long kTrainingNoMemory = 7219;
constexpr long kTooFewFields = 7274;
constexpr long kMissingFields = 7275;
constexpr long kExtraFields = 7276;
// The limit applies to a single exponent as well as to the whole column count, which keeps the
// later conversions to int in range.
constexpr long long kMaxColumns = 1LL << 24;

// Without a message instance the failure still reaches the caller as -2; only the message is left
// out.
short trainingFail(VEK_Component component, long number, const char* argument = nullptr) {
  if (VEKMsg::instanceExists())
    return VEKMsg::getInstance().iexception(-2, component, number, argument);
  return -2;
}

// std::strcmp and std::string must not be given a null pointer, and list entries may be null.
const char* text(const char* s) { return s != nullptr ? s : ""; }

//! Every name of from that is not among in, each followed by ",".
std::string namesNotIn(const VEKArray<char*>& from, const VEKArray<char*>& in) {
  // For A, B, C against A, B the result is "C,"; an empty string means that every name was found.
  std::string list;
  for (long i = 0; i < from.getCount(); ++i)
    if (!vekContainsName(from.get(i), in))
      list += std::string(text(from.get(i))) + ",";
  return list;
}

std::string joined(const char* caption, const VEKArray<char*>& names) {
  std::string line = caption;
  for (long i = 0; i < names.getCount(); ++i)
    line += std::string(" ") + text(names.get(i));
  return line;
}

} // namespace

int vekContainsName(const char* name, const VEKArray<char*>& names) {
  for (long i = 0; i < names.getCount(); ++i)
    if (std::strcmp(text(names.get(i)), text(name)) == 0)
      return 1;
  return 0;
}

// Returns 0 both for the first entry and for an absent name, so callers must already know that the
// name is listed.
int vekIndexOfName(const char* name, const VEKArray<char*>& names) {
  for (long i = 0; i < names.getCount(); ++i)
    if (std::strcmp(text(names.get(i)), text(name)) == 0)
      return static_cast<int>(i);
  return 0;
}

// The entries come from strdup and need std::free, while the list itself comes from new.
void vekFreeNameList(VEKArray<char*>* names) {
  if (names == nullptr)
    return;
  for (long i = 0; i < names->getCount(); ++i)
    std::free(names->get(i));
  delete names;
}

// The caller owns the name list, means and coefficients, also after a failure: each is handed over
// as soon as it is allocated and is not released here. Early failures leave these pointers
// untouched, so they must be initialized before the call.
short vekReadRegressionTrainingResult(const char* fileName, VEKArray<char*>** inputNames, int& highestExponent,
                                      double** means, VEKStatCoefficients** coefficients, VEKStatVariables& variables,
                                      VEKStatRegressionLayout& layout) {
  short status = 0;
  VEKLinRegResult result(status, fileName);
  if (status < 0) {
    vekStatTrace(kTrainingSource, std::string("Invalid training result file:") + text(fileName));
    return status;
  }
  const short loaded = result.load();
  if (loaded != 0) {
    vekStatTrace(kTrainingSource,
                 std::string("Error reading result file: ") + fileName + " rc =" + std::to_string(loaded));
    return trainingFail(VEK_COMP_DACC, kTrainingCannotRead, fileName);
  }
  auto* names = new (std::nothrow) VEKArray<char*>(nullptr, 8);
  if (names == nullptr)
    return trainingFail(VEK_COMP_STAT, kTrainingNoMemory);
  *inputNames = names;
  const VEKLinRegMatrix& matrix = *result.getMatrix();
  const long n = matrix.getCount();
  // Starting at 1 reserves the linear column of every numeric field even if no row raises the
  // exponent.
  highestExponent = 1;
  layout = VEKStatRegressionLayout();

  VEKString field;
  VEKString member;
  long exponent = 0;
  // Numeric names must fill the front of the list, because their list index goes directly into the
  // column formula below.
  for (long i = 0; i < n; ++i) {
    if (!matrix.isNumericVariable(i))
      continue;
    matrix.getNumericVariable(i, field, exponent);
    if (!vekContainsName(field.c_str(), *names)) {
      ++layout.numericFieldCount;
      names->add(strdup(field.c_str()));
    }
    // Checked before the conversion to int, which could otherwise change a large exponent read
    // from the file.
    if (exponent > kMaxColumns)
      return trainingFail(VEK_COMP_STAT, kTrainingNoMemory);
    if (exponent > highestExponent)
      highestExponent = static_cast<int>(exponent);
  }
  for (long i = 0; i < n; ++i) {
    if (!matrix.isCategoricalVariable(i))
      continue;
    matrix.getCategoricalVariable(i, field, member);
    if (!vekContainsName(field.c_str(), *names)) {
      ++layout.categoricalFieldCount;
      names->add(strdup(field.c_str()));
    }
    variables.addMember(field.c_str(), member.c_str());
  }
  layout.fieldCount = layout.numericFieldCount + layout.categoricalFieldCount;
  // Runs after the last member is added, so that the offsets cover the complete member set.
  variables.computeOffsets();
  layout.indicatorColumnCount = variables.getTotalColumns();
  // The exponents come from a file: a layout too large for an int (or for memory) is refused as an
  // allocation failure instead of overflowing.
  const long long numericColumns = static_cast<long long>(highestExponent) * layout.numericFieldCount + 1;
  if (numericColumns + layout.indicatorColumnCount > kMaxColumns)
    return trainingFail(VEK_COMP_STAT, kTrainingNoMemory);
  layout.numericColumnCount = static_cast<int>(numericColumns);
  layout.columnCount = layout.numericColumnCount + layout.indicatorColumnCount;

  // Both pointers are passed out before the null check, so if only one allocation succeeds the
  // caller can still release it. The zeroed means stay 0 for columns without a row, such as a
  // power the model does not use.
  auto* table = new (std::nothrow) VEKStatCoefficients(layout.columnCount);
  auto* block = static_cast<double*>(std::calloc(static_cast<size_t>(layout.columnCount), sizeof(double)));
  *coefficients = table;
  *means = block;
  if (table == nullptr || block == nullptr)
    return trainingFail(VEK_COMP_STAT, kTrainingNoMemory);
  for (long i = 0; i < n; ++i) {
    int column = -1;
    if (matrix.isNumericVariable(i)) {
      matrix.getNumericVariable(i, field, exponent);
      // With 2 numeric fields, the field at index 0 with exponent 2 lands in column 1 + 0 + 1 * 2
      // = 3. The first pass has already bounded the exponent, so the cast fits.
      if (exponent >= 1)
        column = 1 + vekIndexOfName(field.c_str(), *names) + static_cast<int>(exponent - 1) * layout.numericFieldCount;
    } else if (matrix.isCategoricalVariable(i)) {
      matrix.getCategoricalVariable(i, field, member);
      // The indicator index counts from 0 after the numeric columns: index 1 behind 5 numeric
      // columns is column 6. A negative index marks an unknown member.
      const int indicator = variables.getColumn(field.c_str(), member.c_str());
      column = indicator < 0 ? -1 : layout.numericColumnCount + indicator;
    }
    // A row that names no column (a foreign type, an exponent below 1, a member beyond the most a
    // variable holds) is left out rather than written outside the table.
    if (column < 1 || column >= layout.columnCount)
      continue;
    // If two rows name the same column, the later row replaces the earlier one.
    table->coefficient[column] = matrix.getValue0(i);
    table->standardError[column] = matrix.getValue1(i);
    table->standardized[column] = matrix.getValue2(i);
    table->fValue[column] = matrix.getValue3(i);
    table->significance[column] = matrix.getValue4(i);
    block[column] = matrix.getMean(i);
  }
  // The constant is stored apart from the rows; the loop above skips column 0, so it is filled
  // only here.
  double constant = 0.0;
  double constantError = 0.0;
  matrix.getConstant(constant, constantError);
  if (layout.columnCount > 0) {
    table->coefficient[0] = constant;
    table->standardError[0] = constantError;
  }
  return 0;
}

short vekCheckTrainingFields(const VEKArray<char*>& inputNames, const VEKArray<char*>& trainingNames) {
  vekStatTrace(kTrainingSource, joined("Input =", inputNames));
  vekStatTrace(kTrainingSource, joined("Training =", trainingNames));
  // Comparing counts first gives a short input list its own message, without listing the absent
  // names.
  if (inputNames.getCount() < trainingNames.getCount())
    return trainingFail(VEK_COMP_STAT, kTooFewFields);
  const std::string missing = namesNotIn(trainingNames, inputNames);
  if (!missing.empty())
    return trainingFail(VEK_COMP_STAT, kMissingFields, missing.c_str());
  // No training name is missing at this point, so differing counts mean additional input entries.
  // They are reported with severity 1 and the check still returns 0.
  if (inputNames.getCount() != trainingNames.getCount()) {
    const std::string extra = namesNotIn(inputNames, trainingNames);
    if (VEKMsg::instanceExists()) {
      VEKMsg::exception(1, VEK_COMP_STAT, kExtraFields, extra.c_str());
      VEKMsg::updateStatusMessage(kExtraFields, extra.c_str());
    }
  }
  return 0;
}
