// The input activations of a row in the form scoring runs them: a plan made once per network of each
// input's field, its first activation and, for a continuous input, its normalisation, so that the
// common value of a row (present, between the two points of its normalisation) is normalised in
// place, to the bit as the input's own routine normalises it; every other value goes through the
// input's own routines.
//
// Invariant: the plan holds pointers to the network's inputs, their normalisations and activations
// and its fields, which never change once the network is loaded and its feeder created; it is rebuilt
// whenever the network is read again.
#pragma once

#include <vector>

#include "common/array.h"

class VEKField;
class VEKNeuralInput;
class VEKNeuralNormalization;

//! The precomputed input activations of one network.
class VEKNeuralInputPass {
public:
  //! Plans the pass over inputs and their fields (parallel); nothing is computed yet.
  VEKNeuralInputPass(std::vector<VEKNeuralInput>& inputs, const VEKArray<VEKField*>& fields, int compatibilityMode);
  //! Writes every input's activations from the row the feeder has set; the dump at trace level 4.
  void run() const;

private:
  struct Step {
    VEKNeuralInput* input;
    VEKField* field;
    //! The first activation of a continuous input with one; null otherwise.
    double* activation;
    //! The normalisation of a continuous input; null otherwise.
    const VEKNeuralNormalization* normalization;
  };

  std::vector<Step> steps;
  std::vector<VEKNeuralInput>& inputs;
  const VEKArray<VEKField*>& fields;
  int compatibilityMode;
};
