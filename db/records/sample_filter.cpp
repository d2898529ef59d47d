// The sampling modes and the reading states of the sample filter. Decisions: 1 select, 2 reject,
// 3 keep in the store; a record a full store pushes out is handed on (or dropped) as rejected in
// place of the record that took its slot.
#include "db/records/sample_filter.h"

#include <algorithm>
#include <ctime>

#include "common/component.h"
#include "common/message.h"

namespace {

constexpr long kMsgBadBlocks = 2043;
constexpr long kMsgTestInTraining = 2044;
constexpr long kMsgTrainingInTest = 2045;

long timeSeed() { return static_cast<long>(std::time(nullptr)); }

}  // namespace

// ---- sampling part ------------------------------------------------------------------------------

VEKSampleFilter::~VEKSampleFilter() = default;

// Only ivRequested changes here. A running pass decides by ivActive, which startSample() copies at
// the next pass's first read. An unknown number is accepted and falls to the default branch of
// decide().
short VEKSampleFilter::setMode(long mode) {
  ivRequested.mode = mode;
  if (mode == 3 || mode == 5 || mode == 9)
    releaseStore(); // the next pass makes one with the new capacity
  // The seed is drawn when the mode is set, not when a pass starts, so each later reseed()
  // restarts the same random sequence.
  if (isRandom())
    ivSeed = timeSeed();
  return 0;
}

// The iterator walks the store and ivRing is a plain second pointer to the object ivStore owns, so
// both go before the store itself.
void VEKSampleFilter::releaseStore() {
  ivIterator.reset();
  ivRing = nullptr;
  ivStore.reset();
}

short VEKSampleFilter::setSystematicSample(long n) {
  // decide() divides by the interval, so a value below 1 is stored as 1 even though the call
  // reports -2.
  ivRequested.interval = n < 1 ? 1 : n;
  setMode(0);
  return n < 1 ? -2 : 0;
}

short VEKSampleFilter::setBlockSample(long take, long skip) {
  ivRequested.blockTake = take;
  ivRequested.blockSkip = skip;
  return setMode(1);
}

short VEKSampleFilter::setFirstRecords(long k) {
  ivRequested.sampleSize = k;
  return setMode(2);
}

short VEKSampleFilter::setLastRecords(long k) {
  ivRequested.sampleSize = k;
  return setMode(3);
}

short VEKSampleFilter::setRecordRange(long first, long last) {
  ivRequested.firstRecord = first;
  // Both ends belong to the range: 11 to 20 gives a size of 10, and decide() then takes 11 <= c <
  // 21.
  ivRequested.sampleSize = last - first + 1;
  return setMode(4);
}

short VEKSampleFilter::setFirstAndLastRecords(long first, long k) {
  ivRequested.firstRecord = first;
  ivRequested.sampleSize = k;
  return setMode(5);
}

short VEKSampleFilter::setRandomSample(float percent) {
  // The fraction is cut off: 12.7 samples 12 percent.
  ivRequested.percent = static_cast<long>(percent);
  return setMode(6);
}

short VEKSampleFilter::setRandomSystematicSample(long n) {
  ivRequested.interval = n;
  ivNextPick = -1;
  return setMode(8);
}

short VEKSampleFilter::setRandomSampleSize(long k) {
  ivRequested.sampleSize = k;
  return setMode(9);
}

int VEKSampleFilter::isRandom() const {
  const long m = ivRequested.mode;
  return m == 6 || m == 8 || m == 9 ? 1 : 0;
}

void VEKSampleFilter::resetStore() {
  if (ivStore)
    ivStore->clear();
  ivStoredCount = 0;
}

// Called at the start of a pass. With the same seed and no pending pick, a rewound input yields
// the same random sample again.
void VEKSampleFilter::reseed() {
  if (isRandom())
    ivRandom.seed(ivSeed);
  ivNextPick = -1;
}

// Runs at the first read after open() or rewind(). Modes 3, 5 and 9 need a store, which is kept
// from pass to pass until setMode() releases it; the other modes return at once.
short VEKSampleFilter::startSample() {
  ivActive = ivRequested;
  const long mode = ivActive.mode;
  if (mode != 3 && mode != 5 && mode != 9)
    return 0;
  if (!ivSampleFields)
    ivSampleFields.reset(getSampleFields());
  if (!ivStore) {
    // A negative size becomes capacity 0, for which ringStep() and reservoirStep() reject without
    // touching the store.
    ivStoreCapacity = ivActive.sampleSize > 0 ? ivActive.sampleSize : 0;
    if (mode == 9) {
      ivStore = std::make_unique<VEKDPagedRecordStore>(ivSampleFields.get(), ivStoreCapacity);
    } else {
      auto ring = std::make_unique<VEKDPagedRecordRing>(ivSampleFields.get(), ivStoreCapacity);
      ivRing = ring.get();
      ivStore = std::move(ring);
    }
    const short rc = ivStore->init();
    if (rc < 0) {
      releaseStore(); // a store that could not be had is not used by later reads either
      return rc;
    }
  }
  ivStoredCount = 0;
  return 0;
}

// Keeps the last ivStoreCapacity records. With capacity 3, records 1 to 3 are kept; record 4 takes
// the place of record 1, whose values are then in the fields as the rejected record. The old
// values must be saved before add() overwrites their slot.
long VEKSampleFilter::ringStep() {
  if (ivRing == nullptr || ivStoreCapacity == 0)
    return VEK_SD_REJECT;
  if (!ivRing->isFull()) {
    ++ivStoredCount;
    return ivRing->add(ivSampleFields.get()) < 0 ? VEK_SD_REJECT : VEK_SD_KEEP;
  }
  // The oldest record goes out; its values come back into the fields in place of the new one.
  if (ivRing->saveToScratch(ivRing->nextPosition()) < 0 || ivRing->add(ivSampleFields.get()) < 0)
    return VEK_SD_REJECT;
  ivRing->restoreScratch(ivSampleFields.get());
  return VEK_SD_REJECT;
}

// Reservoir sampling: the first k records fill slots 0 to k - 1, and record c after that replaces
// a random slot or is rejected. With k = 10, record 40 enters with probability 10/40. pushOut
// hands the replaced record back through the fields; prefill() passes false because nobody
// receives rejected records there.
long VEKSampleFilter::reservoirStep(bool pushOut) {
  if (!ivStore || ivStoreCapacity == 0)
    return VEK_SD_REJECT;
  const long c = ivRecordCount;
  if (c <= ivStoreCapacity) {
    ++ivStoredCount;
    return ivStore->put(c - 1, ivSampleFields.get()) < 0 ? VEK_SD_REJECT : VEK_SD_KEEP;
  }
  const long slot = ivRandom.between(0, c - 1); // below the capacity with probability k / c
  if (slot >= ivStoreCapacity)
    return VEK_SD_REJECT;
  if (!pushOut)
    return ivStore->put(slot, ivSampleFields.get()) < 0 ? VEK_SD_REJECT : VEK_SD_KEEP;
  if (ivStore->saveToScratch(slot) < 0 || ivStore->put(slot, ivSampleFields.get()) < 0)
    return VEK_SD_REJECT;
  ivStore->restoreScratch(ivSampleFields.get());
  return VEK_SD_REJECT;
}

void VEKSampleFilter::prefillStep() {
  if (ivActive.mode == 3)
    ringStep();
  else
    reservoirStep(false);
}

long VEKSampleFilter::decide() {
  const long c = ivRecordCount;
  const Settings& s = ivActive;
  long d = VEK_SD_REJECT;
  switch (s.mode) {
  case 0:
    // Counting from 1, interval 3 selects records 3, 6 and 9.
    d = selectOrReject(c % s.interval == 0);
    break;
  case 1: {
    const long period = s.blockTake + s.blockSkip;
    // With take 2 and skip 3 the period is 5, so records 1, 2, 6 and 7 are selected. The test on
    // period also prevents a division by zero.
    d = selectOrReject(period > 0 && (c - 1) % period < s.blockTake);
    break;
  }
  case 2:
    d = selectOrReject(c <= s.sampleSize);
    break;
  case 3:
    d = ringStep();
    break;
  case 4:
    d = selectOrReject(s.firstRecord <= c && c < s.firstRecord + s.sampleSize);
    break;
  case 5:
    d = c <= s.firstRecord ? VEK_SD_SELECT : ringStep();
    break;
  case 6:
    d = selectOrReject(ivRandom.fraction() < s.percent / 100.0);
    if (d == VEK_SD_SELECT)
      ++ivSelectedCount;
    break;
  case 8:
    // A new pick is drawn once the old one has passed. For interval 5 the offset is 0 to 8, on
    // average 4, so picks lie 5 records apart on average; interval 1 selects every record.
    if (ivNextPick < c)
      ivNextPick = c + ivRandom.between(0, 2 * s.interval - 2 > 0 ? 2 * s.interval - 2 : 0);
    d = selectOrReject(c == ivNextPick);
    break;
  case 9:
    d = reservoirStep(true);
    break;
  default:
    break;
  }
  // A kept record is not decided yet, so it is not turned round. A record pushed out of the store
  // comes as rejected and so becomes part of the complement.
  if (s.complement && d != VEK_SD_KEEP)
    d = d == VEK_SD_SELECT ? VEK_SD_REJECT : VEK_SD_SELECT;
  return d;
}

// Works from the requested settings, so it can answer before the first read. The result is -1 for
// an unknown mode or a block period that is not positive.
long VEKSampleFilter::expectedSize(long n) const {
  const Settings& s = ivRequested;
  long size = -1;
  switch (s.mode) {
  case 0:
  case 8:
    size = n / (s.interval > 0 ? s.interval : 1);
    break;
  case 1: {
    const long period = s.blockTake + s.blockSkip;
    if (period <= 0)
      return -1;
    // Whole periods plus the start of the last one: take 2, skip 3 and 13 records give 2 * 2 +
    // min(3, 2) = 6.
    size = s.blockTake * (n / period) + std::min(n % period, s.blockTake);
    break;
  }
  case 6:
    // halves round down in the sample, so the complement's halves round up
    return s.complement ? (n * (100 - s.percent) + 99) / 100 : (n * s.percent + 49) / 100;
  case 2:
  case 3:
  case 4:
  case 9:
    size = std::min(n, s.sampleSize);
    break;
  case 5:
    size = std::min(n, s.firstRecord + s.sampleSize);
    break;
  default:
    return -1;
  }
  return s.complement ? n - size : size;
}

// ---- the sample filter --------------------------------------------------------------------------

VEKInSampleFilter::VEKInSampleFilter(VEKDataInput* input, long reserved)
    : VEKInputFilter(input, reserved) {}

VEKInSampleFilter::~VEKInSampleFilter() = default;

long VEKInSampleFilter::getPopulationSize() {
  return ivLowerInput ? ivLowerInput->getInputSize() : -1;
}

VEKArray<VEKField*>* VEKInSampleFilter::getSampleFields() {
  return ivLowerInput ? ivLowerInput->getAllFields() : new VEKArray<VEKField*>(nullptr, 2);
}

void VEKInSampleFilter::startPassCounters() {
  ivRecordCount = 0;
  ivSelectedCount = 0;
  ivLastDecision = VEK_SD_NONE;
  ivRecordNumber = 0;
  reseed();
}

// The store is cleared and the state set only after the lower input has opened; on failure the
// reading state stays as it was.
short VEKInSampleFilter::open() {
  startPassCounters();
  ivStoredCount = 0;
  const short rc = VEKInputFilter::open();
  if (rc >= 0) {
    resetStore();
    ivPrefilled = 0;
    ivReadState = OPENED;
  }
  return rc;
}

short VEKInSampleFilter::rewind() {
  startPassCounters();
  ivTrainingRead = 0;
  ivTestRead = -1;
  resetStore();
  ivIterator.reset();
  ivPrefilled = 0;
  ivReadState = OPENED;
  return VEKInputFilter::rewind();
}

void VEKInSampleFilter::close() {
  ivLastDecision = VEK_SD_NONE;
  ivReadState = CLOSED;
  ivTrainingRead = 0;
  ivTestRead = -1;
  VEKInputFilter::close();
}

long VEKInSampleFilter::getInputSize() {
  const long n = getPopulationSize();
  if (ivPassAll || n < 0)
    return n;
  return expectedSize(n);
}

// While records may still come from the store the state is VEK_OK, even if the lower input has
// ended; its failure shows only once this filter is exhausted.
VEK_State VEKInSampleFilter::getState() const {
  switch (ivReadState) {
  case CLOSED:
    return VEK_CLOSED;
  case EXHAUSTED:
    return VEKInputFilter::getState() == VEK_FAIL ? VEK_FAIL : VEK_END_OF_TABLE;
  default:
    return VEK_OK;
  }
}

void VEKInSampleFilter::prefill() {
  while (VEKInputFilter::getNextRecord()) {
    ++ivRecordCount;
    prefillStep();
  }
  ivPrefilled = 1;
}

// A state machine: OPENED leads to READING or straight through prefill(), then TO_REPLAY,
// REPLAYING and EXHAUSTED. With the last 2 of 5 records and ivPassAll set, reading delivers 1, 2
// and 3 as rejected, each when pushed out, and replay delivers 4 and 5 as selected.
int VEKInSampleFilter::getNextRecord() {
  for (;;) {
    switch (ivReadState) {
    case OPENED:
      if (startSample() < 0) {
        ivReadState = EXHAUSTED;
        return 0;
      }
      // Prefilling is possible only when no rejected record has to be delivered. Mode 5 must read
      // normally, since its first records are delivered at once.
      if (!ivPassAll && !ivActive.complement && (ivActive.mode == 3 || ivActive.mode == 9)) {
        prefill();
        ivReadState = TO_REPLAY;
      } else {
        ivReadState = READING;
      }
      break;
    case READING: {
      if (!VEKInputFilter::getNextRecord()) {
        ivReadState = TO_REPLAY;
        break;
      }
      ++ivRecordCount;
      const long d = decide();
      if (d == VEK_SD_SELECT || (ivPassAll && d == VEK_SD_REJECT)) {
        ivLastDecision = d;
        ++ivRecordNumber;
        return 1;
      }
      break;
    }
    case TO_REPLAY:
      if (!ivStore) {
        ivReadState = EXHAUSTED;
        return 0;
      }
      ivIterator.reset(ivStore->newIterator());
      ivReadState = REPLAYING;
      break;
    case REPLAYING:
      if (!ivIterator->next(ivSampleFields.get())) {
        ivIterator.reset();
        ivReadState = EXHAUSTED;
        return 0;
      }
      if (ivActive.complement && !ivPassAll)
        break; // the stored records are the sample: not part of its complement
      ivLastDecision = ivActive.complement ? VEK_SD_REJECT : VEK_SD_SELECT;
      ++ivRecordNumber;
      return 1;
    default:
      return 0;
    }
  }
}

// Counts records this filter delivers, not those it reads below. Gives 0 if the input ends early,
// and 1 for n of 0 or less.
int VEKInSampleFilter::skipRecord(long n) {
  int rc = 1;
  for (long i = 0; i < n && rc; ++i)
    rc = getNextRecord();
  return rc;
}

short VEKInSampleFilter::setTrainTestBlocks(long training, long test) {
  if (training <= 0 || test <= 0)
    return VEKMsg::exception(-2, VEK_COMP_DACC, kMsgBadBlocks);
  // Interval 1 selects every record, so the blocks are counted over the unsampled input.
  setSystematicSample(1);
  ivAlternating = 1;
  ivTrainingBlock = training;
  ivTestBlock = test;
  ivTrainingRead = 0;
  // -1 means that no test read has started, unlike 0, which getNextTestRecord() sets at the start
  // of a test block.
  ivTestRead = -1;
  return 0;
}

// With blocks of 3 and 1 it delivers records 1, 2, 3, 5, 6, 7. Once test records have been read it
// fails until rewind() or close() resets the counters.
int VEKInSampleFilter::getNextTrainingRecord(short& rc) {
  rc = 0;
  if (ivTrainingRead == 0 && ivTestRead > 0) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgTrainingInTest);
    return 0;
  }
  if (ivTrainingRead == ivTrainingBlock) {
    ivTrainingRead = 0;
    skipRecord(ivTestBlock);
  }
  if (!getNextRecord())
    return 0;
  ++ivTrainingRead;
  return 1;
}

int VEKInSampleFilter::getNextTestRecord(short& rc) {
  rc = 0;
  if (ivTestRead < 0 && ivTrainingRead > 0) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, kMsgTestInTraining);
    return 0;
  }
  // The first call skips a training block as well, because the input begins with one: blocks of 3
  // and 1 give records 4, 8, 12.
  if (ivTestRead < 0 || ivTestRead == ivTestBlock) {
    ivTestRead = 0;
    skipRecord(ivTrainingBlock);
  }
  if (!getNextRecord())
    return 0;
  ++ivTestRead;
  return 1;
}

int VEKInSampleFilter::isTrainingRecord() const {
  if (!ivAlternating)
    return isInSample();
  // Skipped records advance ivRecordNumber too, so it gives the position in the cycle: with blocks
  // of 3 and 1, record 4 gives 3 % 4 = 3 and is a test record.
  return (ivRecordNumber - 1) % (ivTrainingBlock + ivTestBlock) < ivTrainingBlock ? 1 : 0;
}
