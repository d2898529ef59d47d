// A model context for the tests: every answer is a public member the test sets, plus helpers that
// build fields with value tables and global statistics, and Gaussian tables for given units.
#pragma once

#include <memory>
#include <vector>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "kernels/demclus/model_context.h"
#include "kernels/demclus/value_weights.h"
#include "results/similarity_matrix.h"

class TestModel : public VEKSModelContext {
public:
  double threshold = 0.5;
  double version = 8.1;
  int fieldWeighting = 0;
  int valueWeighting = 0;
  VEKArray<double>* contWeights = nullptr;
  VEKArray<double>* discWeights = nullptr;
  VEKArray<double>* catWeights = nullptr;
  VEKArray<VEKSValueWeights*> contValueWeights{nullptr, 2};
  VEKArray<VEKSValueWeights*> discValueWeights{nullptr, 2};
  VEKArray<VEKSValueWeights*> catValueWeights{nullptr, 2};
  std::vector<const VEKSimilarityMatrix*> catMatrices;
  std::vector<const VEKSimilarityMatrix*> discMatrices;
  std::vector<std::unique_ptr<VEKSGaussTable>> tables;
  std::vector<const VEKNumericField*> contFields;

  double getSimilarityThreshold() const override { return threshold; }
  double getModelVersion() const override { return version; }
  int appliesFieldWeights() const override { return fieldWeighting; }
  int appliesValueWeighting() const override { return valueWeighting; }
  short getFieldWeights(const VEKArray<double>*& c, const VEKArray<double>*& d,
                        const VEKArray<double>*& k) const override {
    c = contWeights;
    d = discWeights;
    k = catWeights;
    return 0;
  }
  short getValueWeights(const VEKArray<VEKSValueWeights*>*& c, const VEKArray<VEKSValueWeights*>*& d,
                        const VEKArray<VEKSValueWeights*>*& k) const override {
    c = &contValueWeights;
    d = &discValueWeights;
    k = &catValueWeights;
    return 0;
  }
  const VEKSimilarityMatrix* getCategoricalMatrix(long f) const override { return at(catMatrices, f); }
  const VEKSimilarityMatrix* getDiscreteMatrix(long f) const override { return at(discMatrices, f); }
  const VEKSGaussTable* getGaussTable(long f) const override {
    return f >= 0 && f < long(tables.size()) ? tables[f].get() : nullptr;
  }
  const VEKNumericField* getContinuousField(long f) const override { return at(contFields, f); }

  //! Appends a continuous field's table for unit u.
  void addGaussTable(double u) {
    VEKArray<double> units(0.0, 2);
    units.add(u);
    VEKArray<VEKSGaussTable*> made(nullptr, 2);
    vekBuildGaussTables(units, made);
    tables.emplace_back(made.items[0]);
  }

private:
  template <class T>
  static T* at(const std::vector<T*>& v, long f) {
    return f >= 0 && f < long(v.size()) ? v[f] : nullptr;
  }
};

//! A categorical field whose value table holds the given texts, in order (indexes 0, 1, ...).
inline std::unique_ptr<VEKCategoricalField> categoricalField(const char* name,
                                                             std::initializer_list<const char*> values) {
  auto field = std::make_unique<VEKCategoricalField>(name, 10, VEK_FT_CATEGORICAL);
  VEKArray<char*> texts(nullptr, 2);
  for (const char* v : values)
    texts.add(const_cast<char*>(v));
  field->setValueRange(&texts);
  return field;
}

//! A discrete numeric field whose value table holds the given reals, in order.
inline std::unique_ptr<VEKNumericField> discreteField(const char* name,
                                                      std::initializer_list<double> values) {
  auto field = std::make_unique<VEKNumericField>(name, 12, VEK_FT_DISCRETE_NUMERIC);
  VEKArray<double> reals(0.0, 2);
  for (double v : values)
    reals.add(v);
  field->setValueRange(&reals);
  return field;
}

//! A continuous field whose global statistics have n equal buckets between lower and upper and
//! hold the given values.
inline std::unique_ptr<VEKNumericField> continuousField(const char* name, long n, double lower,
                                                        double upper,
                                                        std::initializer_list<double> values) {
  auto field = std::make_unique<VEKNumericField>(name, 12, VEK_FT_CONTINUOUS);
  VEKContinuousStatistics global(n, (upper - lower) / n, lower, upper, VEK_WIDTH_ABSOLUTE);
  for (double v : values)
    global.update(v, 1, 1);
  field->setStatistics(global);
  return field;
}
