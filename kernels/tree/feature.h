// The fields of a tree model: VEKDTreeFeature with its running statistics (maximum, minimum, sum and
// count of the values seen) and its list of invalid values, and VEKDTreeCategFtr, which adds the
// category table that turns the value texts of a categorical field into indexes. Features are
// owned by their model and never copied.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "common/string.h"
#include "kernels/tree/category_table.h"

//! Feature types: 0 numeric, 1 categorical, 2 categorical class, 3 numeric class.
using VEKFTRTYPE = int32_t;

class VEKDTreeFeature {
public:
  //! Largest number of invalid values a feature keeps.
  static constexpr int32_t maxInvalidValues = 256;

  //! A feature of that name and type, not yet numbered, with empty statistics.
  VEKDTreeFeature(IString name, VEKFTRTYPE type);
  //! Releases the name and the invalid values.
  virtual ~VEKDTreeFeature();
  VEKDTreeFeature(const VEKDTreeFeature&) = delete;
  VEKDTreeFeature& operator=(const VEKDTreeFeature&) = delete;

  //! Writes the name, a line end, the type as a decimal number and one blank.
  virtual void print(std::ostream& out) const;

  //! The name (shared).
  IString name() const { return featureName; }
  //! Replaces the name.
  void setName(const IString& n) { featureName = n; }
  //! The type.
  VEKFTRTYPE type() const { return featureType; }
  //! Position in the model's feature array; -1 until the model assigns it.
  int32_t featureNumber() const { return number; }
  //! Sets the position.
  void setFeatureNumber(int32_t n) { number = n; }
  //! The second feature number (-1 until the model sets it to the position).
  int32_t secondFeatureNumber() const { return secondNumber; }
  //! Sets the second feature number.
  void setSecondFeatureNumber(int32_t n) { secondNumber = n; }
  //! The factor (1.0).
  float factor() const { return featureFactor; }
  //! Sets the factor.
  void setFactor(float f) { featureFactor = f; }

  //! Largest value counted (the most negative double before any).
  double mmax() const { return maximum; }
  //! Smallest value counted (the largest double before any).
  double mmin() const { return minimum; }
  //! Sum of the values counted.
  double sum() const { return total; }
  //! Number of values counted.
  int32_t count() const { return valueCount; }
  //! sum / count; the caller counts first (count 0 is not guarded).
  double avg() const { return total / valueCount; }
  void setMax(double v) { maximum = v; }
  void setMin(double v) { minimum = v; }
  void setSum(double v) { total = v; }
  void setCount(int32_t n) { valueCount = n; }
  //! Makes avg() return v: count 1, sum v.
  void setAvg(float v) {
    valueCount = 1;
    total = v;
  }
  //! Counts one value into maximum, minimum, sum and count.
  void updateStats(float value);

  //! Whether a record's value is usable: a numeric text must not overflow (a text that is no
  //! number reads as 0 and is usable); any other text must not be blank or contain an invalid value.
  bool valid(IString value) const;
  //! Keeps the blank-separated words of the text (at most 256) as the invalid values.
  void readInvalidValues(IString text);
  //! Number of invalid values kept.
  int32_t invalidValueCount() const { return static_cast<int32_t>(invalidValues ? invalidValues->size() : 0); }
  //! Invalid value i (from 0).
  const IString& invalidValue(int32_t i) const { return (*invalidValues)[i]; }

  //! "Continuous", "Categorical", "Classification", "Regression" or "Unknown VEKDTreeFeature type".
  static IString typeString(VEKFTRTYPE type);

private:
  int32_t number = -1;
  int32_t secondNumber = -1;
  float featureFactor = 1.0f;
  VEKFTRTYPE featureType;
  IString featureName;
  // Null until readInvalidValues runs.
  std::unique_ptr<std::vector<IString>> invalidValues;
  double maximum = -1.7976931348623157e308;
  double minimum = 1.7976931348623157e308;
  double total = 0.0;
  int32_t valueCount = 0;
};

//! A categorical feature (types 1 and 2) with its category table of 50 slots and load factor 0.8.
class VEKDTreeCategFtr : public VEKDTreeFeature {
public:
  VEKDTreeCategFtr(IString name, VEKFTRTYPE type);
  //! Deletes the category table, then the feature part.
  ~VEKDTreeCategFtr() override;

  //! The feature part, then the category table's display.
  void print(std::ostream& out) const override;
  //! Number of categories.
  int32_t size() const { return table->size(); }
  //! The category table.
  VEKDTreeHashTable& categoryTable() { return *table; }
  //! The category table.
  const VEKDTreeHashTable& categoryTable() const { return *table; }

private:
  std::unique_ptr<VEKDTreeHashTable> table;
};

//! A new feature of the class its type calls for: VEKDTreeCategFtr for types 1 and 2.
std::unique_ptr<VEKDTreeFeature> vekTreeNewFeature(IString name, VEKFTRTYPE type);
