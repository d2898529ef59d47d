// VEKSSegmentationModel, the demographic clustering model of one run: it reads the settings of the
// run, gathers the field statistics in pre-passes, sets up distance units, weights and the
// value-similarity tables, forms segments in timed passes over the records (a record joins the
// segment it scores best with, or opens a new one while the maximum allows), and writes the
// segments into the clustering result. It is the model context its segments read.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/mem_data.h"
#include "common/message.h"
#include "common/timer.h"
#include "kernels/demclus/model_context.h"
#include "kernels/demclus/piecewise_linear.h"
#include "kernels/demclus/segment.h"
#include "kernels/demclus/segment_scorer.h"

class VEKDataInput;
class VEKDClusteringResult;
class VEKDValueMapping;
class VEKField;
class VEKInStatisticsFilter;
class VEKInSampleFilter;
class VEKInputFilter;
class VEKLangContext;
class VEKLookasideBuffer;
class VEKNumericField;
class VEKSFieldSimilarityMatrix;
class VEKSPackedSymMatrix;

//! Kernel phases and the quality measure the clustering kernel reports.
enum VEKSClusteringPhase : long {
  VEK_PHASE_SETUP = 3050,
  VEK_PHASE_STATISTICS = 3051,
  VEK_PHASE_SEGMENTATION = 3052,
  VEK_PHASE_END = 3054,
  VEK_PHASE_FINAL_PASS = 3056
};
constexpr long VEK_QUALITY_MEASURE = 3060;

//! What a run hands the model: the values of the parameter object (nothing here is owned).
struct VEKSModelSettings {
  VEKDataInput* input = nullptr;                           //!< the training records
  const char* miningSettings = nullptr;                    //!< the settings text, for the result
  long maxExecTime = 0;                                    //!< minutes; 0: no limit
  double minPercentData = 100.0;                           //!< the smallest sample, in percent
  long useMode = 0;                                        //!< 0: a model is built
  const VEKArray<char*>* activeFields = nullptr;           //!< active field names
  const VEKArray<char*>* supplementaryFields = nullptr;    //!< supplementary field names
  const VEKArray<int>* activeFieldsSetByUser = nullptr;    //!< parallel to the active fields
  const VEKArray<char*>* statisticsFields = nullptr;       //!< all input fields, input order
  const VEKArray<double>* distanceUnits = nullptr;         //!< by input field; -1.0: none
  const VEKArray<long>* widthUnits = nullptr;              //!< by input field
  const VEKArray<double>* fieldWeights = nullptr;          //!< by input field; null: none
  const VEKArray<long>* weightingFlags = nullptr;          //!< by input field; null: none
  const VEKArray<VEKDValueMapping*>* simMatrixVmps = nullptr; //!< by input field
  VEKDClusteringResult* result = nullptr;                  //!< filled by writeResult
  long maxClusters = 0;                                    //!< 0: the default (10)
  double similarityThreshold = 0.5;                        //!< alpha
  //! 1: re-assignment mode. Each record keeps its segment in a look-aside buffer that the model
  //! puts over the input when the passes begin, so that a later pass can move a record from one
  //! segment to another instead of rebuilding the segments. Nothing the engine runs sets it.
  int reassignRecords = 0;
  //! Where that buffer spools (null: the system's temporary directory).
  const char* spoolDirectory = nullptr;
};

//! The time-control estimate of one phase (see controlTime).
struct VEKSTimeInputs {
  long phase = VEK_PHASE_SETUP;
  double elapsed = 0.0;           //!< E, seconds
  double records = 0.0;           //!< N
  double comparisonsPerRecord = 0; //!< K
  double nA = 0, nF = 0, nX = 0;  //!< active, all and continuous fields
  double c1 = 1e-6, c2 = 2.0;     //!< cost per field and record, relative cost of a comparison
  int64_t visits = 0;             //!< R
  int64_t comparisons = 0;        //!< S
  int64_t readInPass = 0;         //!< r
  int prePasses = 1;              //!< p
  long segments = 0;              //!< m
  int statisticsComplete = 1;
};
struct VEKSTimeEstimate {
  double statTime = 0, trainTime = 0, resultTime = 0;
  double c2 = 2.0;   //!< recalibrated in the segmentation phase
  int64_t predicted = 0; //!< P, seconds
  short known = 1;   //!< 0 for an unknown phase
};
//! The estimates of a phase (no extra passes, no sampling).
VEKSTimeEstimate vekEstimateTime(const VEKSTimeInputs& in);
//! The number of further passes that fit: int((A - P) / (1.2 result)), 1.0 for a zero result.
int64_t vekExtraPasses(double allowed, int64_t predicted, double resultTime);
//! The sample percentage when the predicted time P exceeds the allowed time A: 0 (no sampling)
//! when A/P in percent is below the minimum percentage, else 80 % of it, at least the minimum.
long vekSamplingPercent(int64_t predicted, double allowed, double minPercentData);

class VEKSSegmentationModel : public VEKSModelContext {
public:
  using Segments = std::vector<VEKSSegment*>;

  //! Sets the model up from the settings: status 0 or a positive warning when it is ready,
  //! negative when it is not (then only the destructor may be called).
  VEKSSegmentationModel(short& status, const VEKSModelSettings& settings);
  ~VEKSSegmentationModel() override;
  VEKSSegmentationModel(const VEKSSegmentationModel&) = delete;
  VEKSSegmentationModel& operator=(const VEKSSegmentationModel&) = delete;

  // ---- the model context -------------------------------------------------------------------------
  double getSimilarityThreshold() const override { return threshold; }
  double getModelVersion() const override { return modelVersion; }
  int appliesFieldWeights() const override { return fieldWeightsGiven; }
  int appliesValueWeighting() const override { return valueWeightingGiven; }
  short getFieldWeights(const VEKArray<double>*& continuous, const VEKArray<double>*& discrete,
                        const VEKArray<double>*& categorical) const override;
  short getValueWeights(const VEKArray<VEKSValueWeights*>*& continuous,
                        const VEKArray<VEKSValueWeights*>*& discrete,
                        const VEKArray<VEKSValueWeights*>*& categorical) const override;
  const VEKSimilarityMatrix* getCategoricalMatrix(long f) const override;
  const VEKSimilarityMatrix* getDiscreteMatrix(long f) const override;
  const VEKSGaussTable* getGaussTable(long f) const override;
  const VEKNumericField* getContinuousField(long f) const override { return contFields.get(f); }

  // ---- passes --------------------------------------------------------------------------------------
  //! Statistics pre-pass n (1 or 2).
  short doPrePass(int n);
  //! The time control of the current phase; extraPasses (may be null) receives the further passes
  //! that fit in the allowed time.
  short controlTime(int32_t* extraPasses);
  //! The cost per field and record from the database system.
  void getMachineFactor();
  //! The first record of the input becomes the first segment.
  short createFirstSegment();
  //! Assigns the current record (type 1 may open a segment, 2 never does); notAssigned receives 1
  //! when a record of type 2 joined nothing.
  short processOneRecord(int32_t unused, int32_t type, int32_t* notAssigned);
  //! One pass from the current record on.
  short doPass(int32_t writeRecords);
  //! The segmentation passes and the final pass.
  short doSegmentation();
  //! Chooses the segments the coming pass fills.
  void prepareSegmentsOfPass();

  // ---- similarity tables and quality ---------------------------------------------------------------
  void createSimilarityMatrices();
  void applyUserSimilarityMatrices();
  short constructGlobalSegment();
  void calcMinPercOfMovedRecords();
  long fewRecordsMoved() const { return passCounter > 1 && movedFraction < minMovedFraction ? 1 : 0; }
  double computeQuality(double& sim, double& total, double& quality);
  double segmentSimilarity(VEKSSegment* a, VEKSSegment* b);
  void computeSegmentSimilarities();
  void traceFieldQualities();

  // ---- result exchange -----------------------------------------------------------------------------
  short initResultFields();
  //! New mappings, one per centre field; the caller owns the array and the mappings.
  VEKArray<VEKPiecewiseLinear*>* createFieldScales();
  //! One cluster per non-empty segment: type 2 the model's clusters, 1 those of the final pass.
  short createResultClusters(int32_t type);
  //! A new array with the centre vector of the segment; the caller owns it.
  VEKArray<double>* segmentFieldMeans(const VEKSSegment& segment) const;
  short writeResult();
  //! Appends one segment per model cluster of the result, made from the cluster's statistics of
  //! the model's fields: the last status (a segment that cannot be made is left out).
  short createSegmentsFromResult(VEKDClusteringResult* result);

  // ---- a stored model, rebuilt to apply it or to convert it --------------------------------------
  //! A model that takes its fields, units, weights, matrices and segments from a stored clustering
  //! result instead of from training records (applyMode 2 for applying and converting): status 0,
  //! or -2 when the segment array cannot be allocated (the exception is thrown on).
  VEKSSegmentationModel(short& status, int applyMode);
  //! Rebuilds the model from the PMML of a stored result (kept, not copied; it must outlive the call)
  //! and computes every segment's reference score; result receives the result read (the caller's,
  //! also on failure). The merged status.
  short loadForApply(VEKDMemData pmml, const VEKLangContext* context, VEKDClusteringResult*& result);
  //! Rebuilds the model from an old result text file, the value-similarity tables that follow it
  //! included, and takes over the result's passes and quality; result as for loadForApply.
  short loadFromOldFile(const char* fileName, VEKDClusteringResult*& result);
  //! Reads the result (from the kept PMML, or from the old file) and takes over its fields, distance
  //! units, field weights and value weighting; result receives it in every case.
  short loadClusteringResult(VEKDClusteringResult*& result);
  //! The similarity tables, value weights, one segment per cluster and the global segment.
  short prepareFromResult(VEKDClusteringResult* result);
  //! The reference score of every segment, in segment order.
  const VEKArray<double>& getReferenceScores() const { return referenceScores; }
  //! The best and the second-best segment of the last processOneRecord (-1: none) with their
  //! Condorcet values; the similarity sums are those the segments kept of the comparison.
  long getBestSegment() const { return bestSegment; }
  long getSecondSegment() const { return secondSegment; }
  double getBestScore() const { return bestScore; }
  double getSecondScore() const { return secondScore; }
  //! The active fields by kind (the result's; the feeder writes each row's values into them).
  const VEKArray<VEKNumericField*>& getContinuousFields() const { return contFields; }
  const VEKArray<VEKNumericField*>& getDiscreteFields() const { return discFields; }
  const VEKArray<VEKCategoricalField*>& getCategoricalFields() const { return catFields; }
  //! Gives result the model's normalised centre fields and each of its clusters the centre vector of
  //! its segment (clusters and segments in the same order): the status of storing the fields.
  short giveResultCentres(VEKDClusteringResult* result);
  //! 1 when old-file loading read value-similarity tables.
  int readOldMatrices() const { return oldMatricesRead; }
  //! The discrete and categorical similarity tables of the model by field position (null: none).
  VEKSFieldSimilarityMatrix* modelDiscreteMatrix(long f) const;
  VEKSFieldSimilarityMatrix* modelCategoricalMatrix(long f) const;

  // ---- what the run found (read by the kernel and the tests) ---------------------------------------
  const Segments& getSegments() const { return segments; }
  VEKSSegment* getGlobalSegment() const { return globalSegment; }
  long getPassCounter() const { return passCounter; }
  long getNumberOfPasses() const { return numberOfPasses; }
  double getMovedFraction() const { return movedFraction; }
  double getLastQuality() const { return lastQuality; }
  long getNumberOfRecords() const { return numberOfRecords; }
  long getRecordsWithoutValues() const { return recordsWithoutValues; }
  int64_t getPredictedTime() const { return predictedTime; }
  long getMaxClusters() const { return maxClusters; }
  const VEKArray<char*>& getActiveNames() const { return *activeNames; }
  const VEKArray<char*>& getSupplementaryNames() const { return *suppNames; }
  const VEKArray<char*>& getStatisticsNames() const { return *statNames; }
  const VEKArray<double>& getContinuousUnits() const { return *contUnits; }
  const VEKArray<double>& getDiscreteUnits() const { return *discUnits; }
  const VEKArray<double>* getCategoricalFieldWeights() const { return catFieldWeights.get(); }
  const VEKSPackedSymMatrix* getSegmentSimilarities() const { return segmentSimilarities.get(); }
  //! Re-assignment mode: records that joined and that left each segment (null in other modes).
  const VEKArray<long>* getJoinedCounts() const { return joinedCounts.get(); }
  const VEKArray<long>* getLeftCounts() const { return leftCounts.get(); }
  //! Re-assignment mode: the buffer that replays the records with their stored segment (the
  //! record-state field) once the passes began; its spools live as long as the model.
  VEKLookasideBuffer* getLookasideBuffer() const { return lookaside.get(); }
  const VEKNumericField* getRecordStateField() const { return recordState.get(); }
  //! Sets the model version (the result's, normally); selects the old variants below 8.1.
  void setModelVersion(double version) { modelVersion = version; }

private:
  short setUp(const VEKSModelSettings& settings);
  void elimFields();
  void splitFieldsByKind();
  short dropLowVariabilityFields();
  void createPerFieldArrays();
  short computeDistanceUnits();
  void prepareWeighting();
  void distributeFieldWeights();
  void createValueWeights();
  void applyValueWeights();
  void createCategoricalMatrices();
  void createDiscreteMatrices();
  void warnManyValues(const VEKField* field, long values);
  //! A status update: 3180 when it answers a cancel request (or there is no message facility).
  short cancelCheck(int answer);
  //! Reports fraction when it passed the last reported progress by a percent; in between, every
  //! statusPoll units, the cheap status check (a pass over a wide model is slow per record).
  short reportProgress(double fraction);
  int histogramsComplete() const;
  short failedRead(long state);
  VEKSSegment* newSegment(short& rc);
  void addRecordTo(VEKSSegment* segment);
  void swapPassSegments();
  void dropEmptySegments();
  void releaseSegments();
  short startLookasideBuffer();
  short storeRecordSegment(double segment);
  template <class F>
  void forEachActiveField(F&& visit) const;

  VEKSModelSettings settings;
  std::unique_ptr<VEKArray<char*>> activeNames;
  std::unique_ptr<VEKArray<char*>> suppNames;
  std::unique_ptr<VEKArray<char*>> statNames;
  // The six field arrays (the fields stay the input's).
  VEKArray<VEKNumericField*> contFields{nullptr, 2};
  VEKArray<VEKNumericField*> discFields{nullptr, 2};
  VEKArray<VEKCategoricalField*> catFields{nullptr, 2};
  VEKArray<VEKNumericField*> suppContFields{nullptr, 2};
  VEKArray<VEKNumericField*> suppDiscFields{nullptr, 2};
  VEKArray<VEKCategoricalField*> suppCatFields{nullptr, 2};
  // Similarity tables by field position.
  std::vector<std::unique_ptr<VEKSFieldSimilarityMatrix>> catMatrices;
  std::vector<long> catMatrixFlags;
  std::vector<std::unique_ptr<VEKSFieldSimilarityMatrix>> discMatrices;
  VEKArray<VEKSGaussTable*> gaussTables{nullptr, 2};
  std::vector<std::unique_ptr<VEKSFieldSimilarityMatrix>> userCatMatrices;
  std::vector<std::unique_ptr<VEKSFieldSimilarityMatrix>> userDiscMatrices;
  std::unique_ptr<VEKSPackedSymMatrix> segmentSimilarities;
  // Re-assignment mode only: per segment, the records that joined and that left it.
  std::unique_ptr<VEKArray<long>> joinedCounts, leftCounts;

  double threshold = 0.5;
  long maxClusters = 0;
  long useMode = 0;
  long modeWord = 3;
  long numberOfPasses = 2;
  double minMovedFraction = 2.0;
  double movedFraction = 0.0;
  long passCounter = 0;
  Segments segments;
  Segments* passSegments = &segments;
  Segments freshSegments;
  VEKSSegment* globalSegment = nullptr;
  std::unique_ptr<VEKArray<double>> catFieldWeights, discFieldWeights, contFieldWeights;
  std::unique_ptr<VEKArray<long>> catWeightingKinds, discWeightingKinds, contWeightingKinds;
  VEKArray<VEKSValueWeights*> catValueWeights{nullptr, 2};
  VEKArray<VEKSValueWeights*> discValueWeights{nullptr, 2};
  VEKArray<VEKSValueWeights*> contValueWeights{nullptr, 2};
  std::unique_ptr<VEKArray<double>> contUnits, discUnits;
  std::unique_ptr<VEKArray<double>> activeUnits;
  std::unique_ptr<VEKArray<long>> activeWidthTypes;
  std::unique_ptr<VEKArray<double>> activeWeights;
  std::unique_ptr<VEKArray<long>> activeFlags;
  double modelVersion = VEK_CURRENT_SIMILARITY_VERSION;
  int fieldWeightsGiven = 0;
  int valueWeightingGiven = 0;

  // The inputs: the base (the settings'), the values read as the model writes them, a sample
  // filter over it, the statistics filter on top.
  VEKDataInput* input = nullptr;
  std::unique_ptr<VEKInputFilter> writtenValues;
  std::unique_ptr<VEKInSampleFilter> sampleFilter;
  std::unique_ptr<VEKInStatisticsFilter> statisticsFilter;
  int statisticsComplete = 0;
  int prePassNumber = 1;
  // Re-assignment mode only: the record-state field (a record's stored segment; -1 before the
  // record was first assigned, -2 when it was left unassigned), the buffer that keeps it with the
  // record, and the input below that buffer.
  std::unique_ptr<VEKNumericField> recordState;
  std::unique_ptr<VEKLookasideBuffer> lookaside;
  VEKDataInput* spooledInput = nullptr;

  // Passes, time and progress.
  VEKTimer timer;
  long phase = VEK_PHASE_SETUP;
  long iteration = 1;
  double progress = 0.0;
  VEKStatusPoll statusPoll{64};
  double allowedTime = 0.0;
  int64_t predictedTime = 0;
  double costPerFieldAndRecord = 1e-6;
  double comparisonCost = 2.0;
  int64_t recordVisits = 0;
  int64_t comparisons = 0;
  int64_t readInPass = 0;
  long numberOfRecords = 0;
  long recordsWithoutValues = 0;
  int finalPass = 0;
  int droppedSegments = 0;
  long statusMessage = 0;
  long bestSegment = -1;
  double bestScore = 0.0;
  long secondSegment = -1;
  double secondScore = 0.0;
  double lastQuality = 0.0;
  double qualitySim = 0.0, qualityTotal = 0.0;

  // A stored model: where it comes from, and what applying it reads.
  VEKDMemData applyPmml{};
  const VEKLangContext* applyContext = nullptr;
  std::string oldResultFile;
  int oldMatricesRead = 0;
  std::vector<std::pair<const VEKField*, std::shared_ptr<VEKSFieldSimilarityMatrix>>> pendingMatrices;
  VEKArray<double> referenceScores{0.0, 2};
  // Compares each applied row with all segments at once; the segments no longer change.
  std::unique_ptr<VEKSSegmentScorer> applyScorer;
  short loadAndPrepare(VEKDClusteringResult*& result);
  short readMatrixBlock(std::istream& in);
  short takeDistanceUnits(const VEKDClusteringResult& result);
  short takeWeights(const VEKDClusteringResult& result);
  void takeStoredMatrices(const VEKDClusteringResult& result);
};

//! Two statuses of consecutive steps as one: 0 gives way to everything, 1 to everything but 0, and
//! of two others the smaller wins.
inline short vekMergeStatus(short earlier, short later) {
  if (earlier == 0 || (later != 0 && (earlier == 1 || (later != 1 && later <= earlier))))
    return later;
  return earlier;
}
