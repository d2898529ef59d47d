// Piecewise-linear field scales and the field look-ups by name (see piecewise_linear.h).
#include "kernels/demclus/piecewise_linear.h"

#include <cstring>

#include "fields/categorical_field.h"
#include "common/component.h"
#include "common/message.h"
#include "fields/numeric_field.h"

// Keeps breakpoints in two parallel arrays and interpolates between them in both directions, or
// compares a text with one stored value. addPoint maintains the order by x that map relies on, and
// map and inverse refuse to answer until two points exist. The look-ups by name share one template
// search, and the checked forms add an error message to it.
VEKPiecewiseLinear::VEKPiecewiseLinear() = default;

VEKPiecewiseLinear::~VEKPiecewiseLinear() = default;

void VEKPiecewiseLinear::setName(const char* text) {
  value = text ? std::make_unique<std::string>(text) : nullptr;
}

short VEKPiecewiseLinear::addPoint(double x, double y) {
  // Searches from the end, so points added in rising x need no shifting and an equal x goes behind
  // the existing ones. With x values 1, 3, 3, a new 2 lands at position 1 and a new 3 at position
  // 3. Both arrays must get the same position.
  long at = numberOfPoints;
  while (at > 0 && xValues.get(at - 1) > x)
    --at;
  xValues.insertAt(at, x);
  yValues.insertAt(at, y);
  ++numberOfPoints;
  return 1;
}

short VEKPiecewiseLinear::map(double x, double& result) const {
  const long n = numberOfPoints;
  if (n < 2)
    return -2;
  const double* xs = xValues.items;
  const double* ys = yValues.items;
  if (x < xs[0]) {
    result = ys[0];
    return 1;
  }
  if (x > xs[n - 1]) {
    result = ys[n - 1];
    return 1;
  }
  // Takes the last segment that starts strictly below x. For points (0,0), (10,5), (20,25) and x =
  // 12 that is segment 1 with slope 2, giving 5 + 2 * 2 = 9. An x equal to the first breakpoint
  // finds none and stays on segment 0.
  long i = 0;
  for (long k = n - 2; k >= 0; --k)
    if (xs[k] < x) {
      i = k;
      break;
    }
  // The slope 1.0 avoids a division by zero when the first two x are equal; x - xs[i] is then 0,
  // so the result is ys[0].
  const double slope = xs[i + 1] == xs[i] ? 1.0 : (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]);
  result = slope * (x - xs[i]) + ys[i];
  return 0;
}

// Unlike map it does not clamp: for points (0,0), (10,5), (20,25), y = 45 extends the last segment
// to x = 30 and still returns 0. The search goes by y while addPoint sorts by x only, so it
// presumes y values that rise with x.
short VEKPiecewiseLinear::inverse(double& result, double y) const {
  const long n = numberOfPoints;
  if (n < 2)
    return -2;
  const double* xs = xValues.items;
  const double* ys = yValues.items;
  long i = 0;
  for (long k = n - 2; k >= 0; --k)
    if (ys[k] < y) {
      i = k;
      break;
    }
  // A flat segment has no inverse: its start stands for all of it.
  const double dy = ys[i + 1] - ys[i];
  result = dy != 0.0 ? (xs[i + 1] - xs[i]) * (y - ys[i]) / dy + xs[i] : xs[i];
  return 0;
}

short VEKPiecewiseLinear::indicator(const char* text, double& result) const {
  if (!value)
    return -2;
  // A null text counts as no match and gives 0.0, not an error.
  result = (text && *value == text) ? 1.0 : 0.0;
  return 0;
}

namespace {

template <class F>
void findIndex(const char* name, const VEKArray<F*>& fields, int32_t& index) {
  index = -1;
  // A null name matches nothing, and null entries in the array are passed over.
  for (int32_t i = 0; name && i < fields.count; ++i)
    if (fields.items[i] && std::strcmp(fields.items[i]->getName(), name) == 0) {
      index = i;
      return;
    }
}

template <class F>
short findIndexChecked(const char* name, const VEKArray<F*>& fields, int32_t& index) {
  // The search writes to a local, since findIndex would otherwise overwrite the caller's index
  // with -1 on failure.
  int32_t found = -1;
  findIndex(name, fields, found);
  if (found < 0)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 3113, name ? name : "");
  index = found;
  return 0;
}

} // namespace

void vekFindFieldIndex(const char* name, const VEKArray<VEKNumericField*>& fields, int32_t& index) {
  findIndex(name, fields, index);
}

void vekFindFieldIndex(const char* name, const VEKArray<VEKCategoricalField*>& fields,
                       int32_t& index) {
  findIndex(name, fields, index);
}

short vekFindFieldIndexChecked(const char* name, const VEKArray<VEKNumericField*>& fields,
                               int32_t& index) {
  return findIndexChecked(name, fields, index);
}

short vekFindFieldIndexChecked(const char* name, const VEKArray<VEKCategoricalField*>& fields,
                               int32_t& index) {
  return findIndexChecked(name, fields, index);
}
