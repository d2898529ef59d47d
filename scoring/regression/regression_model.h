// The regression model of the classification scoring library and its evaluation: a model holds one
// regression table per target category; a table is an intercept plus the contributions of its
// predictors (a polynomial of a numeric field, or a coefficient per value of a categorical field);
// a logistic-regression model classifies a row into the category of the table that wins, with the
// logistic function, the optional normalisation (softmax, simplemax) and the cumulative SAS
// compatibility mode deciding which one that is and with which confidence.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fields/field.h"
#include "common/mem_data.h"
#include "common/string.h"
#include "results/model/dom_document.h"
#include "results/model/lang_context.h"
#include "scoring/regression/statistics_tables.h"

class VEKDSingleRecordFeeder;

//! "No value": the smallest positive normal double, recognised by its bits alone.
inline constexpr double kVEKNoValue = 2.2250738585072014e-308;
//! True when v is the no-value marker (bit for bit).
inline bool vekIsNoValue(double v) {
  uint64_t bits = 0, marker = 0;
  std::memcpy(&bits, &v, sizeof bits);
  std::memcpy(&marker, &kVEKNoValue, sizeof marker);
  return bits == marker;
}

//! One mining field's value for the current row, read from the field once for every table.
struct VEKRegressionFieldValue {
  //! The field holds a value.
  bool valid = false;
  //! The value of a numeric field.
  double number = 0.0;
  //! The value of a categorical field as its position among the values the model's predictors of
  //! the field name (see VEKCategoricalPredictor::coefficientByPosition); -1 for any other value.
  long position = -1;
};

//! The normalisations of the PMML regression model over the vector of the tables' values v, in which
//! the no-value marker marks a table without a value: such entries take no part in the normalising
//! sum and are given back as the marker. The values themselves are handed over, not their logistic
//! values: L(v) is exactly 1 for every v beyond about 36.7, and tables that differ there would tie.
struct VEKUMath {
  //! e^v[j] over the sum of e^v[k], each power taken relative to the largest value.
  static double softmax(long j, const std::vector<double>& x, short& status);
  //! v[j] over the sum of v[k]; when that sum is 0, each of the m entries with a value gets 1/m.
  static double simplemax(long j, const std::vector<double>& x, short status);
};

//! The polynomial of one numeric field: a coefficient and a mean per exponent.
class VEKNumericPredictor {
public:
  //! The largest exponent a term may have.
  static constexpr int kMaxExponent = 1024;

  VEKNumericPredictor();
  VEKNumericPredictor(VEKNumericPredictor&&) noexcept = default;
  VEKNumericPredictor& operator=(VEKNumericPredictor&&) noexcept = default;
  //! Stores the term of an exponent (1 to kMaxExponent), replacing an earlier one.
  void setTerm(int exponent, double coefficient, double mean);
  //! The sum of coefficient(k) x^k over the terms (0.0 for x = 0).
  double polynomial(double x) const;
  //! The sum of coefficient times mean over the terms whose mean is not 0.0, cached.
  double meanContributionValue();
  void dump() const;

  //! The coefficient of an exponent up to maxExponent; the no-value marker where there is no term.
  double coefficient(size_t exponent) const { return term(exponent, 0, kVEKNoValue); }
  //! The mean of an exponent up to maxExponent.
  double mean(size_t exponent) const { return term(exponent, 1, 0.0); }

  double meanContribution = 0.0;
  double replacementValue = kVEKNoValue;  //!< stands in for a missing value; the marker when none
  int32_t meanContributionValid = 0;
  int32_t maxExponent = -1;

private:
  double term(size_t exponent, size_t part, double none) const {
    if (exponent == 1)
      return linear[part];
    return static_cast<long>(exponent) <= otherTermsUpTo ? otherTerms[2 * exponent + part] : none;
  }

  // Most predictors have the one term of exponent 1: it is held here, so that a predictor of a wide
  // model (hundreds of thousands of them) needs no block of its own. Its coefficient and mean.
  double linear[2] = {kVEKNoValue, 0.0};
  // The coefficient and the mean of each exponent 0 to otherTermsUpTo side by side (exponent 1's
  // place unused), made with the first term of another exponent.
  std::unique_ptr<double[]> otherTerms;
  int32_t otherTermsUpTo = -1;
};

//! The coefficients of one categorical field by value.
class VEKCategoricalPredictor {
public:
  //! Sets the coefficient of a value, replacing an earlier one of the same value.
  void setTerm(const VEKString& value, double coefficient);
  void setReplacement(const VEKString& text);
  //! The coefficient of a value (exact, case-sensitive), 0.0 for a value without a term.
  double getCoefficient(const char* value) const;
  void dump() const;

  std::vector<VEKString> values;  //!< in the order first added
  std::vector<double> coefficients;
  //! The coefficient of each value position of the field's value list (0.0 for a value without a
  //! term), set when the model binds its fields.
  std::vector<double> coefficientByPosition;
  int32_t hasReplacement = 0;
  VEKString replacementValue;

private:
  std::unordered_map<std::string, size_t> index;  // value -> position in values
};

//! Positions by name, without a copy of the names: open addressing over the positions, each name
//! read from its owner through nameAt(position). A wide model names hundreds of thousands of fields,
//! and a map of its own copies of the names cost more than the model's text.
class VEKRegressionNameIndex {
public:
  //! The position held under name, or -1.
  template <class NameAt>
  long find(std::string_view name, const NameAt& nameAt) const {
    if (slots.empty())
      return -1;
    const size_t mask = slots.size() - 1;
    for (size_t s = hashOf(name) & mask;; s = (s + 1) & mask) {
      if (slots[s] == 0)
        return -1;
      if (nameAt(slots[s] - 1) == name)
        return static_cast<long>(slots[s] - 1);
    }
  }
  //! Holds position under name, which must not be held yet.
  template <class NameAt>
  void add(std::string_view name, size_t position, const NameAt& nameAt) {
    if (2 * (count + 1) > slots.size()) {
      // Half full at most, so that a search ends soon at an empty slot.
      std::vector<uint32_t> held(std::max<size_t>(16, 2 * slots.size()), 0);
      held.swap(slots);
      for (uint32_t p : held)
        if (p != 0)
          place(nameAt(p - 1), p - 1);
    }
    place(name, position);
    ++count;
  }

private:
  static size_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }
  void place(std::string_view name, size_t position) {
    const size_t mask = slots.size() - 1;
    size_t s = hashOf(name) & mask;
    while (slots[s] != 0)
      s = (s + 1) & mask;
    slots[s] = static_cast<uint32_t>(position + 1);
  }

  std::vector<uint32_t> slots;  // position + 1; 0 marks an empty slot
  size_t count = 0;
};

//! One predictor field of a table: numeric or categorical, as its latest term says.
class VEKRegressionPredictor {
public:
  enum Kind : int32_t { kNone = 0, kNumeric = 1, kCategorical = 2 };

  void addNumericTerm(int exponent, double coefficient, double mean, double significanceComplement);
  void addCategoricalTerm(const VEKString& value, double coefficient, double significanceComplement);
  //! Effective for a numeric predictor only.
  void setNumericReplacement(double number);
  //! Effective for a categorical predictor only.
  void setCategoricalReplacement(const VEKString& text);
  const VEKString& getName() const { return name; }
  void setName(const VEKString& n) { name = n; }
  //! The contribution for the current value of the predictor's mining field.
  double evaluate(VEKField* field);
  //! The same contribution from the value the model read from the field for the row.
  double evaluate(const VEKRegressionFieldValue& value);
  void dump() const;

  int32_t kind = kNone;
  VEKNumericPredictor numeric;
  //! Made with the first categorical term (most predictors of a wide model are numeric).
  std::unique_ptr<VEKCategoricalPredictor> categorical;
  VEKString name;
  double significanceComplement = 1.0;  //!< smallest 1 - significance of the terms; not used in scoring

private:
  // The contribution when the field holds no value: the replacement's, else the mean contribution
  // (numeric) or none (categorical).
  double missingContribution();
};

//! One regression table: the value of a target category for a row.
class VEKRegressionTable {
public:
  VEKRegressionTable() = default;
  VEKRegressionTable(const VEKRegressionTable&) = delete;
  VEKRegressionTable& operator=(const VEKRegressionTable&) = delete;

  void addNumericPredictor(const VEKString& name, int exponent, double coefficient, double mean,
                           double significanceComplement);
  void addCategoricalPredictor(const VEKString& name, const VEKString& value, double coefficient,
                               double significanceComplement);
  //! A replacement for a missing value of a field the table uses (a field it does not use: nothing).
  //! A numeric predictor takes it only when the text is a number.
  void setMissingValueReplacement(const VEKString& fieldName, const VEKString& text);
  //! The index of the predictor of that name, or -1.
  long findPredictor(const VEKString& name) const;
  VEKString getPredictorName(long index) const;
  VEKString getTargetCategory() const { return targetCategory; }
  //! The value for the row now in the mining fields the model bound to this table: the intercept
  //! plus every contribution, or the no-value marker when the table has predictors and none of
  //! their fields holds a value.
  double evaluate();
  void dump() const;

  std::vector<VEKRegressionPredictor> predictors;
  double intercept = 0.0;
  VEKString targetCategory;
  //! The mining field of each predictor, same order (owned by the model; empty until bound).
  std::vector<VEKField*> fields;
  //! The row's value of each predictor's field, same order (owned by the model; empty until bound).
  std::vector<const VEKRegressionFieldValue*> fieldValues;

private:
  VEKRegressionPredictor& predictorNamed(const VEKString& name);
  std::string_view predictorName(size_t p) const { return {predictors[p].name.c_str(), predictors[p].name.length()}; }
  VEKRegressionNameIndex byName;  // positions in predictors
};

//! A regression model read from PMML.
class VEKRegressionModel {
public:
  enum ModelType : int32_t { kUnset = 0, kLinear = 1, kStepwisePolynomial = 2, kLogistic = 3 };
  enum Normalization : int32_t { kNormNone = 0, kSoftmax = 1, kSimplemax = 2 };

  VEKRegressionModel();
  VEKRegressionModel(const VEKRegressionModel&) = delete;
  VEKRegressionModel& operator=(const VEKRegressionModel&) = delete;
  ~VEKRegressionModel();

  int isLogisticRegression() const { return modelType == kLogistic ? 1 : 0; }
  //! Entry i of labels becomes the target category of table i; 0.
  short getClassLabels(std::vector<VEKString>& labels) const;
  //! Classifies a row document: -2 for a model without tables, or when the row document cannot be
  //! read (message 7504 raised), else 0 with classified 1 and the class index and confidence, or
  //! classified 0 and confidence -1.0 when no table has a value for the row.
  short classify(const char* row, int& classIndex, double& confidence, int& classified);
  //! Starts the mining fields' row reading over: 0, or the status of 7505 when no row was read yet.
  short rewind();
  void dump() const;

  // ---- reading PMML (regression_pmml.cpp) -----------------------------------------------------
  //! Reads the PMML text (once, on a new model): 0, or the status of the message raised.
  short loadPMML(const VEKDMemData* pmml, const VEKLangContext* context);
  short loadPMML20(VEKDOMDocument& document, const DOM_Document& domDocument);
  short loadPMML11(VEKDOMDocument& document, const DOM_Document& domDocument);
  short loadRegressionTable(VEKDOMDocument& document, DOM_Node table, DOM_Node dataDictionary,
                            DOM_Node regressionModel);
  double getFieldSignificance(const VEKString& fieldName, DOM_Node dataDictionary, VEKDOMDocument& document);
  short setModelName(const VEKString& name);

  std::vector<std::unique_ptr<VEKRegressionTable>> regressionTables;
  std::unique_ptr<VEKString> modelName;
  double standardError = 0.0;
  double confidenceLevel = 0.0;
  int32_t durbinWatsonLag = 0;
  double durbinWatsonProbability = 0.0;
  std::unique_ptr<double> rSquared;
  std::unique_ptr<double> adjustedRSquared;
  std::unique_ptr<VEKAnovaTable> anovaTable;
  std::unique_ptr<VEKStatTable> fittingTable;
  VEKString pmmlVersion;
  int32_t modelType = kUnset;
  VEKString targetFieldName;
  int32_t normalizationMethod = kNormNone;
  int32_t sasMode = 0;

private:
  struct RowReader;
  //! Builds the mining fields of every table and the feeders that read a row into them (once): 0, or
  //! the status of message 7219.
  short prepareFields();
  short readPredictors(VEKDOMDocument& document, VEKRegressionTable& table, DOM_Node parent, bool wholeDocument,
                       DOM_Node dataDictionary);
  short readExtensions(VEKDOMDocument& document, const char* qualityLine, const char* visualizerLine);
  double tableValue(size_t table);

  std::unique_ptr<RowReader> reader;
  std::vector<double> values;  // per-row scratch: the value of each table
  //! The DataFields of the dictionary being read, by name; kept only while the PMML is read. The
  //! names lie back to back in one text: a wide model's dictionary has hundreds of thousands.
  struct FieldSignificances {
    static constexpr size_t kNone = static_cast<size_t>(-1);
    DOM_Node dictionary = nullptr;
    size_t count = 0;
    size_t firstNameless = kNone;  // a DataField without a name ends every search there
    // The first DataField of each name: its name (ending at nameEnds), position and significance.
    std::string names;
    std::vector<uint32_t> nameEnds;
    std::vector<size_t> positions;
    std::vector<double> significanceOf;
    VEKRegressionNameIndex byName;

    std::string_view nameAt(size_t i) const {
      const size_t begin = i == 0 ? 0 : nameEnds[i - 1];
      return {names.data() + begin, nameEnds[i] - begin};
    }
    //! The entry of the name, or -1.
    long find(std::string_view name) const {
      return byName.find(name, [this](size_t i) { return nameAt(i); });
    }
    //! Adds a field unless one of its name came before.
    void add(std::string_view name, size_t position, double significance) {
      if (find(name) >= 0)
        return;
      names.append(name);
      nameEnds.push_back(static_cast<uint32_t>(names.size()));
      positions.push_back(position);
      significanceOf.push_back(significance);
      byName.add(name, nameEnds.size() - 1, [this](size_t i) { return nameAt(i); });
    }
  };
  std::unique_ptr<FieldSignificances> significances;
};
