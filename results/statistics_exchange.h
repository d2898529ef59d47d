// VEKStatisticsExchange, a set of field statistics taken from mining fields so that tasks that
// counted parts of the same data can combine them: the set as one single-byte text (the statistics
// text), the reader that rebuilds the fields from such a text, the field-by-field merge of two sets,
// and the copy of a set's statistics into the fields of a task. A set is empty (no lists at all) or
// holds all three lists; it owns its lists always and its fields only when it read them from a text.
// The transport between tasks has fixed answers here (nothing is received, sending fails); the set
// is registered with common/ as the statistics transport of the record-source filters.
#pragma once

#include <memory>

#include "common/array.h"
#include "fields/field.h"
#include "fields/numeric_field.h"

class VEKStatisticsExchange {
public:
  //! An empty set.
  VEKStatisticsExchange();
  //! A view over the given fields (the pointers are copied, null entries left out, the fields not
  //! owned; a null array counts as empty) with the histogram flags of the continuous fields; status 0.
  VEKStatisticsExchange(short& status, const VEKArray<VEKNumericField*>* continuousFields,
                        const VEKArray<VEKField*>* discreteFields);
  //! A set read from a statistics text (readText into status); the header's histogram flags then go
  //! into the continuous fields' statistics.
  VEKStatisticsExchange(short& status, const char* text);
  VEKStatisticsExchange(const VEKStatisticsExchange&) = delete;
  VEKStatisticsExchange& operator=(const VEKStatisticsExchange&) = delete;
  //! Deletes the fields when it owns them (each list last entry first), then the lists.
  ~VEKStatisticsExchange();

  //! The discrete fields (kinds 0, 2, 4, 5); null for an empty set.
  const VEKArray<VEKField*>* getDiscreteFields() const { return ivDiscreteFields.get(); }
  //! The continuous fields (kind 1); null for an empty set.
  const VEKArray<VEKNumericField*>* getContinuousFields() const { return ivContinuousFields.get(); }
  //! One histogram flag per continuous field; null for an empty set.
  const VEKArray<long>* getHistogramFlags() const { return ivHistogramFlags.get(); }
  //! Number of discrete fields (0 for an empty set).
  long getNumberOfDiscreteFields() const { return ivDiscreteFields ? ivDiscreteFields->count : 0; }
  //! Number of continuous fields (0 for an empty set).
  long getNumberOfContinuousFields() const { return ivContinuousFields ? ivContinuousFields->count : 0; }
  //! 1 when the set made its fields by reading a text and deletes them.
  int ownsFields() const { return ivOwnsFields; }

  // ---- the statistics text ---------------------------------------------------------------------
  //! The statistics text in a new buffer (delete[]), NUL-terminated, length its size: 0. An empty
  //! set gives null and 0. A line feed in a name, value or description gives the status of 2213,
  //! the text written so far and length 0.
  short writeText(char*& text, long& length) const;
  //! Replaces the content by the fields of a NUL-terminated statistics text: 0 or the status of the
  //! record that stopped the reading (the fields read before it stay in the set).
  short readText(const char* text);

  // ---- merging and copying ---------------------------------------------------------------------
  //! Merges other into this set field by field: mode 0 everything (after aligning both sets), mode 1
  //! only the continuous fields whose histogram flag is 0. The status of the last merge, 0 for a
  //! null other, 2057 for an empty set, 2058 / 2059 when the field counts differ.
  short mergeWith(VEKStatisticsExchange* other, int mode);
  //! mergeWith of every set in order, up to the first negative status; 0 for a null or empty array.
  short mergeAll(const VEKArray<VEKStatisticsExchange*>* sets, int mode);
  //! Turns this set's discrete numeric fields continuous where other has them continuous.
  void alignWith(VEKStatisticsExchange& other);
  //! Copies the statistics into the target fields, matched by name (either array may be null): 0, or
  //! the status of 2057, 2093 (the targets do not match the set's fields in number), 2094, 2095, 2096.
  short copyToFields(const VEKArray<VEKNumericField*>* continuousFields, const VEKArray<VEKField*>* discreteFields);
  //! The same for one list of targets.
  short copyToFields(const VEKArray<VEKField*>* fields);

  // ---- transport between tasks ------------------------------------------------------------------
  //! The set another task sent: none in this system (null).
  static VEKStatisticsExchange* receiveFromTask(long a, long b, long c);
  //! Receives a set and merges it (mode 1 when c is 2); -2 without a message when none arrives.
  short mergeFromTask(long a, long b, long c);
  //! Sends the set to another task: -2 without a message (no transport in this system).
  short sendToTask(long a);
  //! Sends the set: -2 without a message (no transport in this system).
  short send(long a);
  //! Registers the set's operations as the statistics transport of common/ (done once when the
  //! program starts; calling it again changes nothing).
  static void registerTransport();

private:
  //! Deletes the content as the destructor does; the set is empty afterwards.
  void clear();
  int isEmpty() const { return !ivDiscreteFields || !ivContinuousFields || !ivHistogramFlags; }
  //! The worker of both copyToFields forms; takes the matched targets out of the list.
  short assignToFields(VEKArray<VEKField*>& targets);
  //! Moves a discrete field turned continuous into the continuous list at position (with its flag).
  void takeContinuous(VEKField* field, long position);
  static long histogramFlag(const VEKNumericField* field);
  static void setHistogramFlag(VEKNumericField* field, long flag);
  class TextReader;

  int ivOwnsFields = 0;
  std::unique_ptr<VEKArray<VEKField*>> ivDiscreteFields;
  std::unique_ptr<VEKArray<VEKNumericField*>> ivContinuousFields;
  std::unique_ptr<VEKArray<long>> ivHistogramFlags;
};

//! The set another task sent: none in this system (null).
VEKStatisticsExchange* vekStatTransportReceive(long a, long b, long c);
//! The state of the transport: 0.
short vekStatTransportStatus(long a);
//! Hands the set to the exchange between tasks: 0 (nothing to exchange with).
short vekStatTransportExchange(VEKStatisticsExchange* set, long a, long b, long c);
//! Raises 2185 with both values in decimal: its status.
short vekRaiseExchangeMessage(long a, long b);
