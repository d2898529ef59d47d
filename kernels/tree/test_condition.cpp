// Test conditions of inner nodes and their two printed forms (node listing and rule listing).
#include "kernels/tree/test_condition.h"

#include <algorithm>
#include <ostream>

namespace {
// Above this many members a set is searched in sorted order instead of item by item.
constexpr int32_t largeSet = 16;
} // namespace

VEKDTreeTestCondition::VEKDTreeTestCondition(const VEKDTreeFeature& feature, float threshold)
    : testedFeature(&feature), splitValue(threshold) {}

VEKDTreeTestCondition::VEKDTreeTestCondition(const VEKDTreeFeature& feature, const VEKDTreeSet& set)
    : testedFeature(&feature), splitSet(set.copy()) {
  if (set.size() > largeSet) {
    sortedMembers.assign(set.items, set.items + set.size());
    std::sort(sortedMembers.begin(), sortedMembers.end());
  }
}

bool VEKDTreeTestCondition::inSet(int32_t category) const {
  if (!splitSet)
    return false;
  if (sortedMembers.empty())
    return splitSet->present(category);
  return std::binary_search(sortedMembers.begin(), sortedMembers.end(), category);
}

// The set is owned whatever the feature's type, so that a set test on a feature of another type
// cannot leak it.
VEKDTreeTestCondition::~VEKDTreeTestCondition() = default;

const char* VEKDTreeTestCondition::categoryText(int32_t index) const {
  auto* categorical = dynamic_cast<const VEKDTreeCategFtr*>(testedFeature);
  const char* text = categorical ? categorical->categoryTable().lookup(index) : nullptr;
  return text ? text : "";
}

void VEKDTreeTestCondition::print(std::ostream& out) const {
  out << '\n' << testedFeature->name().c_str() << '\n';
  if (ftrType() == 0) {
    out << " < " << splitValue << '\n';
  } else if (ftrType() == 1 && splitSet) {
    out << " in " << splitSet->size() << '\n';
    for (int32_t i = 0; i < splitSet->size(); ++i)
      out << categoryText(splitSet->items[i]) << '\n';
  }
}

void VEKDTreeTestCondition::print2(std::ostream& out, bool holds) const {
  out << "( " << testedFeature->name().c_str() << ":";
  if (ftrType() == 0) {
    out << (holds ? " < " : " >= ") << splitValue;
  } else if (ftrType() == 1 && splitSet) {
    out << (holds ? " in " : " not in ") << " [";
    for (int32_t i = 0; i < splitSet->size(); ++i)
      out << " " << categoryText(splitSet->items[i]);
    out << " ]";
  }
  out << " )" << '\n';
}
