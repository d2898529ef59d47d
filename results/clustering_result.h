// VEKDClusteringResult, the result of a clustering run: the statistics result of its fields and
// partitions extended by the clusters (VEKDCluster: quality, centre, per-field qualities, use mode),
// the similarity of the clusters, per-field weights, distance units, value-weighting types and
// qualities, and the clustering result text that stores all of it line by line.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/matrix.h"
#include "results/descr_stats_result.h"

class VEKSimilarityMatrix;
class VEKDClusteringResult;

//! How a field's values are weighted; the PMML texts are those of weightingTypeText.
enum VEK_WeightingType : int32_t {
  VEK_WT_NONE = 0,
  VEK_WT_INFO = 1,
  VEK_WT_PROB = 2,
  VEK_WT_COMP_INFO = 3,
  VEK_WT_COMP_PROB = 4
};

//! In which cluster lists a new cluster is registered.
enum VEK_ClusterUseMode : int32_t {
  VEK_CU_BOTH = 0,        //!< both lists, clusters first
  VEK_CU_FINAL_PASS = 1,  //!< the final-pass list only
  VEK_CU_MODEL = 2        //!< the model's clusters list only
};

//! The PMML text of a weighting type; null for none and unknown codes.
const char* weightingTypeText(long type);

//! A cluster: a partition with a quality, a centre vector and per-field qualities.
class VEKDCluster : public VEKDBasicPartition {
public:
  //! Empty cluster, registered nowhere.
  VEKDCluster();
  //! A cluster with copies of the statistics; registered with the result by its use mode.
  VEKDCluster(short& rc, const char* name, VEKDClusteringResult* result,
              const VEKArray<VEKContinuousStatistics*>* continuous,
              const VEKArray<VEKDiscreteStatistics*>* discrete, VEK_ClusterUseMode mode);
  //! A cluster without statistics; registered with the result by its use mode.
  VEKDCluster(short& rc, const char* name, VEKDClusteringResult* result, VEK_ClusterUseMode mode);
  ~VEKDCluster() override;

  //! Replaces the centre by a copy of a non-empty array (else none).
  void setCenterVector(const VEKArray<double>* center);
  //! Replaces the per-field qualities by a copy of a non-empty array (else none); 0.
  short setDiscrFieldCondorcetValues(const VEKArray<double>* values);
  short setContFieldCondorcetValues(const VEKArray<double>* values);
  //! The centre as a PMML Array of reals; 1 without writing when there is none.
  short writeCenterVector(VEKUXMLostream& out) const;

  const VEKArray<double>* getCenterVector() const { return centerVector.get(); }
  const VEKArray<double>* getDiscrFieldCondorcetValues() const { return discrFieldCondorcetValues.get(); }
  const VEKArray<double>* getContFieldCondorcetValues() const { return contFieldCondorcetValues.get(); }
  VEK_ClusterUseMode getUseMode() const { return useMode; }

  //! The cluster's quality; 0 when not set.
  double quality = 0.0;

private:
  friend class VEKDClusteringResult;
  void registerWith(short rc, VEKDClusteringResult* result);

  std::unique_ptr<VEKArray<double>> centerVector;
  std::unique_ptr<VEKArray<double>> discrFieldCondorcetValues;
  std::unique_ptr<VEKArray<double>> contFieldCondorcetValues;
  VEK_ClusterUseMode useMode = VEK_CU_BOTH;
  long validity = 3838;
};

class VEKDClusteringResult : public VEKDBasicDescrStatsResult {
public:
  using DoubleArray = VEKArray<double>;
  using WeightingArray = VEKArray<VEK_WeightingType>;

  //! An empty result of application version 8.1 (a kernel run fills it).
  VEKDClusteringResult();
  //! An empty result with a name and the result file to be written (2024 for no file name).
  VEKDClusteringResult(short& rc, const char* name, const char* resultFile);
  //! Reads the result text file, then its trailing text and data sample.
  VEKDClusteringResult(short& rc, const char* resultFile);
  //! Reads the result text from the file opened into the caller's stream.
  VEKDClusteringResult(short& rc, const char* resultFile, std::ifstream& stream);
  //! Reads the result text from the stream.
  VEKDClusteringResult(short& rc, std::istream& in, const char* resultFile);
  ~VEKDClusteringResult() override;

  //! Sets the kind of clustering (10 to 12 demographic, 13 to 15 centre-based).
  void setResultType(VEK_ResultType type) { ivResultType = type; }

  // ---- setters ---------------------------------------------------------------------------------
  //! n > 0 stored; else 2079 and -2.
  short setNbOfPasses(long n);
  //! A symmetric matrix with at least as many rows as final-pass clusters is copied; else 2080/2081.
  short setClusterSimilarities(const VEKMatrix<double>& m);
  //! Each stores a copy of a non-empty array, else none; 0.
  short setContFieldDistanceUnits(const DoubleArray* a) { return store(contFieldDistanceUnits, a); }
  short setDiscrFieldDistanceUnits(const DoubleArray* a) { return store(discrFieldDistanceUnits, a); }
  short setDiscrFieldCondorcetValues(const DoubleArray* a) { return store(discrFieldCondorcetValues, a); }
  short setContFieldCondorcetValues(const DoubleArray* a) { return store(contFieldCondorcetValues, a); }
  short setDiscrFieldWeights(const DoubleArray* a) { return store(discrFieldWeights, a); }
  short setContFieldWeights(const DoubleArray* a) { return store(contFieldWeights, a); }
  short setDiscrValueWeightingTypes(const WeightingArray* a) { return store(discrValueWeightingTypes, a); }
  short setContValueWeightingTypes(const WeightingArray* a) { return store(contValueWeightingTypes, a); }
  //! Takes ownership of the centre fields (and their elements), freeing the previous ones.
  short setAndManageCenterFields(VEKArray<VEKDNormalizedField*>* fields);
  short setAuxiliaryValue(double value) {
    auxiliaryValue = value;
    return 0;
  }
  //! Takes the partitions of frequency 0 or less out of the partitions (not deleted, lists kept).
  void removeEmptyClusters();

  // ---- getters ---------------------------------------------------------------------------------
  const VEKMatrix<double>& getClusterSimilarities() const { return clusterSimilarities; }
  const VEKArray<VEKDCluster*>* getClusters() const { return clusters.get(); }
  const VEKArray<VEKDCluster*>* getFinalPassClusters() const { return finalPassClusters.get(); }
  long getNbOfPasses() const { return nbOfPasses; }
  double getAuxiliaryValue() const { return auxiliaryValue; }
  const DoubleArray* getContFieldDistanceUnits() const { return contFieldDistanceUnits.get(); }
  const DoubleArray* getDiscrFieldDistanceUnits() const { return discrFieldDistanceUnits.get(); }
  const DoubleArray* getDiscrFieldCondorcetValues() const { return discrFieldCondorcetValues.get(); }
  const DoubleArray* getContFieldCondorcetValues() const { return contFieldCondorcetValues.get(); }
  const DoubleArray* getDiscrFieldWeights() const { return discrFieldWeights.get(); }
  const DoubleArray* getContFieldWeights() const { return contFieldWeights.get(); }
  const WeightingArray* getDiscrValueWeightingTypes() const { return discrValueWeightingTypes.get(); }
  const WeightingArray* getContValueWeightingTypes() const { return contValueWeightingTypes.get(); }
  const VEKArray<VEKDNormalizedField*>* getCenterFields() const { return centerFields.get(); }

  // ---- text and files --------------------------------------------------------------------------
  //! Writes the clustering result text: -2 when the stream failed after the type line, else the
  //! body writer's status.
  short writeResultsText(std::ostream& out);
  //! Reads the current text (versions 6.2, 6.1, 2.0) or the older headerless one (1.0, 1.1).
  short readResultsText(std::istream& in);
  //! Writes the ClusteringModel document: 0, or the first negative status.
  short saveResultsXML(VEKUXMLostream& out);
  //! saveResultsXML into the named file (truncated) at the stream's default precision.
  short saveResultsXMLToFile(const char* file);
  //! Writes the PMML model and then trailing text and data sample into the result file.
  short saveResults();

  // ---- virtual operations ----------------------------------------------------------------------
  short writeExtensions(VEKUXMLostream&) override { return 0; }
  //! The ClusteringModel document (saveResultsXML).
  short writeResultXML(VEKUXMLostream& out) override { return saveResultsXML(out); }
  // ---- PMML import (clustering_import.cpp) ------------------------------------------------------
  //! Parses the ClusteringModel document in the context's encoding and reads it: the parse's
  //! negative status, else that of loadResults(document).
  short loadResults(VEKDMemData pmml, const VEKLangContext* context) override;
  //! Reads a parsed ClusteringModel document into the result: 0, the largest warning, or the first
  //! negative status (the result keeps what was read before it).
  short loadResults(VEKDOMDocument document);
  //! The ComparisonMeasure of the ClusteringModel: its default compare function and checks.
  short readComparisonMeasure(VEKDOMDocument document, PMMLNode model);
  //! The ClusteringField elements: weights, distance units, weighting types, qualities, matrices.
  short readClusteringFields(VEKDOMDocument document, PMMLNode model);
  //! The Cluster children of the ClusteringModel (model clusters, use mode 2).
  short readClusters(VEKDOMDocument document, PMMLNode model);
  //! One Cluster element with its statistics, quality and, for own documents, twin and qualities.
  short readCluster(VEKDOMDocument document, PMMLNode cluster, long index, VEK_ClusterUseMode mode,
                    const char* parentName);

  //! The compare function of the ComparisonMeasure read last; none when absent.
  std::optional<std::string> defaultCompareFunction;

  //! The model's quality (x-quality); 0 when not set.
  double quality = 0.0;
  //! Value-comparison matrix of each categorical field by position (null entries: none); the
  //! array is owned, the matrices are not.
  std::unique_ptr<VEKArray<VEKSimilarityMatrix*>> comparisonMatrices;
  //! The comparison matrices an import created; freed with the result.
  std::vector<std::shared_ptr<VEKSimilarityMatrix>> importedMatrices;

private:
  friend class VEKDCluster;
  template <class A>
  static short store(std::unique_ptr<A>& member, const A* source) {
    member.reset(source && source->count > 0 ? new A(*source) : nullptr);
    return 0;
  }
  void initialiseMembers();
  void registerCluster(VEKDCluster* cluster, VEK_ClusterUseMode mode);
  short readCurrentForm(std::istream& in);
  short readOlderForm(std::istream& in);
  short writeModel(VEKUXMLostream& out);
  void writeSimilarityExtension(VEKUXMLostream& out) const;
  void writeComparisonMeasure(VEKUXMLostream& out) const;
  void writeClusteringFields(VEKUXMLostream& out) const;
  short writeCenterFields(VEKUXMLostream& out) const;
  short writeClusters(VEKUXMLostream& out) const;
  short writeCluster(VEKUXMLostream& out, const VEKDCluster& cluster, const VEKDCluster* twin, bool named) const;
  short readClusterTail(std::istream& in, int withWeights, const VEKArray<char*>* names,
                        ContinuousArrays* continuous, DiscreteArrays* discrete);

  VEKMatrix<double> clusterSimilarities;
  std::unique_ptr<DoubleArray> contFieldDistanceUnits;
  std::unique_ptr<DoubleArray> discrFieldDistanceUnits;
  std::unique_ptr<DoubleArray> discrFieldCondorcetValues;
  std::unique_ptr<DoubleArray> contFieldCondorcetValues;
  std::unique_ptr<VEKArray<VEKDCluster*>> clusters;
  std::unique_ptr<VEKArray<VEKDCluster*>> finalPassClusters;
  long nbOfPasses = 0;
  double auxiliaryValue = 0.0;
  std::unique_ptr<VEKArray<VEKDNormalizedField*>> centerFields;
  std::unique_ptr<DoubleArray> discrFieldWeights;
  std::unique_ptr<DoubleArray> contFieldWeights;
  std::unique_ptr<WeightingArray> discrValueWeightingTypes;
  std::unique_ptr<WeightingArray> contValueWeightingTypes;
  long validity = 890;
};
