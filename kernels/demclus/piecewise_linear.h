// VEKPiecewiseLinear, the normalisation of one field handed to the clustering result as a centre
// field: breakpoints (x, y) kept sorted by x for a numeric field, or one categorical value whose
// indicator is 1 for that value and 0 otherwise. Also the two look-ups of a field by name in the
// kernel's field arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/array.h"

class VEKField;
class VEKNumericField;
class VEKCategoricalField;

class VEKPiecewiseLinear {
public:
  //! No field, no value, no breakpoints.
  VEKPiecewiseLinear();
  virtual ~VEKPiecewiseLinear();
  VEKPiecewiseLinear(const VEKPiecewiseLinear&) = delete;
  VEKPiecewiseLinear& operator=(const VEKPiecewiseLinear&) = delete;

  //! Sets the field (not owned).
  void setField(VEKField* f) { field = f; }
  VEKField* getField() const { return field; }
  //! Sets the value to a copy of the text (null: none).
  void setName(const char* text);
  //! The value of an indicator; null for a breakpoint mapping.
  const char* getName() const { return value ? value->c_str() : nullptr; }
  //! Inserts a breakpoint after every breakpoint whose x is not greater; returns 1.
  short addPoint(double x, double y);
  //! The output for input x: 0 inside, 1 clamped below the first or above the last breakpoint,
  //! -2 (result unset) with fewer than two breakpoints.
  short map(double x, double& result) const;
  //! The input for output y: 0, or -2 (result unset) with fewer than two breakpoints.
  short inverse(double& result, double y) const;
  //! 1.0 when text equals the value, else 0.0: 0, or -2 when the mapping has no value.
  short indicator(const char* text, double& result) const;
  int32_t getNumberOfPoints() const { return numberOfPoints; }
  const VEKArray<double>& getXValues() const { return xValues; }
  const VEKArray<double>& getYValues() const { return yValues; }

private:
  VEKField* field = nullptr;
  std::unique_ptr<std::string> value;
  int32_t numberOfPoints = 0;
  VEKArray<double> xValues{0.0, 2};
  VEKArray<double> yValues{0.0, 2};
};

//! index = the position of the first field named name (byte for byte), or -1.
void vekFindFieldIndex(const char* name, const VEKArray<VEKNumericField*>& fields, int32_t& index);
void vekFindFieldIndex(const char* name, const VEKArray<VEKCategoricalField*>& fields,
                       int32_t& index);
//! The same; when no field has the name: message 3113 (error, the name), -2, index unchanged.
short vekFindFieldIndexChecked(const char* name, const VEKArray<VEKNumericField*>& fields,
                               int32_t& index);
short vekFindFieldIndexChecked(const char* name, const VEKArray<VEKCategoricalField*>& fields,
                               int32_t& index);
