// The centre-based clustering network over rows: its life cycle, the record feeder shared in shape
// with the neural classification network, the distance of a row to every centre and the choice of
// the best and second cluster with the scores, qualities and confidence derived from them.
#include "scoring/neuralclus/kohonen_network.h"

#include <cmath>
#include <new>
#include <sstream>

#include "common/component.h"
#include "common/message.h"
#include "db/records/single_record_feeder.h"
#include "scoring/neural/neural_trace.h"
#include "scoring/neuralclus/kohonen_scoring.h"

// ---- clusters ---------------------------------------------------------------------------------------

void VEKKohonenCluster::addCoordinate(const double* activation, const double& value, int code) {
  // The three arrays stay equally long, because rowDistance() takes its count from center and
  // indexes the other two with it.
  sources.push_back(activation);
  center.push_back(value);
  // The default is resolved here, once, so defaultCompareFunction has to be set before the first
  // coordinate is added.
  compareFunctions.push_back(code == VEK_KOHONEN_UNSUPPORTED ? defaultCompareFunction : code);
}

double VEKKohonenCluster::rowDistance() const {
  double sum = 0.0;
  // Summing runs from the last coordinate to the first. Rounding depends on that order, and
  // vekKohonenAssign compares distances exactly, so another order could make or break a tie.
  for (size_t k = center.size(); k-- > 0;) {
    const double a = *sources[k];
    const double c = center[k];
    double x;
    switch (compareFunctions[k]) {
    case VEK_KOHONEN_DELTA:
      x = a == c ? 0.0 : 1.0;
      break;
    case VEK_KOHONEN_EQUAL:
      x = a == c ? 1.0 : 0.0;
      break;
    default:
      x = a - c;
      break;
    }
    sum = sum + x * x;
  }
  // Differences of 3 and 4 give 25 when squared distances are asked for, else 5.
  return squaredDistance == 1 ? sum : std::sqrt(sum);
}

// ---- network ----------------------------------------------------------------------------------------

VEKKohonenNetwork::VEKKohonenNetwork() = default;

VEKKohonenNetwork::~VEKKohonenNetwork() { clear(); }

void VEKKohonenNetwork::clear() {
  // The passes go before the inputs and clusters they were planned over, and the feeder before its
  // fields.
  distancePass.reset();
  inputPass.reset();
  inputs.clear();
  activations.clear();
  clusters.clear();
  recordFeeder.reset();
  vekNeuralDeleteInputFields(inputFields);
  inputCount = 0;
  neuronCount = 0;
  clusterCount = 0;
  // A negative value makes assignCluster() compute the normaliser again for the next model.
  normalizer = -1.0;
  compatibilityMode = 0;
}

short VEKKohonenNetwork::createRecordFeeder() { return vekNeuralCreateInputFeeder(inputs, inputFields, recordFeeder); }

short VEKKohonenNetwork::computeActivations(const char* rowDocument) {
  if (!recordFeeder || !inputFields)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4483);
  if (recordFeeder->setRecordValues(rowDocument) == -2)
    return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4483);
  if (const short rc = vekNeuralRunPass(inputPass, inputs, *inputFields, compatibilityMode); rc < 0)
    return rc;
  // Distances come last: the clusters' sources point into the activations that the input pass has
  // just set.
  return vekNeuralRunPass(distancePass, clusters);
}

// One continuous input and one with three categories give sqrt(1 + 2), about 1.73.
double VEKKohonenNetwork::computeNormalizer() const {
  double sum = 0.0;
  for (const VEKNeuralInput& input : inputs)
    sum += vekKohonenNormalizerTerm(*input.getNormalization(), compatibilityMode);
  return std::sqrt(sum);
}

void VEKKohonenNetwork::assignCluster(VEKModelAssignedCluster& result) {
  // Without inputs the normaliser is 0, and vekKohonenAssign then sets ids and scores but no
  // qualities or confidence.
  if (normalizer < 0.0)
    normalizer = computeNormalizer();
  vekKohonenAssign(clusters, squaredDistance, normalizer, result);
}

short VEKKohonenNetwork::rewindRecordFeeder() {
  if (recordFeeder && inputFields)
    return recordFeeder->rewind();
  vekNeuralTrace(1, "error while trying to rewind the record feeder");
  return VEKMsg::exception(-2, VEK_COMP_KERNEL, 4471);
}

int VEKKohonenNetwork::getCompareFunction(VEKString name) {
  if (name == "absDiff")
    return VEK_KOHONEN_ABS_DIFF;
  if (name == "delta")
    return VEK_KOHONEN_DELTA;
  if (name == "equal")
    return VEK_KOHONEN_EQUAL;
  // The reader refuses this code for a ClusteringField, but for the ComparisonMeasure it leaves
  // the clusters' default, absDiff, in place.
  return VEK_KOHONEN_UNSUPPORTED;
}
