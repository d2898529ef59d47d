// VEKDResult, the base of every mining result: kind, name, result file, the mining fields split into
// a categorical and a numeric array with one usage indicator per field, the fields the result owns,
// the mining-settings document, and for result text files the three-line header with the data-sample
// offsets, the trailing text and the data-sample text. It also writes the statistics lines of result
// text bodies and the common PMML sections (Header, MiningBuildTask, DataDictionary, MiningSchema,
// ModelStats) that every result's PMML model carries. All numbers are written and read in the C form
// whatever the thread's or the process's locale.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/array.h"
#include "fields/field.h"
#include "fields/field_statistics.h"
#include "fields/numeric_field.h"
#include "results/model/lang_context.h"
#include "common/mem_data.h"
#include "common/result_type.h"

class VEKUXMLostream;

//! One child/parent relation of a taxonomy as the DataDictionary writer needs it.
struct VEKDTaxonomyRelation {
  //! Name of the child column (the relation's first column).
  std::string childField;
  //! Name of the parent column (the relation's second column).
  std::string parentField;
  //! 1 when the relation is recursive.
  int recursive = 0;
  //! The locator text of the relation's table (what its table cursor reports).
  std::string locator;
};

//! The taxonomy of a result: its child/parent relations in order.
struct VEKDResultTaxonomy {
  //! The relations, written as ChildParent elements in this order.
  std::vector<VEKDTaxonomyRelation> relations;
};

//! Usage indicators of result fields (any other value has no PMML usage).
enum VEKDUsageIndicator : long {
  VEK_USAGE_ACTIVE = 0,         //!< active
  VEK_USAGE_SUPPLEMENTARY = -1, //!< supplementary
  VEK_USAGE_PREDICTED = -2,     //!< predicted
  VEK_USAGE_GROUP = -3,         //!< group (supplementary for radial-basis-function prediction)
  VEK_USAGE_PREDICTED_2 = -4    //!< predicted
};

class VEKDResult {
public:
  //! Length of the offset-base line before its line feed; fixed so it can be rewritten in place.
  static constexpr int OFFSET_BASE_LINE_LENGTH = 59;
  //! Blanks behind " 0" on a fresh offsets line: the room for offsets added in place.
  static constexpr int OFFSETS_ROOM = 200;

  //! An empty result of type 0.
  VEKDResult();
  //! An empty result of the given type.
  explicit VEKDResult(VEK_ResultType type);
  VEKDResult(const VEKDResult&) = delete;
  VEKDResult& operator=(const VEKDResult&) = delete;
  //! Frees everything the result owns (owned fields last index first), not the fields of the arrays.
  virtual ~VEKDResult();

  // ---- virtual operations -------------------------------------------------------------------
  //! PMML extension content written after the model element; nothing here, 0.
  virtual short writeExtensions(VEKUXMLostream& out);
  //! Writes the result's PMML model.
  virtual short writeResultXML(VEKUXMLostream& out) = 0;
  //! Reads the result from a PMML document in memory.
  virtual short loadResults(VEKDMemData data, const VEKLangContext* context) = 0;

  // ---- names and settings -------------------------------------------------------------------
  //! The kind of result.
  VEK_ResultType getResultType() const { return ivResultType; }
  //! The result (model) name; null when none.
  const char* getName() const { return ivName ? ivName->c_str() : nullptr; }
  //! Replaces the name by a copy; null clears it.
  void updateName(const char* name);
  //! The result file name; null when none.
  const char* getResultFile() const { return ivResultFile ? ivResultFile->c_str() : nullptr; }
  //! Replaces the result file name: 0; a null or empty name raises 2024 and keeps the old one.
  short updateResultFile(const char* fileName);
  //! The mining-settings document; null when none.
  const char* getMiningSettings() const { return ivMiningSettings ? ivMiningSettings->c_str() : nullptr; }
  //! Replaces the mining-settings document by a copy (null clears it); 0.
  short setMiningSettings(const char* settings);
  //! Sets the taxonomy (not owned; null: none) that the DataDictionary writer adds.
  void setTaxonomy(const VEKDResultTaxonomy* taxonomy) { ivTaxonomy = taxonomy; }
  //! Version of the application that built the result.
  double getApplicationVersion() const { return ivApplicationVersion; }
  //! Sets the application version.
  void setApplicationVersion(double version) { ivApplicationVersion = version; }

  // ---- fields -------------------------------------------------------------------------------
  //! Takes copies of the field arrays (fields not owned) and indicator arrays once: 0, or the
  //! status of 2115 (again), 2068 (no fields) or 2111 to 2114 (statistics missing or incomplete).
  short initialize(const VEKArray<VEKNumericField*>* numeric, const VEKArray<VEKField*>* categorical,
                   const VEKArray<long>* numericIndicators, const VEKArray<long>* categoricalIndicators);
  //! 1 once the field arrays were set.
  int isInitialized() const { return ivInitialized; }
  //! Moves the other result's field and indicator arrays and the fields it owns into this result
  //! (what this result held of them is released); the other result is left without fields.
  void takeFieldsFrom(VEKDResult& other);
  //! The categorical fields (may be null).
  const VEKArray<VEKField*>* getCategoricalFields() const { return ivCategoricalFields.get(); }
  //! The numeric fields (may be null).
  const VEKArray<VEKNumericField*>* getNumericFields() const { return ivNumericFields.get(); }
  //! The usage indicators of the categorical fields (may be null).
  const VEKArray<long>* getCategoricalIndicators() const { return ivCategoricalIndicators.get(); }
  //! The usage indicators of the numeric fields (may be null).
  const VEKArray<long>* getNumericIndicators() const { return ivNumericIndicators.get(); }
  //! Index of the first field of that name (byte-exact); -1 for a null name or array or no match.
  template <class F>
  static long indexOfField(const VEKArray<F*>* fields, const char* name);
  //! indexOfField for the numeric array.
  static long indexOfNumericField(const VEKArray<VEKNumericField*>* fields, const char* name) {
    return indexOfField(fields, name);
  }
  //! The categorical field of that name, else the numeric one, else null.
  const VEKField* findFieldByName(const char* name) const;
  //! The first numeric field with that indicator, else the first categorical one, else null.
  const VEKField* findFieldByIndicator(int value) const;
  //! Stores the indicator of the named field (numeric fields first): 0, or -2 with 2118.
  short setFieldIndicator(const char* name, long value);
  //! setFieldIndicator for every name: the last negative status, else 0.
  short setFieldIndicators(const VEKArray<char*>* names, long value);
  //! 1 when every field has complete statistics; else 0, after 2025 when report is set.
  int hasAllStatistics(int report) const;

  // ---- result-file header -------------------------------------------------------------------
  //! Writes the type line, the offset-base line (base 0) and an empty offsets line.
  void writeResultHeader(std::ostream& out);
  //! Writes the offset-base line with the base: always 59 characters and a line feed.
  static void writeOffsetBaseLine(std::ostream& out, long base);
  //! Reads the header values: 0, or -2 with 2001 when a keyword is missing.
  static short readResultHeaderValues(std::istream& in, long& type, long& base, int& basePresent,
                                      VEKArray<long>*& offsets);
  //! Reads the header into the result and keeps its lines; leaves the stream at the body.
  short readResultHeader(std::istream& in);
  //! Reads past the header: 0, or -2 with 2001 when a keyword is missing.
  static short skipResultHeader(std::istream& in);
  //! The result type of a stream: its type line, 24 for a statistics text, else 0.
  static long readResultType(std::istream& in);
  //! The offset base read or written last.
  long getOffsetBase() const { return ivOffsetBase; }
  //! 1 when the header has an offset-base line.
  int hasOffsetBaseLine() const { return ivOffsetBaseLinePresent; }
  //! The data-sample offsets (may be null).
  const VEKArray<long>* getDataSampleOffsets() const { return ivDataSampleOffsets.get(); }
  //! The type line as read; null when not read.
  const char* getTypeLine() const { return text(ivTypeLine); }
  //! The offset-base line as read; null when not read or absent.
  const char* getOffsetBaseLine() const { return text(ivOffsetBaseLine); }
  //! The offsets line as read; null when not read.
  const char* getOffsetsLine() const { return text(ivOffsetsLine); }

  // ---- trailing text and data sample --------------------------------------------------------
  //! Keeps the text between the body and the first data sample (the rest without data samples).
  void readTrailingText(std::istream& in);
  //! Writes the kept trailing text.
  void writeTrailingText(std::ostream& out) const;
  //! Keeps the data-sample text (from the first data-sample line to the end).
  void readDataSample(std::istream& in);
  //! Writes the kept data-sample text and rewrites the header with the new offset base: 0, or -2
  //! when the stream failed or the offsets no longer fit the header's room (nothing written).
  short writeDataSample(std::iostream& io);
  //! The trailing text; null when none.
  const char* getTrailingText() const { return text(ivTrailingText); }
  //! The data-sample text; null when none.
  const char* getDataSampleText() const { return text(ivDataSampleText); }

  // ---- statistics lines of result text bodies -----------------------------------------------
  //! Every value followed by one blank; no line feed.
  static void writeLongArray(std::ostream& out, const VEKArray<long>& values);
  //! One line per statistics: total, out-of-range count, valueCount frequencies (0 beyond).
  static void writeDiscreteStatisticsLines(std::ostream& out, long valueCount,
                                           const VEKArray<VEKDiscreteStatistics*>& statistics);
  //! Two lines per statistics: extremes and sums; total and histogram with per-bucket sums.
  static void writeContinuousStatisticsLines(std::ostream& out, long bucketCount,
                                             const VEKArray<VEKContinuousStatistics*>& statistics);

  //! The per-bucket value sums, then the square sums, of bucket indexes 0 to bucketCount + 1: each
  //! "+ " and the sums (every one followed by a blank), or "- " when the statistics keep none.
  static void writeBucketSums(std::ostream& out, const VEKContinuousStatistics& s, long bucketCount);

  //! Raises 2213 with the text (a name or value holding a line feed) and returns its status.
  static short reportLineBreak(const char* text);

  // ---- common PMML sections -----------------------------------------------------------------
  //! What a model writer puts into the document frame around its model element.
  struct PMMLFrame {
    //! The version written as the Header's Application version.
    const char* applicationVersion;
    //! 1: MiningBuildTask (clustering, association and statistics documents).
    int withBuildTask;
    //! 1: Value elements in the DataDictionary (all but the association document).
    int withValues;
    //! 1: writeExtensions after the model element (tree and association documents).
    int withExtensions;
  };
  //! A whole PMML 2.0 document: declaration, PMML, Header, MiningBuildTask, DataDictionary, the
  //! model element (writeModel, which writes MiningSchema and ModelStats in its place), extensions,
  //! end of PMML. A line feed in a name, value or description gives the status of 2213 before
  //! anything is written; otherwise the first negative status of a section, or 0.
  short writePMMLDocument(VEKUXMLostream& out, const PMMLFrame& frame,
                          const std::function<short(VEKUXMLostream&)>& writeModel);
  //! The XML declaration; the type is not used.
  void writeCommonXMLHeader(VEKUXMLostream& out, VEK_ResultType type) const;
  //! The Header element with the Application of the given version.
  void writePMMLHeader(VEKUXMLostream& out, const char* version) const;
  //! MiningBuildTask holding the settings document: 0, or 1 when there is none to write.
  short writeMiningBuildTask(VEKUXMLostream& out) const;
  //! DataDictionary (Value elements when withValues): 0, or -2 (2213, or the stream failed).
  short writeDataDictionary(VEKUXMLostream& out, int withValues) const;
  //! MiningSchema: 0, or -2 (2213) when a name holds a line feed.
  short writeMiningSchema(VEKUXMLostream& out) const;
  //! ModelStats: 0, or -2 (2025) when a field lacks complete statistics.
  short writeModelStats(VEKUXMLostream& out) const;
  //! Checks every text the common sections write for line feeds before anything is written:
  //! 0, or the status of 2213 naming the first such text.
  short checkSectionTexts(int withValues) const;

  //! The rights notice written as the Header's copyright (one line).
  static const char* const COPYRIGHT_NOTICE;
  //! The application name written in every Header.
  static const char* const APPLICATION_NAME;

protected:
  static const char* text(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

  //! Element writers of the common sections, one element each.
  void writeUsageType(VEKUXMLostream& out, long indicator) const;
  void writeOutliers(VEKUXMLostream& out, long treatment, int& warned) const;
  void writeCounts(VEKUXMLostream& out, long total, long invalid, long missing) const;
  void writeDiscrStats(VEKUXMLostream& out, const VEKField& field) const;
  void writeDiscreteUnivariateStats(VEKUXMLostream& out, const VEKField& field) const;
  void writeNumericCounts(VEKUXMLostream& out, const VEKContinuousStatistics& s) const;
  void writeNumericInfo(VEKUXMLostream& out, const VEKContinuousStatistics& s) const;
  void writeIntervals(VEKUXMLostream& out, const VEKContinuousStatistics& s) const;
  void writeContStats(VEKUXMLostream& out, const VEKContinuousStatistics& s) const;
  //! The int Array of the frequencies and the real Arrays of the value and square sums of bucket
  //! indexes 0 to k + 1.
  void writeBucketArrays(VEKUXMLostream& out, const VEKContinuousStatistics& s, long k) const;
  void writeNumericUnivariateStats(VEKUXMLostream& out, const VEKNumericField& field) const;

  std::unique_ptr<VEKArray<long>> ivDataSampleOffsets;
  std::optional<std::string> ivTypeLine;
  std::optional<std::string> ivOffsetBaseLine;
  std::optional<std::string> ivOffsetsLine;
  long ivOffsetBase = 0;
  int ivOffsetBaseLinePresent = 0;
  std::optional<std::string> ivDataSampleText;
  std::optional<std::string> ivTrailingText;
  VEK_ResultType ivResultType = VEK_RT_NONE;
  std::optional<std::string> ivResultFile;
  std::optional<std::string> ivName;
  double ivApplicationVersion = 0.0;
  std::unique_ptr<VEKArray<VEKField*>> ivCategoricalFields;
  std::unique_ptr<VEKArray<VEKNumericField*>> ivNumericFields;
  //! Fields the result created itself; deleted with the result, last index first.
  std::unique_ptr<VEKArray<VEKField*>> ivOwnedFields;
  std::unique_ptr<VEKArray<long>> ivCategoricalIndicators;
  std::unique_ptr<VEKArray<long>> ivNumericIndicators;
  int ivInitialized = 0;
  long ivOutlierTreatment = 0;
  std::optional<std::string> ivMiningSettings;
  double ivPMMLVersion = 0.0;
  int ivOwnApplication = 1;
  const VEKDResultTaxonomy* ivTaxonomy = nullptr;
};

template <class F>
long VEKDResult::indexOfField(const VEKArray<F*>* fields, const char* name) {
  if (!name || !fields)
    return -1;
  for (int32_t i = 0; i < fields->count; ++i) {
    const F* field = fields->items[i];
    if (field && std::string(field->getName()) == name)
      return i;
  }
  return -1;
}
