// The statistics part of a record-source filter: the continuous and discrete fields whose
// statistics are gathered while records pass, and the passes that gather them (first pass: counts,
// sums, extremes and discrete frequencies; later passes: histograms whose limits depend on the
// first). Invariants: the two field arrays are owned, the fields are not; the cached item pointers
// and counts always describe the arrays held (null and 0 for an absent array).
#pragma once

#include "common/array.h"

class VEKField;
class VEKNumericField;
class VEKStatisticsExchange;

class VEKStatisticsMethods {
public:
  //! Gathering enabled, no fields, no pass done.
  VEKStatisticsMethods();
  //! Deep copy: new arrays holding the same field pointers.
  VEKStatisticsMethods(const VEKStatisticsMethods& other);
  //! Frees its own arrays, then becomes a deep copy of other.
  VEKStatisticsMethods& operator=(const VEKStatisticsMethods& other);

  //! Frees the arrays held so far and takes ownership of both (either may be null).
  void setFields(VEKArray<VEKNumericField*>* continuous, VEKArray<VEKField*>* discrete);
  //! Opening: new statistics for every field (unless kept); no fields stops gathering.
  void startPass();
  //! One record: counts it in the first pass, puts it through the histograms in later ones.
  void updatePass();
  //! Rewind or close: completes the pass and decides whether another one is needed.
  void endPass();

  //! 1 when the statistics can be used as they are (see the source for the rules).
  int statisticsAvailable() const;
  //! 1 unless a continuous field still needs a pass before its first one is done.
  int statisticsFinal() const;
  //! A new copy of the continuous array (caller frees the array, not the fields); null when absent.
  VEKArray<VEKNumericField*>* copyContinuousFields() const;
  //! A new copy of the discrete array (caller frees the array, not the fields); null when absent.
  VEKArray<VEKField*>* copyDiscreteFields() const;
  //! Sets whether opening keeps the fields' statistics instead of re-creating them.
  void setKeepStatistics(int keep) { ivKeepStatistics = keep; }
  //! Moves the discrete fields of kind 1 to the end of the continuous array; returns the discrete
  //! count before the move.
  long moveContinuousFields();
  //! Moves a numeric field from the discrete array (where present) to the end of the continuous
  //! one; 0, or -2 with nothing changed for a null or non-numeric field.
  short addContinuousField(VEKField* field);

  //! Merges the statistics of another task into a set over the fields; the set (the caller frees
  //! it through the transport) or null when there is none.
  VEKStatisticsExchange* receiveStatistics(long a, long b, long c);
  //! Sends a set over the fields to another task; the result of sending.
  short sendStatistics(long a);
  //! Hands a set over the fields to the exchange between tasks; the exchange's result.
  short exchangeStatistics(long a, long b, long c);
  //! The transport hook with two arguments; its result.
  static short raiseTransportMessage(long a, long b);
  //! The transport hook with one argument; its result.
  static short transportStatus(long a);
  //! Copies the statistics of set into the fields, then moveContinuousFields; the copy's result.
  short applyStatistics(VEKStatisticsExchange* set);

protected:
  //! Frees the two field arrays, not the fields.
  ~VEKStatisticsMethods();

  //! Statistics are gathered while records pass.
  int ivEnabled;
  //! The field arrays are set.
  int ivFieldsSet;
  //! Fields with continuous statistics; owned array, fields not owned.
  VEKArray<VEKNumericField*>* ivContinuousFields;
  //! Items of ivContinuousFields (null when absent).
  VEKNumericField** ivContinuousItems;
  //! Count of ivContinuousFields (0 when absent).
  long ivContinuousCount;
  //! Fields with discrete statistics; owned array, fields not owned.
  VEKArray<VEKField*>* ivDiscreteFields;
  //! Items of ivDiscreteFields (null when absent).
  VEKField** ivDiscreteItems;
  //! Count of ivDiscreteFields (0 when absent).
  long ivDiscreteCount;
  //! Opening does not re-create the fields' statistics.
  int ivKeepStatistics;
  //! No further pass is needed.
  int ivFinal;
  //! Passes completed since the last open.
  long ivPasses;

private:
  void refreshItemCaches();
  void deleteArrays();
  void copyArrays(const VEKStatisticsMethods& other);
  void createStatistics();
  void countRecord();
  void countDiscreteValues();
  void putThroughHistograms();
  void completeFirstPass();
  int completeHistograms();
  void appendContinuous(VEKNumericField* field);
  void clearFinalIfPending(const VEKNumericField* field);
};
