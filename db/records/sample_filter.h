// Sampling of a record source: the sampling part (VEKSampleFilter: the nine modes, complement,
// pass-all, the store of the modes that keep records) and the filter that applies it to a lower
// source (VEKInSampleFilter), with alternating training and test blocks. Random modes draw from a
// generator of a fixed algorithm re-seeded at every open and rewind, so every pass over the same
// input, on every platform, draws the same sample.
#pragma once

#include <cstdint>
#include <memory>
#include <random>

#include "db/records/input_filter.h"
#include "db/records/paged_record_store.h"

//! The generator of the random modes: 32-bit Mersenne twister, the same sequence everywhere.
class VEKSampleRandom {
public:
  void seed(long s) { ivEngine.seed(static_cast<uint32_t>(s)); }
  //! An integer in lo .. hi.
  long between(long lo, long hi) {
    return lo + static_cast<long>(ivEngine() % static_cast<uint64_t>(hi - lo + 1));
  }
  //! A real in [0, 1).
  double fraction() { return ivEngine() / 4294967296.0; }

private:
  std::mt19937 ivEngine;
};

class VEKSampleFilter {
public:
  //! Decisions on a record.
  enum Decision : long { VEK_SD_NONE = 0, VEK_SD_SELECT = 1, VEK_SD_REJECT = 2, VEK_SD_KEEP = 3 };

  VEKSampleFilter() = default;
  VEKSampleFilter(const VEKSampleFilter&) = delete;
  VEKSampleFilter& operator=(const VEKSampleFilter&) = delete;
  //! Frees the store and the field list.
  virtual ~VEKSampleFilter();
  //! Records of the population; negative when unknown.
  virtual long getPopulationSize() = 0;
  //! A new array of the fields a stored record keeps.
  virtual VEKArray<VEKField*>* getSampleFields() = 0;

  //! Mode 0: every n-th record; n < 1 becomes 1 with result -2.
  short setSystematicSample(long n);
  //! Mode 1: take records, skip records, and so on.
  short setBlockSample(long take, long skip);
  //! Mode 2: the first k records.
  short setFirstRecords(long k);
  //! Mode 3: the last k records.
  short setLastRecords(long k);
  //! Mode 4: records first .. last.
  short setRecordRange(long first, long last);
  //! Mode 5: the first `first` records and the last k.
  short setFirstAndLastRecords(long first, long k);
  //! Mode 6: each record with the probability percent / 100 (percent truncated); seeded by time.
  short setRandomSample(float percent);
  //! Mode 8: one record at random in every stretch of about n; seeded by time.
  short setRandomSystematicSample(long n);
  //! Mode 9: a uniform random sample of k records; seeded by time.
  short setRandomSampleSize(long k);
  //! The seed of the random modes (set it after the mode).
  void setRandomSeed(long seed) { ivSeed = seed; }
  void setComplementBehavior(int complement) { ivRequested.complement = complement; }
  //! Inverts the requested complement; returns the new value.
  int toggleComplementBehavior() { return ivRequested.complement = !ivRequested.complement; }
  //! Pass every record and tell by isInSample whether it belongs to the sample.
  void setPassAll(int passAll) { ivPassAll = passAll; }
  //! 1 for modes 6, 8 and 9.
  int isRandom() const;
  //! 1 when the record last returned is in the sample.
  int isInSample() const { return ivLastDecision == VEK_SD_SELECT ? 1 : 0; }
  //! Empties the store.
  void resetStore();

protected:
  struct Settings {
    long mode = 0;
    long interval = 1;
    long blockTake = 0;
    long blockSkip = 0;
    long percent = 0;
    long sampleSize = 0;
    long firstRecord = 0;
    int complement = 0;
  };

  //! Takes over the requested settings and creates the store of modes 3, 5 and 9: 0 or its error.
  short startSample();
  //! The decision on the current record, number ivRecordCount, complement applied.
  long decide();
  //! Puts the current record into the store in one go (mode 3 or 9, no complement, no pass-all).
  void prefillStep();
  //! The expected number of records of a pass over n records; -1 for an unknown mode.
  long expectedSize(long n) const;
  //! Re-seeds the generator for a random mode.
  void reseed();
  //! Releases the store of an earlier mode 3, 5 or 9 setting.
  void releaseStore();

  Settings ivRequested;
  Settings ivActive;
  long ivSeed = 0;
  int ivPassAll = 0;
  long ivSelectedCount = 0;
  long ivRecordCount = 0;
  long ivNextPick = -1;
  std::unique_ptr<VEKDPagedRecordStore> ivStore;
  //! ivStore as a ring (modes 3 and 5), else null.
  VEKDPagedRecordRing* ivRing = nullptr;
  long ivStoreCapacity = 0;
  std::unique_ptr<VEKArray<VEKField*>> ivSampleFields;
  long ivStoredCount = 0;
  long ivLastDecision = VEK_SD_NONE;
  std::unique_ptr<VEKDPagedRecordIterator> ivIterator;
  VEKSampleRandom ivRandom;

private:
  short setMode(long mode);
  long ringStep();
  long reservoirStep(bool pushOut);
  long selectOrReject(bool select) const { return select ? VEK_SD_SELECT : VEK_SD_REJECT; }
};

class VEKInSampleFilter : public VEKInputFilter, public VEKSampleFilter {
public:
  //! Over input (not owned), every record selected (mode 0, n = 1); reserved has no effect.
  VEKInSampleFilter(VEKDataInput* input, long reserved);
  ~VEKInSampleFilter() override;

  long getPopulationSize() override;
  VEKArray<VEKField*>* getSampleFields() override;

  short open() override;
  //! The expected size of a pass.
  long getInputSize() override;
  int getNextRecord() override;
  //! Reads and drops up to n records; the last read's result (1 for n <= 0).
  int skipRecord(long n) override;
  VEK_State getState() const override;
  short rewind() override;
  void close() override;
  long getRecordNumber() const override { return ivRecordNumber; }

  //! Alternating blocks of training and test records: 0, or message 2043 for a length below 1.
  short setTrainTestBlocks(long training, long test);
  //! The next training record (test blocks skipped): 1 or 0; rc -2 (2045) within a test block.
  int getNextTrainingRecord(short& rc);
  //! The next test record (training blocks skipped): 1 or 0; rc -2 (2044) within a training block.
  int getNextTestRecord(short& rc);
  //! Whether the record last returned is a training record.
  int isTrainingRecord() const;

private:
  enum ReadState : long { CLOSED = 0, OPENED = 1, READING = 2, TO_REPLAY = 3, REPLAYING = 4, EXHAUSTED = 5 };

  void startPassCounters();
  void prefill();

  long ivReadState = CLOSED;
  long ivRecordNumber = 0;
  int ivPrefilled = 0;
  int ivAlternating = 0;
  long ivTrainingBlock = 1000000;
  long ivTestBlock = 0;
  long ivTrainingRead = 0;
  long ivTestRead = -1;
};
