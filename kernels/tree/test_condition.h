// VEKDTreeTestCondition, the test of an inner tree node: a numeric feature sends a value below the
// threshold to the first child, a categorical feature sends a value whose category index is in the
// set. The condition points at its feature (owned by the model) and owns its copy of the set.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "kernels/tree/category_set.h"
#include "kernels/tree/feature.h"

class VEKDTreeTestCondition {
public:
  //! A numeric test: a value below the threshold goes to the first child.
  VEKDTreeTestCondition(const VEKDTreeFeature& feature, float threshold);
  //! A categorical test on a copy of the set: a value whose index is in it goes to the first child.
  VEKDTreeTestCondition(const VEKDTreeFeature& feature, const VEKDTreeSet& set);
  //! Deletes the set.
  virtual ~VEKDTreeTestCondition();
  VEKDTreeTestCondition(const VEKDTreeTestCondition&) = delete;
  VEKDTreeTestCondition& operator=(const VEKDTreeTestCondition&) = delete;

  //! The tested feature's type.
  VEKFTRTYPE ftrType() const { return testedFeature->type(); }
  //! The tested feature's number.
  int32_t ftrNum() const { return testedFeature->featureNumber(); }
  //! The tested feature.
  const VEKDTreeFeature& feature() const { return *testedFeature; }
  //! The threshold of a numeric test.
  float threshold() const { return splitValue; }
  //! The set of a categorical test; null for a numeric test.
  const VEKDTreeSet* set() const { return splitSet.get(); }
  //! Whether a categorical test's set holds the category index (false without a set).
  bool inSet(int32_t category) const;

  //! The node-listing form: a line end, the name and a line end, then " < " and the threshold, or
  //! " in ", the number of categories and each category text, each followed by a line end.
  void print(std::ostream& out) const;
  //! The rule form, holds telling whether the record satisfies the test:
  //! "( NAME: < 35.5 )" or "( NAME: not in [ red blue ] )" and a line end.
  void print2(std::ostream& out, bool holds) const;

private:
  // The category text of an index of the set ("" when the feature has no such category).
  const char* categoryText(int32_t index) const;

  const VEKDTreeFeature* testedFeature;
  float splitValue = 0.0f;
  std::unique_ptr<VEKDTreeSet> splitSet;
  // The set's members in ascending order, for a large set: a split over a field of many categories
  // may hold tens of thousands, and every record routed asks for one.
  std::vector<int32_t> sortedMembers;
};
