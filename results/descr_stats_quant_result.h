// VEKDDescrStatsQuantResult, the statistics result extended by quantiles: one quantile record per
// field (levels, the values at those levels and two further lists of the field's values) and an
// optional selected field, stored as the result text "VEK-DESCR-STATS-QUANT-RESULTS 2.0". It has no
// PMML model of its own. The result owns its records: a record added to it is deleted with it, and
// a record deleted earlier leaves the result's list. The loader of statistics results builds it for
// the result types 20 and 29.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "results/descr_stats_result.h"

class VEKDDescrStatsQuantResult;

//! A partition of a quantile result; it differs from its base only in its class.
class VEKDDescrStatsQuantPartition : public VEKDBasicPartition {
public:
  using VEKDBasicPartition::VEKDBasicPartition;
  ~VEKDDescrStatsQuantPartition() override = default;
};

//! The quantiles of one field: levels (0 or more, strictly increasing), one value per level
//! (non-decreasing) and two further lists of values; any list may be absent. Values of a numeric
//! field of the result lie between that field's minimum and maximum.
class VEKDQuantileRecord {
public:
  //! An empty record of no result.
  VEKDQuantileRecord();
  //! A checked record with copies of the non-empty arrays, added to the result: rc is the check's
  //! status, then that of addQuantileRecord (a record that fails stays empty and is not added).
  VEKDQuantileRecord(short& rc, VEKDDescrStatsQuantResult* result, const char* fieldName,
                     const VEKArray<double>* levels, const VEKArray<double>* values,
                     const VEKArray<double>* bounded1, const VEKArray<double>* bounded2);
  //! A record read from a result text (name line and four array lines), checked and added.
  VEKDQuantileRecord(short& rc, VEKDDescrStatsQuantResult* result, std::istream& in);
  VEKDQuantileRecord(const VEKDQuantileRecord&) = delete;
  VEKDQuantileRecord& operator=(const VEKDQuantileRecord&) = delete;
  //! Leaves the list of the result that holds it, then frees its name and arrays.
  ~VEKDQuantileRecord();

  //! The name line and the four array lines: 0, or the status of 2213 for a name with a line feed.
  short write(std::ostream& out) const;
  //! The checks of a record in their fixed order (messages 2150 to 2159); the counts of the four
  //! arrays (0 for an absent one) go to the four count arguments.
  static short check(VEKDDescrStatsQuantResult* result, const char* fieldName, const VEKArray<double>* levels,
                     const VEKArray<double>* values, const VEKArray<double>* bounded1,
                     const VEKArray<double>* bounded2, long& levelCount, long& valueCount, long& bounded1Count,
                     long& bounded2Count);

  //! The result whose list holds the record; null while it is held by none.
  VEKDDescrStatsQuantResult* getOwner() const { return owner; }
  //! The field name; null when none.
  const char* getFieldName() const { return fieldName ? fieldName->c_str() : nullptr; }
  const VEKArray<double>* getQuantileLevels() const { return quantileLevels.get(); }
  const VEKArray<double>* getQuantileValues() const { return quantileValues.get(); }
  const VEKArray<double>* getBoundedValues1() const { return boundedValues1.get(); }
  const VEKArray<double>* getBoundedValues2() const { return boundedValues2.get(); }

private:
  friend class VEKDDescrStatsQuantResult;
  short checkSelf(VEKDDescrStatsQuantResult* result) const;

  VEKDDescrStatsQuantResult* owner = nullptr;
  std::optional<std::string> fieldName;
  std::unique_ptr<VEKArray<double>> quantileLevels;
  std::unique_ptr<VEKArray<double>> quantileValues;
  std::unique_ptr<VEKArray<double>> boundedValues1;
  std::unique_ptr<VEKArray<double>> boundedValues2;
};

class VEKDDescrStatsQuantResult : public VEKDBasicDescrStatsResult {
public:
  //! The result-file type keyword and the only version written and read.
  static const char* const TYPE_KEYWORD;
  static const char* const VERSION;

  //! An empty result of type 20, no records, no selected field.
  VEKDDescrStatsQuantResult();
  //! A result of type 20 to be filled and written; a null or empty file name raises 2024 into rc.
  VEKDDescrStatsQuantResult(short& rc, const char* name, const char* resultFile);
  //! A result read from its file, with its trailing text and data sample.
  VEKDDescrStatsQuantResult(short& rc, const char* resultFile);
  //! Deletes its records, then the base.
  ~VEKDDescrStatsQuantResult() override;

  //! Writes the result file (text, trailing text, data sample): 0, 2024 or 2023.
  short saveResults();
  //! Header, type line, body, selected-field line and records: the body's status, -2 when the
  //! stream failed after the type line.
  short writeResultsText(std::ostream& out);
  //! Reads what writeResultsText writes; what was read before a failure stays in the result.
  short readResultsText(std::istream& in);

  //! Appends a record (0 for null; 2160 when a record of that field name is held) and owns it.
  short addQuantileRecord(VEKDQuantileRecord* record);
  //! The first record of that field name, or null.
  VEKDQuantileRecord* findQuantileRecord(const char* fieldName) const;
  //! Takes a record out of the list (it is not deleted); nothing when it is not held.
  void removeQuantileRecord(VEKDQuantileRecord* record);
  //! The records in the order added (may be null).
  const VEKArray<VEKDQuantileRecord*>* getQuantileRecords() const { return ivQuantileRecords.get(); }

  //! Selects a numeric (else categorical) field of the result by name: 0, or 2161.
  short setSelectedFieldName(const char* name);
  //! The selected field name; null when none.
  const char* getSelectedFieldName() const { return text(ivSelectedFieldName); }

  //! Counts the current record into the partition at index, creating it when index is the number
  //! of partitions: 0, 2162 for a larger index, or the status of creating or counting.
  short updatePartition(const char* partitionName, long index);
  using VEKDBasicDescrStatsResult::updatePartition;

  //! There is no PMML model of this result: -2 without a message.
  short writeResultXML(VEKUXMLostream&) override { return -2; }
  //! There is no PMML model of this result: -2 without a message.
  short loadResults(VEKDMemData, const VEKLangContext*) override { return -2; }

  //! Lets the loader of statistics results build this class for the types 20 and 29 (done once when
  //! the program starts; calling it again changes nothing).
  static void registerWithLoader();

private:
  short checkSelectedField(const char* name) const;
  void deleteRecords();

  std::unique_ptr<VEKArray<VEKDQuantileRecord*>> ivQuantileRecords;
  std::optional<std::string> ivSelectedFieldName;
};
