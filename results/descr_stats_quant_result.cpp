// The quantile result: its records with their checks, the selected field, partitions created on
// demand, and the result text file. Numbers are read and written in the C form through the stream's
// own locale; the process locale is never touched, so other threads keep theirs.
#include "results/descr_stats_quant_result.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>

#include "common/buffer.h"
#include "common/matrix.h"
#include "common/message.h"
#include "results/array_line.h"

namespace {

//! A real as "%g" writes it in the C locale.
std::string quantRealText(double value) {
  char buffer[64];
  // The conversion depends on no locale and writes no terminating zero, so the text has to be cut
  // at result.ptr. Six significant digits turn 0.1234567 into 0.123457 and fit the buffer easily.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

std::string countText(long value) { return std::to_string(value); }

// A null array counts as an empty one.
long countOf(const VEKArray<double>* a) { return a ? a->count : 0; }

// Null and empty arrays both become null, so a record does not tell them apart once it is built.
std::unique_ptr<VEKArray<double>> copyOfNonEmpty(const VEKArray<double>* a) {
  return a && a->count > 0 ? std::make_unique<VEKArray<double>>(*a) : nullptr;
}

// Removes a trailing carriage return too, so names from files with CR LF line ends still match the
// field names.
std::string quantTrimmed(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos)
    return std::string();
  return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

//! Raises an error of this result's messages with up to four texts: its status.
short quantRaise(long number, const std::string& a1 = std::string(), const std::string& a2 = std::string(),
            const std::string& a3 = std::string(), const std::string& a4 = std::string()) {
  return VEKMsg::exception(-2, VEK_COMP_DACC, number, a1.c_str(), a2.c_str(), a3.c_str(), a4.c_str());
}

//! The range checks of one value against the field's extremes (none without a field): 0 or the
//! status of the message below (belowMinimum) or above (belowMinimum + 1) the range.
short checkRange(const char* name, double value, const VEKContinuousStatistics* range, long belowMinimum) {
  if (!range)
    return 0;
  // The negated comparison also catches a NaN, which is reported as below the minimum. For a range
  // of 10 to 50 and the base number 2156, the value 5 raises 2156 and the value 60 raises 2157.
  if (!(value >= range->getMinimum()))
    return quantRaise(belowMinimum, name, quantRealText(value), quantRealText(range->getMinimum()));
  if (!(value <= range->getMaximum()))
    return quantRaise(belowMinimum + 1, name, quantRealText(value), quantRealText(range->getMaximum()));
  return 0;
}

} // namespace

// ---- quantile record -----------------------------------------------------------------------------

VEKDQuantileRecord::VEKDQuantileRecord() = default;

// The arguments are checked before anything is copied, so a refused record holds no data and is
// not in the result's list. A negative rc leaves the object to its creator, who must delete it.
VEKDQuantileRecord::VEKDQuantileRecord(short& rc, VEKDDescrStatsQuantResult* result, const char* name,
                                       const VEKArray<double>* levels, const VEKArray<double>* values,
                                       const VEKArray<double>* bounded1, const VEKArray<double>* bounded2) {
  long counts[4];
  rc = check(result, name, levels, values, bounded1, bounded2, counts[0], counts[1], counts[2], counts[3]);
  if (rc < 0)
    return;
  // The check has refused a null name, so building the string is valid here.
  fieldName = std::string(name);
  quantileLevels = copyOfNonEmpty(levels);
  quantileValues = copyOfNonEmpty(values);
  boundedValues1 = copyOfNonEmpty(bounded1);
  boundedValues2 = copyOfNonEmpty(bounded2);
  // The result can still refuse the record, namely when it already has one for this field.
  rc = result->addQuantileRecord(this);
}

VEKDQuantileRecord::VEKDQuantileRecord(short& rc, VEKDDescrStatsQuantResult* result, std::istream& in) {
  in.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); // the line end before the record
  std::string name;
  std::getline(in, name);
  // The fields are read in the order in which write() puts them: name, levels, values and the two
  // bounded arrays.
  fieldName = quantTrimmed(name);
  vekReadArrayLine(in, quantileLevels);
  vekReadArrayLine(in, quantileValues);
  vekReadArrayLine(in, boundedValues1);
  vekReadArrayLine(in, boundedValues2);
  // One test is enough for the five reads, because a failed stream stays failed.
  if (!in) {
    const char* file = result ? result->getResultFile() : nullptr;
    rc = quantRaise(2038, file ? file : "");
    return;
  }
  // The data from the file must pass the same checks as data from a program before the record
  // joins the result. They need the statistics of the result, so the fields have to be read before
  // the records.
  rc = checkSelf(result);
  if (rc >= 0)
    rc = result->addQuantileRecord(this);
}

// A record deleted on its own takes itself off the list, so the result is not left with a dangling
// pointer.
VEKDQuantileRecord::~VEKDQuantileRecord() {
  if (owner)
    owner->removeQuantileRecord(this);
}

short VEKDQuantileRecord::checkSelf(VEKDDescrStatsQuantResult* result) const {
  long counts[4];
  return check(result, getFieldName(), quantileLevels.get(), quantileValues.get(), boundedValues1.get(),
               boundedValues2.get(), counts[0], counts[1], counts[2], counts[3]);
}

short VEKDQuantileRecord::check(VEKDDescrStatsQuantResult* result, const char* name, const VEKArray<double>* levels,
                                const VEKArray<double>* values, const VEKArray<double>* bounded1,
                                const VEKArray<double>* bounded2, long& levelCount, long& valueCount,
                                long& bounded1Count, long& bounded2Count) {
  // The counts are set before the first check, so the caller has them even when an error is
  // returned.
  levelCount = countOf(levels);
  valueCount = countOf(values);
  bounded1Count = countOf(bounded1);
  bounded2Count = countOf(bounded2);
  if (!result)
    return quantRaise(2150, name ? name : "");
  if (!result->hasAllStatistics(0))
    return quantRaise(2026, result->getName() ? result->getName() : "");
  // A record for no field (an empty name line) names nothing the result could hold.
  if (!name || !*name)
    return quantRaise(2151);
  // Negated comparisons, so that a NaN fails the check it meets first.
  double previous = -1.0;
  // The start value of -1 lets a first level of 0 pass the test for rising levels. Levels must
  // rise strictly: 0.25, 0.5, 0.5 stops at the third with 2153.
  for (long i = 0; i < levelCount; ++i) {
    double level = levels->items[i];
    if (!(level >= 0.0))
      return quantRaise(2152, name, quantRealText(level));
    if (!(level > previous))
      return quantRaise(2153, name, quantRealText(previous), quantRealText(level));
    previous = level;
  }
  // A null array of values is allowed, but one that is given needs a value for each level.
  if (values && valueCount != levelCount)
    return quantRaise(2154, name, countText(levelCount), countText(valueCount));
  // A name that is not among the numeric fields yields no range, and the range checks below then
  // pass.
  long index = VEKDResult::indexOfNumericField(result->getNumericFields(), name);
  const VEKContinuousStatistics* range =
      index >= 0 ? result->getNumericFields()->items[index]->getContStatistics() : nullptr;
  for (long i = 0; i < valueCount; ++i) {
    double value = values->items[i];
    // Unlike the levels, neighbouring values may be equal, because several levels can fall on the
    // same value.
    if (i > 0 && !(value >= values->items[i - 1]))
      return quantRaise(2155, name, quantRealText(values->items[i - 1]), quantRealText(value));
    if (short rc = checkRange(name, value, range, 2156))
      return rc;
  }
  // The bounded values are checked against the range only. Neither their order nor their number
  // matters here.
  for (const VEKArray<double>* bounded : {bounded1, bounded2})
    for (long i = 0; i < countOf(bounded); ++i)
      if (short rc = checkRange(name, bounded->items[i], range, 2158))
        return rc;
  return 0;
}

// The name is tested before the first output, so a refused record writes nothing. The four arrays
// always take their places, since the reader tells them apart by order alone.
short VEKDQuantileRecord::write(std::ostream& out) const {
  const char* name = getFieldName();
  if (name && std::strchr(name, '\n'))
    return VEKDResult::reportLineBreak(name);
  out << (name ? name : "") << '\n';
  vekWriteArrayLine(out, quantileLevels.get());
  vekWriteArrayLine(out, quantileValues.get());
  vekWriteArrayLine(out, boundedValues1.get());
  vekWriteArrayLine(out, boundedValues2.get());
  return 0;
}

// ---- the result ----------------------------------------------------------------------------------

const char* const VEKDDescrStatsQuantResult::TYPE_KEYWORD = "VEK-DESCR-STATS-QUANT-RESULTS";
const char* const VEKDDescrStatsQuantResult::VERSION = "2.0";

VEKDDescrStatsQuantResult::VEKDDescrStatsQuantResult() { ivResultType = VEK_RT_QUANTILE_STATISTICS; }

VEKDDescrStatsQuantResult::VEKDDescrStatsQuantResult(short& rc, const char* name, const char* resultFile)
    : VEKDBasicDescrStatsResult(rc, name, resultFile) {
  ivResultType = VEK_RT_QUANTILE_STATISTICS;
}

VEKDDescrStatsQuantResult::VEKDDescrStatsQuantResult(short& rc, const char* resultFile)
    : VEKDBasicDescrStatsResult(rc, resultFile) {
  // The type is set before the file is read, and reading starts only when the base class was built
  // without error.
  ivResultType = VEK_RT_QUANTILE_STATISTICS;
  if (rc >= 0)
    rc = readResultFile(resultFile, [this](std::istream& in) { return readResultsText(in); });
}

VEKDDescrStatsQuantResult::~VEKDDescrStatsQuantResult() { deleteRecords(); }

// Deletes the records from the last to the first and then drops the list. The result owns the
// records that were added to it.
void VEKDDescrStatsQuantResult::deleteRecords() {
  if (!ivQuantileRecords)
    return;
  for (int32_t i = ivQuantileRecords->count - 1; i >= 0; --i) {
    VEKDQuantileRecord* record = ivQuantileRecords->items[i];
    record->owner = nullptr; // the whole list goes: no record needs to leave it
    delete record;
  }
  ivQuantileRecords.reset();
}

// Adds the record and takes ownership of it. A null record is ignored with status 0, and a second
// record for the same field is refused with 2160.
short VEKDDescrStatsQuantResult::addQuantileRecord(VEKDQuantileRecord* record) {
  if (!record)
    return 0;
  if (findQuantileRecord(record->getFieldName()))
    return quantRaise(2160, getName() ? getName() : "", record->getFieldName() ? record->getFieldName() : "");
  if (!ivQuantileRecords)
    ivQuantileRecords = std::make_unique<VEKArray<VEKDQuantileRecord*>>(nullptr, 2);
  ivQuantileRecords->add(record);
  // The owner is set only once the record is on the list, so a refused record can be deleted
  // without touching the result.
  record->owner = this;
  return 0;
}

// Compares the names exactly, including case, and finds nothing for a null name.
VEKDQuantileRecord* VEKDDescrStatsQuantResult::findQuantileRecord(const char* fieldName) const {
  for (int32_t i = 0; fieldName && ivQuantileRecords && i < ivQuantileRecords->count; ++i) {
    const char* name = ivQuantileRecords->items[i]->getFieldName();
    if (name && std::strcmp(name, fieldName) == 0)
      return ivQuantileRecords->items[i];
  }
  return nullptr;
}

// Takes the record off the list without deleting it. Its destructor calls this, so a delete here
// would free it twice. A record that is not on the list is left as it is.
void VEKDDescrStatsQuantResult::removeQuantileRecord(VEKDQuantileRecord* record) {
  long index = ivQuantileRecords ? ivQuantileRecords->find(record) : -1;
  if (index < 0)
    return;
  ivQuantileRecords->remove(index);
  record->owner = nullptr;
}

short VEKDDescrStatsQuantResult::checkSelectedField(const char* name) const {
  if (name && (indexOfField(getNumericFields(), name) >= 0 || indexOfField(getCategoricalFields(), name) >= 0))
    return 0;
  return quantRaise(2161, name ? name : "", getName() ? getName() : "");
}

short VEKDDescrStatsQuantResult::setSelectedFieldName(const char* name) {
  if (short rc = checkSelectedField(name))
    return rc;
  // This compares pointers and not texts: handing back the pointer obtained from the getter leaves
  // the stored name alone.
  if (name != getSelectedFieldName())
    ivSelectedFieldName = std::string(name);
  return 0;
}

// An index below the partition count updates an existing partition, and one equal to it first
// creates a partition with the given name. With 3 partitions, index 3 creates the fourth and index
// 4 is refused with 2162, so the numbering has no gaps.
short VEKDDescrStatsQuantResult::updatePartition(const char* partitionName, long index) {
  long count = getPartitionCount();
  if (index > count)
    return quantRaise(2162, getName() ? getName() : "", partitionName ? partitionName : "", countText(count),
                 countText(index));
  if (index == count) {
    short rc = 0;
    auto* partition = new VEKDDescrStatsQuantPartition(rc, partitionName, this);
    if (rc < 0) {
      delete partition; // not registered: nobody else would free it
      return rc;
    }
  }
  return updatePartition(index);
}

// ---- the result text -----------------------------------------------------------------------------

short VEKDDescrStatsQuantResult::writeResultsText(std::ostream& out) {
  // Covers the selected field and the records, and ends with the method on every return.
  vek_matrix::ClassicLocaleScope classic(out);
  short rc = writeTextStart(out, TYPE_KEYWORD, VERSION, 0.0);
  if (rc < 0)
    return rc;
  const char* selected = getSelectedFieldName();
  if (selected && *selected) {
    if (std::strchr(selected, '\n'))
      return reportLineBreak(selected);
    // The flag and the name share a line, so a line feed in the name would push the rest of it
    // into the place of the record count.
    out << "1 " << selected << '\n';
  } else {
    out << "0\n";
  }
  long records = ivQuantileRecords ? ivQuantileRecords->count : 0;
  out << records << '\n';
  for (long i = 0; i < records; ++i)
    if (short wrc = ivQuantileRecords->items[i]->write(out))
      return wrc;
  // A positive status from the start of the text is passed on after the records have been written.
  return rc;
}

short VEKDDescrStatsQuantResult::readResultsText(std::istream& in) {
  const char* file = getResultFile() ? getResultFile() : "";
  if (!in.good())
    return quantRaise(2038, file);
  VEKBuffer::clearAuxBuffer();
  short rc = readResultHeader(in);
  if (rc < 0)
    return rc;
  VEKBuffer::clearAuxBuffer();
  // The keyword and the version must follow the header in this order, and each call consumes its
  // token.
  if (!VEKBuffer::checkToken(in, TYPE_KEYWORD, -2) || !VEKBuffer::checkToken(in, VERSION, -2))
    return -2;
  vek_matrix::ClassicLocaleScope classic(in);

  double value = 0;
  VEKArray<char*>* names = nullptr;
  ContinuousArrays* continuous = nullptr;
  DiscreteArrays* discrete = nullptr;
  long fieldCount = 0;
  rc = readFieldStatistics(in, 2, value, names, continuous, discrete, fieldCount);
  // The arrays run in parallel, so index p gives the name and both kinds of statistics of one
  // partition. The first negative status ends the loop.
  for (int32_t p = 0; rc >= 0 && names && p < names->count; ++p) {
    short prc = 0;
    auto* partition = new VEKDDescrStatsQuantPartition(prc, names->items[p], this, continuous->items[p],
                                                       discrete->items[p]);
    if (prc < 0) {
      delete partition;
      rc = prc;
    }
  }
  // Reached after success and failure alike, so the arrays are freed before any error is returned.
  freeReadArrays(fieldCount, names, continuous, discrete);
  if (rc < 0)
    return rc;

  long selected = 0;
  in >> selected;
  // An earlier selection is dropped even when the file names none.
  ivSelectedFieldName.reset();
  if (selected > 0) {
    // Takes the one blank between the flag and the name, and the rest of the line is the name.
    in.get();
    std::string name;
    std::getline(in, name);
    ivSelectedFieldName = quantTrimmed(name);
    // The name must belong to a field of this result, which is why the statistics are read before
    // it.
    if (short src = checkSelectedField(ivSelectedFieldName->c_str()))
      return src;
  }
  long long records = -1;
  in >> records;
  // A count that cannot be read is an error, while 0 is a valid result without quantiles.
  if (!in || records < 0)
    return quantRaise(2038, file);
  for (long long i = 0; i < records; ++i) {
    short qrc = 0;
    // The constructor reads the record, checks it and adds it to this result, so the pointer is
    // not kept here. A record that failed is deleted at once.
    auto* record = new VEKDQuantileRecord(qrc, this, in);
    if (qrc < 0) {
      delete record;
      return qrc;
    }
    // Keeps the highest status seen, so a positive one is not lost when later records return 0.
    rc = qrc > rc ? qrc : rc;
  }
  return rc;
}

// Writes the text, the trailing text and the data sample in this order. The file is emptied on
// opening, so an error after that leaves an incomplete file.
short VEKDDescrStatsQuantResult::saveResults() {
  const char* file = getResultFile();
  if (!file || !*file)
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2024);
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  if (!io.is_open())
    return quantRaise(2023, file);
  io.precision(16);
  short rc = writeResultsText(io);
  if (rc < 0)
    return rc;
  writeTrailingText(io);
  rc = writeDataSample(io);
  // Closing first flushes the buffer, so that a failed last write shows in the test below.
  io.close();
  if (io.fail())
    return quantRaise(2023, file);
  return rc;
}

// ---- loading -------------------------------------------------------------------------------------

void VEKDDescrStatsQuantResult::registerWithLoader() {
  // The static variable runs the registration once, however often the method is called.
  static const bool registered = [] {
    // The factory returns the object even when rc reports an error, so the caller has to delete it
    // in that case too.
    ResultFactory factory = [](short& rc, const char* file) -> VEKDBasicDescrStatsResult* {
      return new VEKDDescrStatsQuantResult(rc, file);
    };
    // Both type codes lead to the same class, each registered as a range that holds just that
    // code.
    registerResultClass(VEK_RT_QUANTILE_STATISTICS, VEK_RT_QUANTILE_STATISTICS, factory);
    registerResultClass(VEK_RT_QUANTILE_STATISTICS_2, VEK_RT_QUANTILE_STATISTICS_2, factory);
    return true;
  }();
  (void)registered;
}

namespace {
// Every program that links the quantile result can load its files.
const bool quantRegisteredAtStart = (VEKDDescrStatsQuantResult::registerWithLoader(), true);
} // namespace
