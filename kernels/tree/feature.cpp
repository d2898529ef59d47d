// Tree features: statistics, validity of record values, invalid-value lists and printing.
#include "kernels/tree/feature.h"

#include <cerrno>
#include <cstdlib>
#include <ostream>

VEKDTreeFeature::VEKDTreeFeature(IString name, VEKFTRTYPE type) : featureType(type), featureName(name) {}

VEKDTreeFeature::~VEKDTreeFeature() = default;

void VEKDTreeFeature::print(std::ostream& out) const {
  out << featureName.c_str() << '\n' << featureType << ' ';
}

// The two tests are independent because the first value has to replace both starting extremes.
void VEKDTreeFeature::updateStats(float value) {
  const double v = value;
  if (v > maximum)
    maximum = v;
  if (v < minimum)
    minimum = v;
  total += v;
  ++valueCount;
}

// Only type 0 is checked as a number; the other types, 3 included, are checked as text. The value
// is a copy, so stripping blanks leaves the caller's text alone.
bool VEKDTreeFeature::valid(IString value) const {
  if (featureType == 0) {
    // atof's conversion through strtod, whose range errors are reported in errno (atof itself may
    // be taken as a pure function whose unused result need not be computed at all).
    errno = 0;
    volatile double converted = std::strtod(value.c_str(), nullptr);
    (void)converted;
    // "1e999" overflows and sets errno, so it is refused; "abc" converts to 0 without a range
    // error and passes. A successful strtod does not clear errno, hence the reset before the call.
    return errno == 0;
  }
  value.stripTrailingBlanks();
  if (value.empty())
    return false;
  value.stripLeadingBlanks();
  if (invalidValues) {
    // A match anywhere in the value is enough: the invalid value "NA" also refuses "BANANA".
    for (const IString& invalid : *invalidValues)
      if (value.find(invalid) != VEKString::npos)
        return false;
  }
  return true;
}

// Each call replaces the earlier list. Words are numbered from 1, and the first empty one marks
// the end of the text.
void VEKDTreeFeature::readInvalidValues(IString text) {
  invalidValues = std::make_unique<std::vector<IString>>();
  for (unsigned n = 1; n <= unsigned(maxInvalidValues); ++n) {
    IString word = text.word(n);
    if (word.empty())
      break;
    invalidValues->push_back(word);
  }
}

IString VEKDTreeFeature::typeString(VEKFTRTYPE type) {
  switch (type) {
  case 0:
    return IString("Continuous");
  case 1:
    return IString("Categorical");
  case 2:
    return IString("Classification");
  case 3:
    return IString("Regression");
  default:
    return IString("Unknown VEKDTreeFeature type");
  }
}

VEKDTreeCategFtr::VEKDTreeCategFtr(IString name, VEKFTRTYPE type)
    : VEKDTreeFeature(name, type), table(std::make_unique<VEKDTreeHashTable>(50, 0.8f)) {}

VEKDTreeCategFtr::~VEKDTreeCategFtr() = default;

// The base part ends in a blank, not a line end, so a type 1 feature with 3 categories continues
// as "1 3 items. ".
void VEKDTreeCategFtr::print(std::ostream& out) const {
  VEKDTreeFeature::print(out);
  table->display(out);
}

// ListSplitClassifier::evaluateAttribute casts type 1 features to VEKDTreeCategFtr unchecked, so
// this pairing of type and class must hold.
std::unique_ptr<VEKDTreeFeature> vekTreeNewFeature(IString name, VEKFTRTYPE type) {
  if (type == 1 || type == 2)
    return std::make_unique<VEKDTreeCategFtr>(name, type);
  return std::make_unique<VEKDTreeFeature>(name, type);
}
