// VEKDPredictionResult, a radial-basis-function prediction model: the statistics result of its
// fields whose partitions are the model's regions (VEKDRegion: weight, error figures, parent,
// centre, variances and co-variances), the quantiles and the mean of the predicted value, the
// predicted field and the numbers and arrays its prediction kernel carries. It is written and read
// as the prediction result text (read in versions 1.0, 2.0 and 6.1) and as an RBFModel document.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "results/descr_stats_result.h"

class VEKDPredictionResult;

//! Kinds of regions; any other kind is carried along and written without a PMML type.
enum VEK_RegionKind : long {
  VEK_RK_BRANCH = 1,   //!< branch region (as is kind 0)
  VEK_RK_CONSTANT = 2, //!< constant region
  VEK_RK_LEAF = 3,     //!< leaf region
  VEK_RK_QUANTILE = 4  //!< quantile region: a QuantileRegion instead of a Region in PMML
};

//! A region of a prediction model: a partition of the result with the figures of the region.
class VEKDRegion : public VEKDBasicPartition {
public:
  //! All numbers 0, no name, no parent name, no arrays, kind 0; registered nowhere.
  VEKDRegion();
  //! An empty partition of the result with weight 1.0, no arrays and an empty parent name.
  VEKDRegion(short& rc, const char* name, VEKDPredictionResult* result, long kind);
  //! A partition with copies of the statistics and of the arrays (null: none), a copy of the parent
  //! name (null: empty), the weight and the kind; rc is the partition's status.
  VEKDRegion(short& rc, const char* name, VEKDPredictionResult* result,
             const VEKArray<VEKContinuousStatistics*>* continuous, const VEKArray<VEKDiscreteStatistics*>* discrete,
             const VEKArray<double>* centers, const VEKArray<double>* coVariances,
             const VEKArray<double>* variances, const char* parentName, double weight, long kind);
  ~VEKDRegion() override;

  //! The arrays; an empty one (count 0, default 0.0) is created first when the region has none.
  VEKArray<double>* getCenters() { return ensure(centers); }
  VEKArray<double>* getVariances() { return ensure(variances); }
  VEKArray<double>* getCoVariances() { return ensure(coVariances); }

  //! The one real per partition of the oldest text form.
  double regionValue = 0.0;
  double weight = 0.0;
  double rootMeanSquaredError = 0.0;
  double averageError = 0.0;
  double maxError = 0.0;
  double normalizedError = 0.0;
  //! Name of the parent region; empty when none.
  std::string parentName;
  long kind = 0;
  std::unique_ptr<VEKArray<double>> centers;
  std::unique_ptr<VEKArray<double>> coVariances;
  std::unique_ptr<VEKArray<double>> variances;

private:
  static VEKArray<double>* ensure(std::unique_ptr<VEKArray<double>>& a) {
    if (!a)
      a = std::make_unique<VEKArray<double>>(0.0, 2);
    return a.get();
  }
};

class VEKDPredictionResult : public VEKDBasicDescrStatsResult {
public:
  using DoubleArray = VEKArray<double>;
  using LongArray = VEKArray<long>;

  //! An empty result, application version 0.0.
  VEKDPredictionResult();
  //! A new result to be written to the named file (2024 for no file name); version 6.1.
  VEKDPredictionResult(short& rc, const char* name, const char* resultFile, long modelCode);
  //! Reads the result text file, then its trailing text and data sample.
  VEKDPredictionResult(short& rc, const char* resultFile);
  //! Reads the result text from the file opened into the caller's stream.
  VEKDPredictionResult(short& rc, const char* resultFile, std::ifstream& stream);
  //! Reads the result text from the stream.
  VEKDPredictionResult(short& rc, std::istream& in, const char* resultFile);
  ~VEKDPredictionResult() override;

  // ---- predicted field and quantiles ------------------------------------------------------------
  //! Stores a copy of the name and marks that field predicted (-2): 0, or the status of 2118. Null
  //! only clears the stored name.
  short setPredictedFieldName(const char* name);
  //! The stored name, else the name of the field with indicator -2, else null.
  const char* getPredictedFieldName() const;
  //! Each replaces its array by a copy of the argument (null: none).
  void setQuantileLabels(const DoubleArray* labels) { copyInto(quantileLabels, labels); }
  void setQuantileValues(const DoubleArray* values) { copyInto(quantileValues, values); }
  void setQuantileAux(const DoubleArray* values) { copyInto(quantileAux, values); }
  //! A new array (the caller frees it, not the regions) of the regions of kind 4 in partition
  //! order; null when the result has no partition list.
  VEKArray<VEKDRegion*>* getQuantileRegions() const;

  // ---- result text (prediction_result.cpp) ------------------------------------------------------
  //! Reads the whole prediction text (versions 1.0, 2.0 and 6.1).
  short readResultsText(std::istream& in);
  //! Writes the result file: the text, then trailing text and data sample.
  short writeResults();
  //! Writes the text from the result-file header to the last region (version 6.1).
  short writeResultsText(std::ostream& out);

  // ---- RBFModel document (rbf_pmml.cpp) ---------------------------------------------------------
  //! Writes the RBFModel document: 0 or a negative status.
  short saveResultsXML(VEKUXMLostream& out);
  //! saveResultsXML into the named file (truncated) at 16 significant digits.
  short saveResultsXML(const char* fileName);
  //! Reads an RBFModel document held in memory into the result.
  short loadResultXML(VEKDMemData document, const VEKLangContext* context);
  //! The quantile regions as QuantileRegion elements with their errors and partitions; 0.
  short writeQuantileRegions(VEKUXMLostream& out);
  //! Reads the quantile labels, values and regions of a document; 0 when it has none.
  short readQuantiles(VEKDOMDocument& document);

  // ---- virtual operations -------------------------------------------------------------------
  short writeExtensions(VEKUXMLostream&) override { return 0; }
  short writeResultXML(VEKUXMLostream& out) override { return saveResultsXML(out); }
  short loadResults(VEKDMemData document, const VEKLangContext* context) override {
    return loadResultXML(document, context);
  }

  // ---- the model as the prediction kernel carries it ----------------------------------------
  //! The result-level value of the statistics body.
  double bodyValue = 0.0;
  //! First number of the model line (2 after an RBFModel was read).
  long modelCode = 0;
  //! Second to fifth numbers of the model line (-1.0 each after an RBFModel was read).
  double modelFigures[4] = {0.0, 0.0, 0.0, 0.0};
  //! Number of predicted values (of categorical predicted values after an RBFModel was read).
  long predictedValueCount = 1;
  long modelCount = 0;
  std::unique_ptr<DoubleArray> quantileLabels;
  std::unique_ptr<DoubleArray> quantileValues;
  std::unique_ptr<DoubleArray> quantileAux;
  long auxCount1 = 0;
  long auxCount2 = 0;
  std::unique_ptr<LongArray> auxIndexes1;
  std::unique_ptr<LongArray> auxIndexes2;
  std::unique_ptr<DoubleArray> auxReals;
  double meanPredictedValue = 0.0;
  //! Values of the categorical predicted field as read from an RBFModel; none when not read.
  std::optional<std::vector<std::string>> categoricalPredictedValues;

private:
  static void copyInto(std::unique_ptr<DoubleArray>& member, const DoubleArray* source) {
    member.reset(source ? new DoubleArray(*source) : nullptr);
  }
  short readCurrentForm(std::istream& in);
  short readModelPart(std::istream& in, const std::string& version);
  short readClusteringForm(std::istream& in);
  //! A region of a partition the body named (weight 0.0, kind 0); null with rc negative when it
  //! cannot be made.
  VEKDRegion* bodyRegion(short& rc, const char* name, const VEKArray<VEKContinuousStatistics*>* continuous,
                         const VEKArray<VEKDiscreteStatistics*>* discrete);
  short writeModel(VEKUXMLostream& out);
  short writeRegion(VEKUXMLostream& out, VEKDRegion& region);
  short writeCategoricalPredictedValues(VEKUXMLostream& out, short status);
  short readRegions(VEKDOMDocument& document);
  short readRegion(VEKDOMDocument& document, PMMLNode element);
  //! Reads the Partition child of element and makes a region of it with the given figures: the
  //! status (the region is made only when it is not negative).
  short regionOfPartition(VEKDOMDocument& document, PMMLNode element, const char* name, const VEKArray<double>* centers,
                          const VEKArray<double>* coVariances, const VEKArray<double>* variances,
                          const char* parentName, double weight, long kind, VEKDRegion*& region);
  short readCategoricalPredictedValues(VEKDOMDocument& document);
  void numberActiveFields();

  std::optional<std::string> predictedFieldName;
};
