// VEKDBasicDescrStatsResult, the result that carries descriptive statistics of its fields once for
// all records and once per named partition (VEKDBasicPartition), base of the clustering,
// classification, quantile and prediction results: the common body of their result text files,
// the statistics PMML pieces (Partition, DerivedField, the standalone BivariateStats document),
// the transfer of stored statistics into the fields of a new run and the factory that loads a
// result text file by its result type. Numbers are written and read in the C form whatever locale
// the process, the thread or the stream has.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>

#include <xercesc/util/XercesDefs.hpp>

#include "results/result.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

class VEKDOMDocument;
class VEKDBasicDescrStatsResult;
class VEKDFTestResult;
class VEKDChiSquareTestResult;

//! A piecewise-linear normalisation of a field (or the indicator of one category value) as the
//! clustering model writes it into a DerivedField.
struct VEKDNormalizedField {
  //! The normalised field (not owned); its name is written.
  const VEKField* field = nullptr;
  //! Non-null: the field is an indicator of this category value.
  const char* categoryValue = nullptr;
  //! Number of points of the normalisation.
  long pointCount = 0;
  //! Input value of each point ("orig").
  VEKArray<double> inputValues{0.0, 2};
  //! Normalised value of each point ("norm").
  VEKArray<double> normalizedValues{0.0, 2};
};

//! A named subset of a result's records with its own statistics per field.
class VEKDBasicPartition {
public:
  //! All members null.
  VEKDBasicPartition();
  //! An empty partition for a run that counts records into it; registered with the result on rc 0.
  VEKDBasicPartition(short& rc, const char* name, VEKDBasicDescrStatsResult* result);
  //! A partition with copies of the given statistics (one per field of each kind, same order);
  //! registered with the result on rc 0.
  VEKDBasicPartition(short& rc, const char* name, VEKDBasicDescrStatsResult* result,
                     const VEKArray<VEKContinuousStatistics*>* continuous,
                     const VEKArray<VEKDiscreteStatistics*>* discrete);
  VEKDBasicPartition(const VEKDBasicPartition&) = delete;
  VEKDBasicPartition& operator=(const VEKDBasicPartition&) = delete;
  //! Leaves its result's list (only this entry) and frees its name and statistics.
  virtual ~VEKDBasicPartition();

  //! The name; null when none.
  const char* getName() const { return ivName ? ivName->c_str() : nullptr; }
  //! Replaces the name by a copy; null clears it.
  void setName(const char* name);
  //! Counts the current record of the result's fields into the partition.
  void update();
  //! Marks the discrete statistics complete and completes the continuous ones.
  void complete();
  //! The number of records: the largest total count among its statistics (0 without any).
  long getFrequency() const;
  //! The discrete statistics, one per categorical field (may be null).
  const VEKArray<VEKDiscreteStatistics*>* getDiscreteStatistics() const { return ivDiscrete.get(); }
  //! The continuous statistics, one per numeric field (may be null).
  const VEKArray<VEKContinuousStatistics*>* getContinuousStatistics() const { return ivContinuous.get(); }
  //! The result the partition belongs to (may be null).
  VEKDBasicDescrStatsResult* getResult() const { return ivResult; }

private:
  friend class VEKDBasicDescrStatsResult;
class VEKDFTestResult;
class VEKDChiSquareTestResult;
  void freeStatistics();

  std::unique_ptr<std::string> ivName;
  VEKDBasicDescrStatsResult* ivResult = nullptr;
  std::unique_ptr<VEKArray<VEKDiscreteStatistics*>> ivDiscrete;
  std::unique_ptr<VEKArray<VEKContinuousStatistics*>> ivContinuous;
};

class VEKDBasicDescrStatsResult : public VEKDResult {
public:
  //! Per-partition statistics arrays as the body readers hand them out.
  using ContinuousArrays = VEKArray<VEKArray<VEKContinuousStatistics*>*>;
  using DiscreteArrays = VEKArray<VEKArray<VEKDiscreteStatistics*>*>;
  //! Builds a result of one class from its result text file (the class reads the file itself).
  using ResultFactory = VEKDBasicDescrStatsResult* (*)(short& rc, const char* file);

  //! An empty result with an empty partition list.
  VEKDBasicDescrStatsResult();
  //! A result that a mining run fills and writes; a null or empty file name raises 2024 into rc.
  VEKDBasicDescrStatsResult(short& rc, const char* name, const char* resultFile);
  //! A result that a derived class reads from the file (initialized, no partition list yet).
  VEKDBasicDescrStatsResult(short& rc, const char* resultFile);
  //! As the file form; opens the file into the stream when it has none open (failure: stream failed).
  VEKDBasicDescrStatsResult(short& rc, const char* resultFile, std::ifstream& stream);
  //! As the file form; the derived class reads from the stream.
  VEKDBasicDescrStatsResult(short& rc, std::istream& stream, const char* resultFile);
  //! clear(), then the base destructor.
  ~VEKDBasicDescrStatsResult() override;

  //! Frees the name, the field and indicator arrays, the owned fields and every partition; keeps
  //! the result file, the settings and the initialized flag.
  void clear();

  //! The ModelStats section.
  short writeResultXML(VEKUXMLostream& out) override;
  //! The standalone BivariateStats document at the stream's default precision: the ModelStats
  //! status, or -2 when the file cannot be written.
  virtual short saveModelXML(const char* file);

  // ---- partitions ---------------------------------------------------------------------------
  //! The partitions in order of registration (may be null before a body was read).
  const VEKArray<VEKDBasicPartition*>* getPartitions() const { return ivPartitions.get(); }
  //! Number of partitions.
  long getPartitionCount() const { return ivPartitions ? ivPartitions->count : 0; }
  //! Counts the current record into a partition: 0, or 2027 for an index out of range.
  short updatePartition(long index);
  //! Completes every partition.
  void completePartitions();

  // ---- result body text ----------------------------------------------------------------------
  //! Writes the statistics body with the result-level value: 0 or a negative status.
  short writeFieldStatistics(std::ostream& out, double value);
  //! Reads the current body; the caller gets the partition names and statistics and frees them
  //! with freeReadArrays (also after a failure).
  short readFieldStatistics(std::istream& in, long variant, double& value, VEKArray<char*>*& partitionNames,
                            ContinuousArrays*& continuous, DiscreteArrays*& discrete, long& fieldCount);
  //! Reads the older body of variant 0 (version 1.0) or 1 (version 1.1); same hand-over.
  short readOldFieldStatistics(std::istream& in, long variant, double& value, VEKArray<char*>*& partitionNames,
                               ContinuousArrays*& continuous, DiscreteArrays*& discrete, long& fieldCount);
  //! Frees what the body readers handed out; null arguments are skipped.
  static void freeReadArrays(long fieldCount, VEKArray<char*>* names, ContinuousArrays* continuous,
                             DiscreteArrays* discrete);
  //! Reads a body (no header) from a text and builds its partitions: the reader's status.
  short readFieldStatisticsFromBuffer(const char* text);

  // ---- PMML -----------------------------------------------------------------------------------
  //! The PMML model (writeResultXML) at 16 digits in a new buffer (delete[]) of length bytes,
  //! NUL-terminated; the buffer grows with the text, so size never makes it fail.
  short getResultXMLInBuffer(char*& buffer, long& length);
  //! A size hint (bytes) for the result's PMML text.
  long estimateResultsSize() const;
  //! A DerivedField with NormContinuous or NormDiscrete: 1 (nothing written) without field, else 0.
  short writeNormalizedField(VEKUXMLostream& out, const VEKDNormalizedField* field, long) const;
  //! A Partition element with one PartitionFieldStats per statistics; nothing for null.
  void writePartition(VEKUXMLostream& out, const VEKDBasicPartition* partition) const;

  // ---- transfer of stored statistics by field name -------------------------------------------
  //! Copies each field's value table and statistics from the result field of its name: the status
  //! of the last field that failed (2117 type mismatch, 2118 unknown name), else 0.
  short checkFieldsForStatistic(const VEKArray<VEKField*>* fields) const;
  //! Matches a new run's input fields against the active result fields (copying value tables and,
  //! unless layoutOnly, statistics when copy is set); the matched arrays are new (caller frees).
  short matchInputFields(const VEKArray<VEKField*>* inputFields, VEKArray<VEKField*>*& matchedCategorical,
                         VEKArray<VEKNumericField*>*& matchedNumeric, int copy, int layoutOnly);
  //! The per-field step for the predicted result field of the field's name (2125 when none).
  short checkPredictedField(VEKField* field, int copy, int layoutOnly);
  //! A discrete target against a stored field: 0, or 2117 when the kinds differ.
  static short checkDiscreteField(VEKField* target, const VEKField* source, int copy, int layoutOnly);
  //! A continuous target against a stored field: 0, or 2117 when the kinds differ.
  static short checkContinuousField(VEKField* target, const VEKNumericField* source, int copy, int layoutOnly);

  // ---- F and chi-square tests over the stored fields (field_tests.cpp) ----------------------------------------
  //! Caches the numeric, categorical and partition counts, each only while still unset (-1).
  void updateCounters();
  //! a (a - 1) / 2 with a the numeric fields plus the categorical-array entries of numeric kind.
  long getNumberOfFTests();
  //! Restarts the pair iteration and computes the first pair: 1 with rc its status, 0 without pair.
  int getFirstFTest(short& rc, VEKDFTestResult& test);
  //! The next pair, as getFirstFTest.
  int getNextFTest(short& rc, VEKDFTestResult& test);
  //! The F test of two numeric fields by name: 0, or the status of 2170 (null name), 2171 (not a
  //! numeric field of the result) or of the test's own messages.
  short computeFTest(const char* name1, const char* name2, VEKDFTestResult& test);

  //! n + c when the result has at least 2 partitions, else 0.
  long getNumberOfContingencyTables();
  //! Restarts the field iteration and tests the first field: 1 with rc its status, 0 at the end.
  int getFirstContingencyTable(short& rc, VEKDChiSquareTestResult& table);
  //! The next field, as getFirstContingencyTable.
  int getNextContingencyTable(short& rc, VEKDChiSquareTestResult& table);
  //! The chi-square test of a field against the partitions: 0, or the status of 2170 (null name),
  //! 2118 (no field of that name) or of the test's own messages.
  short computeContingencyTable(const char* fieldName, VEKDChiSquareTestResult& table);

  // ---- PMML import of the common sections (pmml_import.cpp, pmml_import_stats.cpp) ------------
  //! An element of a parsed document (null: none).
  using PMMLNode = xercesc::DOMNode*;
  //! Empties the result for a PMML import: no name, empty field, owned-field and partition arrays.
  void resetForPMML();
  //! resetForPMML, then DataDictionary, MiningSchema and ModelStats of the document: the
  //! status of the last section read (1 without ModelStats), or the first negative one.
  short readDataDictionaryMiningSchemaModelStats(VEKDOMDocument& doc);
  //! The PMML version and, for the system's own applications, the application version.
  short readHeaderXML(VEKDOMDocument& doc, PMMLNode header);
  //! The mining settings of an own application's document (PMML 2.0 or later); else 1.
  short readMiningBuildTaskXML(VEKDOMDocument& doc, PMMLNode task);
  //! Creates the result's fields (owned) with value tables, descriptions and cycles.
  short readDataDictionaryXML(VEKDOMDocument& doc, PMMLNode dictionary);
  //! Keeps the fields the schema names, in its order, with usages, limits and replacements.
  short readMiningSchemaXML(VEKDOMDocument& doc, PMMLNode schema);
  //! The statistics of the kept fields.
  short readModelStatsXML(VEKDOMDocument& doc, PMMLNode stats);
  //! The statistics of a Partition element, appended to the lists (new objects the caller frees),
  //! and its name (new C text, delete[]; null when it has none).
  short readPartitionXML(VEKDOMDocument& doc, PMMLNode partition, VEKArray<VEKDiscreteStatistics*>& discrete,
                         VEKArray<VEKContinuousStatistics*>& continuous, char*& name);
  //! The value table and descriptions of a discrete field from its Value elements.
  short readValuesXML(VEKDOMDocument& doc, PMMLNode dataField, VEKField* field);
  //! The value table of a discrete field from the first Array of its DiscrStats in ModelStats.
  short readValuesFromModelStats(VEKDOMDocument& doc, VEKField* field);
  //! New discrete statistics of a UnivariateStats element (the caller deletes them).
  VEKDiscreteStatistics* readDiscreteStatisticsXML(VEKDOMDocument& doc, PMMLNode univariateStats,
                                                   const VEKField* field);
  //! New continuous statistics of a UnivariateStats element (the caller deletes them).
  VEKContinuousStatistics* readContinuousStatisticsXML(VEKDOMDocument& doc, PMMLNode univariateStats,
                                                       const VEKField* field);
  //! The margins of an Interval (an absent one: the smallest positive normal double). With strict,
  //! a margin is read by vekPMMLNumber (a margin that is no finite number refused with its status),
  //! else one that is no number counts as absent.
  static short readIntervalXML(VEKDOMDocument& doc, PMMLNode interval, double& left, double& right,
                               bool strict = false);
  //! The usage indicator of a usageType text (null: active).
  static long usageIndicatorFromString(const char* usage);
  //! The outlier treatment of an outliers text (null: 0).
  static long outlierTreatmentFromString(const char* outliers);

  // ---- loading --------------------------------------------------------------------------------
  //! Makes load build results of the types first to last with the factory.
  static void registerResultClass(long first, long last, ResultFactory factory);
  //! registerResultClass for a class T that reads itself from a result file (T(rc, file)); true,
  //! so that a static flag can register at start-up.
  template <class T>
  static bool registerResultFileClass(long first, long last) {
    registerResultClass(first, last, [](short& rc, const char* file) -> VEKDBasicDescrStatsResult* {
      return new T(rc, file);
    });
    return true;
  }
  //! Reads the result type of a result text file and builds the matching result (null when no
  //! class is registered for it); the caller owns the result, also on a negative status.
  static short load(const char* file, VEKDBasicDescrStatsResult*& result, VEK_ResultType& type);

protected:
  //! Whether the PMML readers hold every number of the document to the rule of vekPMMLNumber (a
  //! clustering document), rather than taking a number that is none for an absent one.
  bool ivStrictNumbers = false;
  //! The start of a derived result's text: header, type line ("keyword version") and body with the
  //! result-level value; -2 when the stream failed after the type line, else the body's status.
  short writeTextStart(std::ostream& out, const char* keyword, const char* version, double value);
  //! Reads the result file with the derived class's text reader, then the trailing text and the
  //! data sample; the reader's status (an unopenable file reaches it as a failed stream).
  short readResultFile(const char* resultFile, const std::function<short(std::istream&)>& readText);

private:
  friend class VEKDBasicPartition;
  class BodyReader;

  //! The file name and initialized flag shared by the reading constructors.
  void prepareReading(short& rc, const char* resultFile);
  void removePartition(const VEKDBasicPartition* partition);
  long recordCount() const;
  short writeCategoricalRecord(std::ostream& out, const VEKField& field) const;
  short writeNumericRecord(std::ostream& out, const VEKNumericField& field) const;
  const VEKNumericField* fTestField(long position) const;

  std::unique_ptr<VEKArray<VEKDBasicPartition*>> ivPartitions;
  long ivNumericFieldCount = -1;
  long ivCategoricalFieldCount = -1;
  long ivPartitionCount = -1;
  long ivPairCursorFirst = 0;
  long ivPairCursorSecond = 0;
  long ivFieldCursor = 0;
};
