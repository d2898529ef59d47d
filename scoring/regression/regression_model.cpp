// The regression model's evaluation: contributions of the predictors, values of the tables and the
// classification of a row.
#include "scoring/regression/regression_model.h"

#include <cmath>
#include <list>
#include <string_view>
#include <sstream>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "db/records/single_record_feeder.h"
#include "scoring/regression/regression_messages.h"

namespace {

double logistic(double v) { return 1.0 / (1.0 + std::exp(-v)); }

} // namespace

// ---- normalisations ---------------------------------------------------------------------------------

namespace {

// The number of entries with a value and the largest of them.
long entriesWithValue(const std::vector<double>& x, double& largest) {
  long m = 0;
  for (double e : x)
    if (!vekIsNoValue(e)) {
      largest = m == 0 ? e : std::max(largest, e);
      ++m;
    }
  return m;
}

bool isEntry(long j, const std::vector<double>& x) {
  return j >= 0 && j < static_cast<long>(x.size()) && !vekIsNoValue(x[static_cast<size_t>(j)]);
}

} // namespace

double VEKUMath::softmax(long j, const std::vector<double>& x, short&) {
  if (!isEntry(j, x))
    return kVEKNoValue;
  double largest = 0.0;
  entriesWithValue(x, largest);
  // Shifted by the largest value, every power lies in (0, 1] and the largest is exactly 1: nothing
  // overflows, and a value far below the largest only loses its own (negligible) share.
  double sum = 0.0;
  for (double e : x)
    if (!vekIsNoValue(e))
      sum += std::exp(e - largest);
  return std::exp(x[static_cast<size_t>(j)] - largest) / sum;
}

double VEKUMath::simplemax(long j, const std::vector<double>& x, short) {
  if (!isEntry(j, x))
    return kVEKNoValue;
  double largest = 0.0;
  const long m = entriesWithValue(x, largest);
  double sum = 0.0;
  for (double e : x)
    if (!vekIsNoValue(e))
      sum += e;
  double own = x[static_cast<size_t>(j)];
  if (!std::isfinite(sum)) {
    // Values near the largest double overflow their sum: the quotient is the same over the values
    // scaled down by the largest magnitude.
    double scale = 0.0;
    for (double e : x)
      if (!vekIsNoValue(e))
        scale = std::max(scale, std::fabs(e));
    sum = 0.0;
    for (double e : x)
      if (!vekIsNoValue(e))
        sum += e / scale;
    own /= scale;
  }
  if (sum == 0.0)
    return 1.0 / static_cast<double>(m);
  return own / sum;
}

// ---- predictors -------------------------------------------------------------------------------------

VEKNumericPredictor::VEKNumericPredictor() = default;

void VEKNumericPredictor::setTerm(int exponent, double coefficient, double mean) {
  if (exponent < 0 || exponent > kMaxExponent)
    return;
  if (exponent == 1) {
    linear[0] = coefficient;
    linear[1] = mean;
  } else {
    if (exponent > otherTermsUpTo) {
      // Room up to the new exponent; the exponents between have no term.
      auto grown = std::make_unique<double[]>(2 * static_cast<size_t>(exponent + 1));
      for (int k = 0; k <= exponent; ++k) {
        grown[2 * k] = k <= otherTermsUpTo ? otherTerms[2 * k] : kVEKNoValue;
        grown[2 * k + 1] = k <= otherTermsUpTo ? otherTerms[2 * k + 1] : 0.0;
      }
      otherTerms = std::move(grown);
      otherTermsUpTo = exponent;
    }
    otherTerms[2 * exponent] = coefficient;
    otherTerms[2 * exponent + 1] = mean;
  }
  if (exponent > maxExponent)
    maxExponent = exponent;
  meanContributionValid = 0;
}

double VEKNumericPredictor::polynomial(double x) const {
  if (x == 0.0 || maxExponent < 1)
    return 0.0;
  // Horner's scheme from the highest exponent down to 1; exponent 0 never contributes.
  double sum = 0.0;
  for (int k = maxExponent; k >= 1; --k) {
    const double c = coefficient(static_cast<size_t>(k));
    if (!vekIsNoValue(c))
      sum += c;
    sum *= x;
  }
  return sum;
}

double VEKNumericPredictor::meanContributionValue() {
  if (!meanContributionValid) {
    double sum = 0.0;
    for (int k = maxExponent; k >= 1; --k) {
      const double c = coefficient(static_cast<size_t>(k));
      const double m = mean(static_cast<size_t>(k));
      if (!vekIsNoValue(c) && m != 0.0)
        sum += c * m;
    }
    meanContribution = sum;
    meanContributionValid = 1;
  }
  return meanContribution;
}

void VEKNumericPredictor::dump() const {
  for (int k = 1; k <= maxExponent; ++k) {
    const double c = coefficient(static_cast<size_t>(k));
    if (vekIsNoValue(c))
      continue;
    std::ostringstream line;
    line << "Coefficient: " << c << "\tExponent: " << k << "\tMean: " << mean(static_cast<size_t>(k));
    vekRegressionTrace(4, line.str());
  }
}

void VEKCategoricalPredictor::setTerm(const VEKString& value, double coefficient) {
  const std::string key(value.c_str(), value.length());
  auto found = index.find(key);
  if (found != index.end()) {
    coefficients[found->second] = coefficient;
    return;
  }
  index.emplace(key, values.size());
  values.push_back(value);
  coefficients.push_back(coefficient);
}

void VEKCategoricalPredictor::setReplacement(const VEKString& text) {
  replacementValue = text;
  hasReplacement = 1;
}

double VEKCategoricalPredictor::getCoefficient(const char* value) const {
  auto found = index.find(value ? value : "");
  return found == index.end() ? 0.0 : coefficients[found->second];
}

void VEKCategoricalPredictor::dump() const {
  for (size_t i = 0; i < values.size(); ++i) {
    std::ostringstream line;
    line << "Coefficient: " << coefficients[i] << "\tValue: " << values[i].c_str();
    vekRegressionTrace(4, line.str());
  }
}

void VEKRegressionPredictor::addNumericTerm(int exponent, double coefficient, double mean, double complement) {
  if (kind != kNumeric) {
    kind = kNumeric;
    significanceComplement = 1.0;
  }
  numeric.setTerm(exponent, coefficient, mean);
  if (complement < significanceComplement)
    significanceComplement = complement;
}

void VEKRegressionPredictor::addCategoricalTerm(const VEKString& value, double coefficient, double complement) {
  if (kind != kCategorical) {
    kind = kCategorical;
    significanceComplement = 1.0;
  }
  if (!categorical)
    categorical = std::make_unique<VEKCategoricalPredictor>();
  categorical->setTerm(value, coefficient);
  if (complement < significanceComplement)
    significanceComplement = complement;
}

void VEKRegressionPredictor::setNumericReplacement(double number) {
  if (kind == kNumeric)
    numeric.replacementValue = number;
}

void VEKRegressionPredictor::setCategoricalReplacement(const VEKString& text) {
  if (kind == kCategorical)
    categorical->setReplacement(text);
}

// A value whose terms overflow (a row value of 1e308, say) counts as missing: its contribution is the
// missing value's, never an infinity that would make the table's value meaningless.
double VEKRegressionPredictor::evaluate(VEKField* field) {
  if (kind == kNumeric && field->isValidValue()) {
    const double contribution = numeric.polynomial(field->getValueReal());
    return std::isfinite(contribution) ? contribution : missingContribution();
  }
  if (kind == kCategorical && field->isValidValue())
    return categorical->getCoefficient(field->getValueText());
  return missingContribution();
}

double VEKRegressionPredictor::evaluate(const VEKRegressionFieldValue& value) {
  if (!value.valid)
    return missingContribution();
  if (kind == kNumeric) {
    const double contribution = numeric.polynomial(value.number);
    return std::isfinite(contribution) ? contribution : missingContribution();
  }
  if (kind == kCategorical)
    return value.position < 0 ? 0.0 : categorical->coefficientByPosition[static_cast<size_t>(value.position)];
  return 0.0;
}

double VEKRegressionPredictor::missingContribution() {
  if (kind == kNumeric) {
    if (!vekIsNoValue(numeric.replacementValue))
      return numeric.polynomial(numeric.replacementValue);
    return numeric.meanContributionValue();
  }
  if (kind == kCategorical && categorical->hasReplacement)
    return categorical->getCoefficient(categorical->replacementValue.c_str());
  return 0.0;
}

void VEKRegressionPredictor::dump() const {
  vekRegressionTrace(4, std::string("Name: ") + name.c_str());
  if (kind == kNumeric)
    numeric.dump();
  else if (kind == kCategorical)
    categorical->dump();
}

// ---- tables -----------------------------------------------------------------------------------------

VEKRegressionPredictor& VEKRegressionTable::predictorNamed(const VEKString& name) {
  const std::string_view key(name.c_str(), name.length());
  auto nameAt = [this](size_t p) { return predictorName(p); };
  const long found = byName.find(key, nameAt);
  if (found >= 0)
    return predictors[static_cast<size_t>(found)];
  predictors.emplace_back();
  predictors.back().setName(name);
  byName.add(key, predictors.size() - 1, nameAt);
  return predictors.back();
}

void VEKRegressionTable::addNumericPredictor(const VEKString& name, int exponent, double coefficient, double mean,
                                             double complement) {
  predictorNamed(name).addNumericTerm(exponent, coefficient, mean, complement);
}

void VEKRegressionTable::addCategoricalPredictor(const VEKString& name, const VEKString& value, double coefficient,
                                                 double complement) {
  predictorNamed(name).addCategoricalTerm(value, coefficient, complement);
}

void VEKRegressionTable::setMissingValueReplacement(const VEKString& fieldName, const VEKString& text) {
  const long i = findPredictor(fieldName);
  if (i < 0)
    return;
  VEKRegressionPredictor& p = predictors[static_cast<size_t>(i)];
  if (p.kind == VEKRegressionPredictor::kCategorical) {
    p.setCategoricalReplacement(text);
    return;
  }
  int ok = 0;
  const double number = text.asRealNLS(ok, VEKString::getDefaultLocale());
  if (ok)
    p.setNumericReplacement(number);
}

long VEKRegressionTable::findPredictor(const VEKString& name) const {
  return byName.find(std::string_view(name.c_str(), name.length()), [this](size_t p) { return predictorName(p); });
}

VEKString VEKRegressionTable::getPredictorName(long index) const {
  return index >= 0 && index < static_cast<long>(predictors.size()) ? predictors[static_cast<size_t>(index)].name
                                                                     : VEKString();
}

double VEKRegressionTable::evaluate() {
  if (predictors.empty())
    return intercept;
  bool anyValue = false;
  for (const VEKRegressionFieldValue* v : fieldValues)
    if (v->valid) {
      anyValue = true;
      break;
    }
  if (!anyValue)
    return kVEKNoValue;
  double value = intercept;
  for (size_t i = 0; i < predictors.size(); ++i)
    value += predictors[i].evaluate(*fieldValues[i]);
  // Contributions that overflow together leave the table without a value for the row.
  return std::isfinite(value) ? value : kVEKNoValue;
}

void VEKRegressionTable::dump() const {
  for (const VEKRegressionPredictor& p : predictors)
    p.dump();
}

// ---- model ------------------------------------------------------------------------------------------

// The values a categorical field can match: every value of the model's predictors of the field, each
// at one position. A row's value is looked up once for all tables; each predictor then takes its
// coefficient by position.
struct VEKRegressionCategoryIndex {
  // Moved, never copied: a copy's keys would still view the original's texts.
  VEKRegressionCategoryIndex() = default;
  VEKRegressionCategoryIndex(const VEKRegressionCategoryIndex&) = delete;
  VEKRegressionCategoryIndex& operator=(const VEKRegressionCategoryIndex&) = delete;
  VEKRegressionCategoryIndex(VEKRegressionCategoryIndex&&) = default;
  VEKRegressionCategoryIndex& operator=(VEKRegressionCategoryIndex&&) = default;

  //! The values by position; the lookup's keys view them (a list never moves its elements, and an
  //! empty one, as a numeric field's, takes no memory: a model may have hundreds of thousands).
  std::list<std::string> texts;
  std::unordered_map<std::string_view, long> positions;

  //! Adds a value not yet held.
  void add(const VEKString& value) {
    const std::string_view text(value.c_str(), value.length());
    if (positions.count(text) != 0)
      return;
    texts.emplace_back(text);
    positions.emplace(texts.back(), static_cast<long>(texts.size() - 1));
  }
  //! The position of a value (null reads as the empty text), -1 when no predictor has it.
  long find(const char* value) const {
    auto found = positions.find(value != nullptr ? std::string_view(value) : std::string_view());
    return found == positions.end() ? -1 : found->second;
  }
};

// The mining fields of all tables and the feeders that read a row document into them. A field name
// is read once per row for all tables; only a name that is numeric in one table and categorical in
// another needs a second feeder, since one feeder gives a column to one field. Once read, each
// field's value is taken from it once (values) for every table that uses it.
struct VEKRegressionModel::RowReader {
  std::vector<std::unique_ptr<VEKField>> fields;
  std::vector<std::unique_ptr<VEKArray<VEKField*>>> fieldArrays;
  std::vector<std::unique_ptr<VEKDSingleRecordFeeder>> feeders;
  //! Per field: its value for the current row (sized once: the tables point into it).
  std::vector<VEKRegressionFieldValue> values;
  //! Per field: the values a categorical field can match; null for a numeric one (most fields of a
  //! wide model).
  std::vector<std::unique_ptr<VEKRegressionCategoryIndex>> categories;
  bool rowRead = false;   // the current row is in the fields and values
  const char* row = nullptr;

  // Takes every field's value for the row just read.
  void takeValues() {
    for (size_t i = 0; i < fields.size(); ++i) {
      const VEKField& field = *fields[i];
      VEKRegressionFieldValue& value = values[i];
      value.valid = field.isValidValue() != 0;
      if (!value.valid)
        continue;
      if (categories[i])
        value.position = categories[i]->find(field.getValueText());
      else
        value.number = field.getValueReal();
    }
  }
};

VEKRegressionModel::VEKRegressionModel() = default;

VEKRegressionModel::~VEKRegressionModel() {
  // The feeders refer to the fields: they go first.
  if (reader)
    reader->feeders.clear();
}

short VEKRegressionModel::getClassLabels(std::vector<VEKString>& labels) const {
  labels.assign(regressionTables.size(), VEKString());
  for (size_t i = 0; i < regressionTables.size(); ++i)
    labels[i] = regressionTables[i]->getTargetCategory();
  return 0;
}

short VEKRegressionModel::prepareFields() {
  if (reader)
    return 0;
  auto built = std::make_unique<RowReader>();
  // Per kind, the field of each name; per table, each predictor's field. A name has at most a
  // numeric and a categorical field: the first goes to the first feeder, the second to the second.
  VEKRegressionNameIndex byKind[2];  // numeric, categorical
  auto fieldName = [&built](size_t f) { return std::string_view(built->fields[f]->getName()); };
  std::vector<std::vector<size_t>> positionsOf(regressionTables.size());
  for (size_t t = 0; t < regressionTables.size(); ++t) {
    VEKRegressionTable& table = *regressionTables[t];
    positionsOf[t].reserve(table.predictors.size());
    for (VEKRegressionPredictor& p : table.predictors) {
      const std::string_view name(p.name.c_str(), p.name.length());
      const bool categorical = p.kind == VEKRegressionPredictor::kCategorical;
      long found = byKind[categorical].find(name, fieldName);
      if (found < 0) {
        const size_t group = byKind[!categorical].find(name, fieldName) >= 0 ? 1 : 0;
        if (group == built->fieldArrays.size())
          built->fieldArrays.push_back(std::make_unique<VEKArray<VEKField*>>(nullptr, 16));
        std::unique_ptr<VEKField> field;
        if (categorical)
          field = std::make_unique<VEKCategoricalField>(p.name.c_str(), 0, VEK_FT_CATEGORICAL);
        else
          field = std::make_unique<VEKNumericField>(p.name.c_str(), 0, VEK_FT_NUMERIC);
        // A numeric field starts with a table of the distinct values a build counts; scoring only
        // reads each row's value, and a wide model has a field for each of its many predictors: the
        // field goes without the table, which neither costs memory nor grows with the rows' values.
        if (!categorical)
          field->forceContinuous();
        built->fieldArrays[group]->add(field.get());
        built->fields.push_back(std::move(field));
        built->categories.push_back(categorical ? std::make_unique<VEKRegressionCategoryIndex>() : nullptr);
        found = static_cast<long>(built->fields.size() - 1);
        byKind[categorical].add(name, built->fields.size() - 1, fieldName);
      }
      positionsOf[t].push_back(static_cast<size_t>(found));
      if (categorical)
        for (const VEKString& value : p.categorical->values)
          built->categories[static_cast<size_t>(found)]->add(value);
    }
  }
  built->values.resize(built->fields.size());
  for (size_t t = 0; t < regressionTables.size(); ++t) {
    VEKRegressionTable& table = *regressionTables[t];
    table.fields.clear();
    table.fieldValues.clear();
    table.fields.reserve(table.predictors.size());
    table.fieldValues.reserve(table.predictors.size());
    for (size_t i = 0; i < table.predictors.size(); ++i) {
      const size_t f = positionsOf[t][i];
      table.fields.push_back(built->fields[f].get());
      table.fieldValues.push_back(&built->values[f]);
      VEKCategoricalPredictor* categorical = table.predictors[i].categorical.get();
      if (!categorical) // a numeric predictor: its field has no values to match
        continue;
      categorical->coefficientByPosition.clear();
      if (built->categories[f])
        for (const std::string& text : built->categories[f]->texts)
          categorical->coefficientByPosition.push_back(categorical->getCoefficient(text.c_str()));
    }
  }
  for (auto& array : built->fieldArrays) {
    auto feeder = std::make_unique<VEKDSingleRecordFeeder>();
    if (feeder->setFields(array.get()) < 0) {
      // The fields go with the reader that was being built: no table may keep them.
      for (auto& table : regressionTables) {
        table->fields.clear();
        table->fieldValues.clear();
      }
      return vekRegressionRaise(-2, 7219);
    }
    // Each value's validity comes from the row.
    feeder->allValuesAreValid(0);
    built->feeders.push_back(std::move(feeder));
  }
  reader = std::move(built);
  return 0;
}

// The value of a table for the current row, reading the row into the fields on first need. A row
// document that cannot be read leaves the no-value marker, and the caller fails the row.
double VEKRegressionModel::tableValue(size_t t) {
  if (!reader->rowRead) {
    for (auto& feeder : reader->feeders)
      if (feeder->setRecordValues(reader->row) == -2)
        return kVEKNoValue;
    reader->takeValues();
    reader->rowRead = true;
  }
  return regressionTables[t]->evaluate();
}

short VEKRegressionModel::classify(const char* row, int& classIndex, double& confidence, int& classified) {
  const long n = static_cast<long>(regressionTables.size());
  if (n == 0)
    return -2;
  confidence = -1.0;
  classified = 0;
  if (prepareFields() < 0) {
    // Without fields no table has a value; the message is raised.
    return 0;
  }
  reader->rowRead = reader->feeders.empty();
  reader->row = row;
  short unreadable = 0;
  // An unreadable row document is an error of this row: it must not come out as a prediction.
  auto value = [&](long t) {
    const double v = tableValue(static_cast<size_t>(t));
    if (!reader->rowRead && unreadable == 0)
      unreadable = vekRegressionRaise(-2, 7504);
    return v;
  };
  long withValue = n;
  bool first = true;
  double best = 0.0;
  auto consider = [&](double candidate, long t) {
    if (first || candidate > best) {
      best = candidate;
      classIndex = static_cast<int>(t);
      first = false;
    }
  };
  // Cumulative probabilities: each table in order takes its share less what the tables before it
  // took, skipping the tables without a share; the last table is never evaluated and takes the rest.
  // Ties go to the earlier table.
  auto cumulative = [&](auto shareOf) -> short {
    double sum = 0.0;
    for (long t = 0; t < n; ++t) {
      double share = 1.0;
      if (t < n - 1 && !shareOf(t, share)) {
        if (unreadable < 0)
          return unreadable;
        continue;
      }
      const double candidate = share - sum;
      consider(candidate, t);
      sum += candidate;
    }
    confidence = best;
    classified = 1;
    return 0;
  };

  // The value of every table from the last to the first, counting the tables without a value: false
  // when the row cannot be read.
  auto fromLast = [&](auto take) {
    for (long t = n - 1; t >= 0; --t) {
      const double v = value(t);
      if (unreadable < 0)
        return false;
      if (vekIsNoValue(v))
        --withValue;
      else
        take(t, v);
    }
    return true;
  };

  if (normalizationMethod == kSoftmax || normalizationMethod == kSimplemax) {
    values.assign(static_cast<size_t>(n), kVEKNoValue);
    if (!fromLast([&](long t, double v) { values[static_cast<size_t>(t)] = v; }))
      return unreadable;
    if (withValue < 1)
      return 0;
    short status = 0;
    auto normalised = [&](long j) {
      return normalizationMethod == kSoftmax ? VEKUMath::softmax(j, values, status)
                                             : VEKUMath::simplemax(j, values, 0);
    };
    // A table without a value is no candidate: its entry is no probability.
    if (sasMode)
      return cumulative([&](long j, double& share) {
        if (vekIsNoValue(values[static_cast<size_t>(j)]))
          return false;
        share = normalised(j);
        return true;
      });
    for (long j = n - 1; j >= 0; --j)
      if (!vekIsNoValue(values[static_cast<size_t>(j)]))
        consider(normalised(j), j);
    confidence = best;
    classified = 1;
    return 0;
  }

  if (!sasMode) {
    if (!fromLast([&](long t, double v) { consider(v, t); }))
      return unreadable;
    if (withValue < 1)
      return 0;
    confidence = logistic(best);
    classified = 1;
    return 0;
  }

  return cumulative([&](long t, double& share) {
    const double v = value(t);
    if (unreadable < 0 || vekIsNoValue(v))
      return false;
    share = logistic(v);
    return true;
  });
}

short VEKRegressionModel::rewind() {
  if (regressionTables.empty())
    return 0;
  if (!reader) {
    vekRegressionTrace(1, "error while rewinding record feeder, exiting!");
    return vekRegressionRaise(-2, 7505);
  }
  for (auto& feeder : reader->feeders) {
    if (feeder->rewind() < 0) {
      vekRegressionTrace(1, "error while rewinding record feeder, exiting!");
      return vekRegressionRaise(-2, 7505);
    }
  }
  return 0;
}

void VEKRegressionModel::dump() const {
  if (regressionTables.empty()) {
    vekRegressionTrace(4, "No model loaded");
    return;
  }
  for (const auto& table : regressionTables)
    table->dump();
}
