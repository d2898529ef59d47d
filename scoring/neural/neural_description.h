// The description of a version-6 network's inputs: which result fields feed it, in which order, and
// how each is normalised. Numeric fields map their low, middle and high value to 0, 0.5 and 1 (0.1,
// 0.5 and 0.9 for a target); categorical fields become indicators of their values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/array.h"
#include "results/descr_stats_result.h"

class VEKDResult;
class VEKField;

//! The active numeric fields of the result, then its active categorical fields, each in the
//! result's order.
std::vector<const VEKField*> vekNeuralCollectFields(const VEKDResult& result);

//! The normalisations of a network's inputs and target.
class VEKNeuralDescription {
public:
  //! Builds the normalisations of every input in order, and of the target when there is one.
  //! rangeMode 2 or 3 takes a continuous field's range from its histogram limits.
  void describe(const std::vector<const VEKField*>& inputs, const VEKField* target, int rangeMode);
  //! The input normalisations in input order, one or more per field.
  const std::vector<std::unique_ptr<VEKDNormalizedField>>& inputNorms() const { return inputNorms_; }
  //! One normalisation per class value of a categorical target, last value first.
  const std::vector<std::unique_ptr<VEKDNormalizedField>>& outputNorms() const { return outputNorms_; }
  //! The normalisation of a numeric target; null otherwise.
  const VEKDNormalizedField* targetNorm() const { return targetNorm_.get(); }
  //! Hands the input normalisations over as an array the caller owns with its items.
  VEKArray<VEKDNormalizedField*>* releaseInputNorms();

private:
  std::unique_ptr<VEKDNormalizedField> numericNorm(const VEKField& field, int rangeMode, bool target) const;
  void categoryNorms(const VEKField& field, bool target, std::vector<std::unique_ptr<VEKDNormalizedField>>& into);
  std::vector<std::unique_ptr<VEKDNormalizedField>> inputNorms_, outputNorms_;
  std::unique_ptr<VEKDNormalizedField> targetNorm_;
  // The category texts the normalisations point at; kept for as long as the description lives.
  std::vector<std::unique_ptr<std::string>> categoryTexts_;
};
