// Distance units, discrete similarity cells and divided field weights (see set_up_rules.h).
#include "kernels/demclus/set_up_rules.h"

#include <cfloat>
#include <cmath>

#include "common/component.h"
#include "common/message.h"
#include "kernels/demclus/gauss.h"

namespace {
// The integral tables of a unit reach 2.13 times the unit.
constexpr double kLargestUnit = DBL_MAX / 4;
short warn(long number) { return VEKMsg::exception(1, VEK_COMP_KERNEL, number); }
} // namespace

short vekComputeDistanceUnit(bool categorical, double& u, long& widthType, double deviation,
                             double range) {
  short status = 0;
  // An infinite unit is no unit either: every value would agree with every other, and the
  // integral tables would hold no numbers.
  if (!(u > 0 && std::isfinite(u)) && u != -1.0) {
    status = warn(3107);
    u = -1.0;
  }
  if (categorical) {
    if (u != -1.0) {
      status = warn(3108);
      u = -1.0;
    }
    return status;
  }
  if (u == -1.0) {
    u = 0.5;
    widthType = 1;
  }
  bool relativeToDeviation = false;
  switch (widthType) {
  case 0:
    if (!(u > 0)) {
      status = warn(3107);
      u = 0.5;
      relativeToDeviation = true;
    }
    break;
  case 1:
    relativeToDeviation = true;
    break;
  case 2:
    if (u > 0 && range > 0) {
      u *= range;
    } else {
      status = warn(3107);
      u = 0.5;
      relativeToDeviation = true;
    }
    break;
  default:
    break;
  }
  if (relativeToDeviation) {
    if (!(u > 0)) {
      status = warn(3107);
      u = 0.5;
    }
    u *= deviation > 0 ? deviation : 0.0;
    if (u == 0.0) {
      status = warn(3106);
      u = 0.001;
    }
  }
  // Values spread beyond the double range have an infinite deviation or range; the largest unit
  // whose integral tables stay finite takes its place.
  if (!std::isfinite(u))
    u = kLargestUnit;
  return status;
}

double vekDiscreteValueSimilarity(double xi, double xj, double u, double c) {
  double y = xj;
  if (c > 0) {
    const double direct = std::fabs(xi - xj);
    if (direct > std::fabs(xi - (xj + c)))
      y = xj + c;
    else if (direct > std::fabs(xi - (xj - c)))
      y = xj - c;
  }
  return vekGaussSimilarity(xi, y, u);
}

double vekValueWeightedFieldWeight(double weight, long kind, long numberOfValues, bool divide) {
  if (!divide || (kind != 3 && kind != 4))
    return weight;
  return weight * (1.0 / static_cast<double>(numberOfValues > 0 ? numberOfValues : 1));
}
