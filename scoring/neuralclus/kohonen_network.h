// The in-memory model of a centre-based neural clustering model (a Kohonen map stored as a PMML
// ClusteringModel): the inputs with their normalisations, one activation per input neuron, and one
// cluster per output unit with its centre. The input side is that of the neural classification
// network; instead of propagating the activations through layers, each row's activations are compared
// with every cluster centre, and the nearest and next-nearest clusters are reported.
//
// Invariants kept once a network is loaded: the activation block never changes size (the inputs and
// every cluster hold pointers into it); every cluster has one coordinate per input neuron. The
// clusters of a model share their sources and compare functions (the same for every cluster).
#pragma once

#include <memory>
#include <vector>

#include "common/array.h"
#include "common/mem_data.h"
#include "common/string.h"
#include "results/model/lang_context.h"
#include "scoring/neural/neural_network.h"
#include "scoring/neuralclus/kohonen_distance_pass.h"
#include "scoring/result_string.h"

class VEKField;
class VEKDOMDocument;
class VEKDSingleRecordFeeder;

//! How one centre coordinate is compared with its activation.
enum VEKKohonenCompareFunction : int {
  VEK_KOHONEN_ABS_DIFF = 0,     //!< the difference a - c
  VEK_KOHONEN_DELTA = 1,        //!< 0 when a equals c, else 1
  VEK_KOHONEN_EQUAL = 2,        //!< 1 when a equals c, else 0
  VEK_KOHONEN_UNSUPPORTED = 3   //!< any other name; as a coordinate's code: the cluster's default
};

//! A growable array whose elements several owners can hold once: a copy shares the elements, and
//! the first change through one holder gives it its own. Every cluster of a model compares the same
//! activations by the same functions; shared, a large model keeps them once instead of once a cluster.
template <class T>
class VEKKohonenSharedArray {
public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;

  size_t size() const { return elements ? elements->size() : 0; }
  const T& operator[](size_t i) const { return (*elements)[i]; }
  //! Element i for a change: this holder's own from now on.
  T& operator[](size_t i) { return own()[i]; }
  const_iterator begin() const { return all().begin(); }
  const_iterator end() const { return all().end(); }
  void push_back(const T& value) { own().push_back(value); }
  void reserve(size_t n) { own().reserve(n); }
  //! The elements as one vector.
  const std::vector<T>& all() const {
    static const std::vector<T> none;
    return elements ? *elements : none;
  }
  friend bool operator==(const VEKKohonenSharedArray& a, const std::vector<T>& b) { return a.all() == b; }

private:
  std::vector<T>& own() {
    if (!elements)
      elements = std::make_shared<std::vector<T>>();
    else if (elements.use_count() > 1)
      elements = std::make_shared<std::vector<T>>(*elements);
    return *elements;
  }

  std::shared_ptr<std::vector<T>> elements;
};

//! One cluster (output unit of the map): its centre, the activation each coordinate is compared
//! with, and the distance of the current row.
class VEKKohonenCluster {
public:
  //! The Cluster element's name; kept, not reported.
  VEKString name;
  //! Per coordinate, the activation it is compared with (the clusters a model reads share one).
  VEKKohonenSharedArray<const double*> sources;
  //! The centre coordinates.
  std::vector<double> center;
  //! Per coordinate, its compare function code (0, 1 or 2; the clusters a model reads share one).
  VEKKohonenSharedArray<int> compareFunctions;
  //! The code given to a coordinate added with code 3.
  int defaultCompareFunction = VEK_KOHONEN_ABS_DIFF;
  //! 1 for squared Euclidean distances, 0 for plain ones.
  int squaredDistance = 1;
  //! The distance of the current row to the centre.
  double distance = 0.0;

  //! Appends one coordinate; code 3 stores defaultCompareFunction.
  void addCoordinate(const double* activation, const double& value, int code);
  //! The distance of the current activations to the centre. It only reads: the sources and codes a
  //! cluster shares with the others stay shared however many rows it scores.
  double rowDistance() const;
  //! Sets distance for the current activations.
  void computeDistance() { distance = rowDistance(); }
};

//! A centre-based clustering network read from PMML and scored one row document at a time.
class VEKKohonenNetwork {
public:
  VEKKohonenNetwork();
  ~VEKKohonenNetwork();
  VEKKohonenNetwork(const VEKKohonenNetwork&) = delete;
  VEKKohonenNetwork& operator=(const VEKKohonenNetwork&) = delete;

  //! Reads the PMML text and creates the record feeder: 0, or -2 with a message raised.
  short loadPMML(const VEKDMemData& pmml, const VEKLangContext* context);
  //! Reads a parsed document of version "2.0": 0 when complete, else negative with a message raised.
  short loadPMML20(VEKDOMDocument& document);
  //! Reads a parsed document of version "1.1": 0 when complete, else negative with a message raised.
  short loadPMML11(VEKDOMDocument& document);
  //! The code of a compare function name (exact compare); 3 for any unsupported name.
  static int getCompareFunction(VEKString name);

  //! One field per input and the single-record feeder over them: 0, or -2 after 4472.
  short createRecordFeeder();
  //! Reads the row document, sets every activation and every cluster's distance: 0, or -2 after 4483.
  short computeActivations(const char* rowDocument);
  //! Chooses the best and second cluster of the current distances and fills result.
  void assignCluster(VEKModelAssignedCluster& result);
  //! Rewinds the feeder: its status, or -2 after 4471 when there is none.
  short rewindRecordFeeder();
  //! Returns the network to its new state (the distance measure is kept).
  void clear();

  //! The inputs, in order.
  const std::vector<VEKNeuralInput>& getInputs() const { return inputs; }
  //! The number of inputs.
  long getInputCount() const { return inputCount; }
  //! The input-neuron activations.
  const std::vector<double>& getActivations() const { return activations; }
  //! The number of input neurons.
  long getNeuronCount() const { return neuronCount; }
  //! The clusters in document order (cluster id = position + 1).
  const std::vector<VEKKohonenCluster>& getClusters() const { return clusters; }
  //! The number of clusters.
  long getClusterCount() const { return clusterCount; }
  //! The largest Euclidean distance of two encoded rows; -1.0 until the first scored row.
  double getNormalizer() const { return normalizer; }
  //! 1 when the model came from this system's own writers.
  int getCompatibilityMode() const { return compatibilityMode; }
  //! 1 for squared Euclidean distances, 0 for plain ones.
  int getSquaredDistance() const { return squaredDistance; }
  //! The normaliser of the loaded inputs (computed, not cached).
  double computeNormalizer() const;
  //! True when the record feeder and its fields exist.
  bool hasRecordFeeder() const { return recordFeeder && inputFields; }

private:
  class Reader;
  friend class Reader;

  std::vector<VEKNeuralInput> inputs;
  long inputCount = 0;
  std::vector<double> activations;
  long neuronCount = 0;
  std::vector<VEKKohonenCluster> clusters;
  long clusterCount = 0;
  std::unique_ptr<VEKDSingleRecordFeeder> recordFeeder;
  std::unique_ptr<VEKArray<VEKField*>> inputFields;
  //! The distance pass over the clusters, planned on the first scored row after the network was read.
  std::unique_ptr<VEKKohonenDistancePass> distancePass;
  //! The input activations, planned on the first scored row after the network was read.
  std::unique_ptr<VEKNeuralInputPass> inputPass;
  double normalizer = -1.0;
  int compatibilityMode = 0;
  int squaredDistance = 1;
};
