// The look-aside buffer: a filter that spools the values of chosen fields to a private temporary
// file ("LB" prefix) during the first pass over its lower source and replays them from that file in
// every later pass; a second, updatable spool keeps per-record values a kernel rewrites in place.
// Spool records are fixed-length: the numeric values as 8-byte reals (2^-1022 for a missing one),
// then the categorical value indexes as 4-byte integers, no header.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "db/records/input_filter.h"

class VEKLookasideBuffer : public VEKInputFilter {
public:
  //! Error codes kept in the low byte of the status; any of them fails the filter.
  enum ErrorCode : long {
    VEK_LB_FIELDS_TWICE = 1,
    VEK_LB_NOT_CREATED = 4,
    VEK_LB_READ = 5,
    VEK_LB_WRITE = 6,
    VEK_LB_REWIND = 7,
    VEK_LB_OUT_OF_STEP = 8
  };

  //! Over input (not owned); spool files go to directory (null: the system's temporary directory).
  VEKLookasideBuffer(VEKDataInput* input, const char* directory);
  //! Closes both spools (their files are deleted).
  ~VEKLookasideBuffer() override;

  //! The fields of the input spool (the arrays stay the caller's): 0, 1 when the input size is not
  //! known yet (the file is made at open), -2 on an error.
  short setInputBufferFields(VEKArray<VEKNumericField*>* numeric,
                             VEKArray<VEKCategoricalField*>* categorical);
  //! The same with the numeric fields given in two arrays.
  short setInputBufferFields(VEKArray<VEKNumericField*>* continuous,
                             VEKArray<VEKNumericField*>* discreteNumeric,
                             VEKArray<VEKCategoricalField*>* categorical);
  //! The fields of the updatable spool, as setInputBufferFields.
  short setUpdatableBufferFields(VEKArray<VEKNumericField*>* numeric,
                                 VEKArray<VEKCategoricalField*>* categorical);
  //! Writes the updatable fields' current values for the current record: appended in the
  //! writing pass, rewritten in place in replay. 0 or -2.
  short writeRecordToUpdatableBuffer();
  //! 0: closes both spools (records pass through from then on); 1: only checks the spools.
  short useBuffer(int use);
  //! Closes the updatable spool.
  void stopUpdatableBuffer();

  short open() override;
  long getInputSize() override;
  int getNextRecord() override;
  int skipRecord(long n) override;
  VEK_State getState() const override;
  short rewind() override;
  void close() override;
  long getRecordNumber() const override;

  //! The error codes set so far, or-ed together.
  long getStatus() const { return ivStatus; }

private:
  enum SpoolState : long { NOT_IN_USE = 0, FIELDS_SET = 1, FILE_OPEN = 2, WRITING = 3, REPLAY = 5 };

  struct Spool {
    explicit Spool(bool isUpdatable) : updatable(isUpdatable) {}
    bool updatable;
    std::string path;
    FILE* file = nullptr;
    //! The numeric fields, then the categorical ones.
    VEKArray<VEKField*> fields{nullptr, 2};
    long recordLength = 0;
    long position = 0;
    long written = 0;
    //! Records the file holds once it is replayed.
    long records = 0;
    long state = NOT_IN_USE;
    //! Offset of this spool's record in the shared record buffer.
    size_t offset = 0;
  };

  short setFields(Spool& spool, VEKArray<VEKNumericField*>* numeric,
                  VEKArray<VEKCategoricalField*>* categorical);
  short createFile(Spool& spool);
  void closeSpool(Spool& spool);
  void startPass();
  int readRecord(Spool& spool);
  short writeRecord(Spool& spool);
  short fail(long code, long message, const Spool* spool, short severity = -2);
  long messageOf(const Spool& spool, long inputNumber, long updatableNumber) const {
    return spool.updatable ? updatableNumber : inputNumber;
  }
  char* recordOf(Spool& spool) { return ivRecordBuffer.data() + spool.offset; }
  void sizeRecordBuffer();
  bool failed() const { return (ivStatus & 0xff) != 0; }
  long askInputSize();

  long ivStatus = 0;
  Spool ivInputBuffer{false};
  Spool ivUpdatableBuffer{true};
  //! The directory of the spool files (a copy; empty: the system's temporary directory).
  std::string ivDirectory;
  std::vector<char> ivRecordBuffer;
  long ivInputSize = -2;
  long ivRecordsRead = 0;
};
