// The statistics result and its partitions: construction, the partition list, counting records
// into partitions, the load factory with its registry of result classes, and the PMML text of a
// result in a buffer.
#include "results/descr_stats_result.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/message.h"
#include "fields/numeric_field.h"
#include "common/xml_ostream.h"

namespace {

// Callers pass the result's c_str() straight into VEKMsg::exception; the temporary string lives
// until that whole call ends, so the pointer stays valid for it.
std::string intText(long value) { return std::to_string(value); }

std::string realText(double value) {
  char buffer[64];
  // Six significant digits, so two limits that differ by more than the tolerance can still print
  // alike: 1000000.5 and 1000000.6 both become 1e+06.
  std::snprintf(buffer, sizeof buffer, "%g", value);
  // "%g" follows the C library's numeric locale; the messages carry the C form.
  for (char* c = buffer; *c; ++c)
    if (*c == ',')
      *c = '.';
  return buffer;
}

//! Empty continuous statistics with the histogram layout of s.
VEKContinuousStatistics* sameLayout(const VEKContinuousStatistics& s) {
  // Explicit limits take precedence; without any, the layout is rebuilt from bucket count, width
  // and outer limits. The counts of s are not taken over, and the caller owns the new object.
  const VEKArray<double>* limits = s.getLimits();
  if (limits && limits->count > 0)
    return new VEKContinuousStatistics(limits, s.getWidthUnit());
  return new VEKContinuousStatistics(s.getNumberOfBuckets(), s.getBucketWidth(), s.getLowerLimit(),
                                     s.getUpperLimit(), s.getWidthUnit());
}

// One range of result types, both ends inclusive, and the function that builds the class for it.
struct Registration {
  long first;
  long last;
  VEKDBasicDescrStatsResult::ResultFactory factory;
};

// The list is a function-local static, so it is constructed on first use. Registrations made
// during program start therefore find it ready, whatever the order in which the source files are
// initialized.
std::vector<Registration>& registry() {
  static std::vector<Registration> classes;
  return classes;
}

} // namespace

// ---- partitions ----------------------------------------------------------------------------------

VEKDBasicPartition::VEKDBasicPartition() = default;

// Creates a partition with empty statistics, one per field of the result, ready for update().
// Errors come back through rc only: the object exists either way, but a failed one is in no list
// and its update() does nothing.
VEKDBasicPartition::VEKDBasicPartition(short& rc, const char* name, VEKDBasicDescrStatsResult* result) {
  setName(name);
  ivResult = result;
  if (!result) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2069, name);
    return;
  }
  if (!result->isInitialized()) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2116, result->getName(), name);
    // Detaches the partition again, so that its destructor and update() do not turn to a result
    // that never listed it.
    ivResult = nullptr;
    return;
  }
  if (!result->ivPartitions)
    result->ivPartitions = std::make_unique<VEKArray<VEKDBasicPartition*>>(nullptr, 2);
  // From here the result owns the partition, because clear() deletes what is in the list. The
  // object must therefore have been created with new.
  result->ivPartitions->add(this);
  if (const VEKArray<VEKField*>* categorical = result->getCategoricalFields()) {
    // The statistics stand in the order of the fields; update() pairs the two lists by index
    // alone.
    ivDiscrete = std::make_unique<VEKArray<VEKDiscreteStatistics*>>(nullptr, categorical->count);
    for (int32_t i = 0; i < categorical->count; ++i)
      ivDiscrete->add(new VEKDiscreteStatistics());
  }
  if (const VEKArray<VEKNumericField*>* numeric = result->getNumericFields()) {
    ivContinuous = std::make_unique<VEKArray<VEKContinuousStatistics*>>(nullptr, numeric->count);
    const VEKContinuousStatistics plain;
    for (int32_t i = 0; i < numeric->count; ++i) {
      // A numeric field without statistics of its own gets the layout of default-constructed ones.
      const VEKContinuousStatistics* own = numeric->items[i]->getContStatistics();
      ivContinuous->add(sameLayout(own ? *own : plain));
    }
  }
  rc = 0;
}

// Builds a partition from finished statistics, which are copied, so the caller keeps its arrays.
// Every count and layout is checked against the result's fields before the partition joins the
// list; after a failure the copies made so far are freed by the destructor.
VEKDBasicPartition::VEKDBasicPartition(short& rc, const char* name, VEKDBasicDescrStatsResult* result,
                                       const VEKArray<VEKContinuousStatistics*>* continuous,
                                       const VEKArray<VEKDiscreteStatistics*>* discrete) {
  setName(name);
  if (!result) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2069, name);
    return;
  }
  // The numeric loop below dereferences each field's own statistics without a null test and relies
  // on this check.
  if (!result->hasAllStatistics(0)) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2026, result->getName());
    return;
  }
  const VEKArray<VEKField*>* categorical = result->getCategoricalFields();
  long c = categorical ? categorical->count : 0;
  long given = discrete ? discrete->count : 0;
  // A null array passes only when the result has no categorical field. With 3 fields and 2
  // statistics given, message 2070 reports 2 and 3.
  if ((c > 0 && !discrete) || given != c) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2070, name, intText(given).c_str(), result->getName(),
                           intText(c).c_str());
    return;
  }
  ivDiscrete = std::make_unique<VEKArray<VEKDiscreteStatistics*>>(nullptr, c);
  for (long i = 0; i < c; ++i) {
    const VEKField* field = categorical->items[i];
    const VEKDiscreteStatistics* s = discrete->items[i];
    const VEKDiscreteStatistics* own = field->getDiscrStatistics();
    long entries = s && s->getFrequencies() ? s->getFrequencies()->count : 0;
    long ownEntries = own && own->getFrequencies() ? own->getFrequencies()->count : 0;
    // Fewer entries than the field has are accepted, more are not: against 4 entries of the field,
    // 3 pass and 5 give 2071. A null element counts as 0 entries.
    if (entries > ownEntries) {
      rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2071, field->getName(), name, intText(entries).c_str(),
                             result->getName(), intText(ownEntries).c_str());
      return;
    }
    // A null element becomes empty statistics instead of being skipped, which keeps the indexes in
    // step with the fields.
    ivDiscrete->add(s ? new VEKDiscreteStatistics(*s) : new VEKDiscreteStatistics());
  }
  const VEKArray<VEKNumericField*>* numeric = result->getNumericFields();
  long n = numeric ? numeric->count : 0;
  given = continuous ? continuous->count : 0;
  if ((n > 0 && !continuous) || given != n) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2072, name, intText(given).c_str(), result->getName(),
                           intText(n).c_str());
    return;
  }
  ivContinuous = std::make_unique<VEKArray<VEKContinuousStatistics*>>(nullptr, n);
  for (long i = 0; i < n; ++i) {
    const VEKNumericField* field = numeric->items[i];
    const VEKContinuousStatistics& own = *field->getContStatistics();
    const VEKContinuousStatistics* s = continuous->items[i];
    // Stands in for a null element, which therefore passes only if the field's own layout agrees
    // with the default one.
    const VEKContinuousStatistics empty;
    const VEKContinuousStatistics& g = s ? *s : empty;
    long number = 0;
    std::string mine, theirs;
    // Only the first difference is reported, in the order bucket count, lower limit, upper limit.
    // Limits may differ by up to 1e-6: 10.0000005 matches 10, while 10.00001 gives 2074 or 2075.
    if (g.getNumberOfBuckets() != own.getNumberOfBuckets()) {
      number = 2073;
      mine = intText(g.getNumberOfBuckets());
      theirs = intText(own.getNumberOfBuckets());
    } else if (std::fabs(g.getLowerLimit() - own.getLowerLimit()) > 1e-6) {
      number = 2074;
      mine = realText(g.getLowerLimit());
      theirs = realText(own.getLowerLimit());
    } else if (std::fabs(g.getUpperLimit() - own.getUpperLimit()) > 1e-6) {
      number = 2075;
      mine = realText(g.getUpperLimit());
      theirs = realText(own.getUpperLimit());
    }
    if (number) {
      rc = VEKMsg::exception(-2, VEK_COMP_DACC, number, field->getName(), name, mine.c_str(),
                             result->getName(), theirs.c_str());
      return;
    }
    ivContinuous->add(new VEKContinuousStatistics(g));
  }
  // Joining the list comes last, so a rejected partition is never owned by the result. The list
  // may not exist yet, since the constructors that read a file do not create it.
  if (!result->ivPartitions)
    result->ivPartitions = std::make_unique<VEKArray<VEKDBasicPartition*>>(nullptr, 2);
  result->ivPartitions->add(this);
  ivResult = result;
  rc = 0;
}

// Leaving the list first keeps the result from holding a dangling pointer. A result must not be
// destroyed before this point by other means than clear(), which deletes its partitions itself.
VEKDBasicPartition::~VEKDBasicPartition() {
  if (ivResult)
    ivResult->removePartition(this);
  freeStatistics();
}

// The arrays hold plain pointers, so the elements are deleted here one by one. Resetting the
// arrays afterwards makes a second call harmless.
void VEKDBasicPartition::freeStatistics() {
  for (int32_t i = 0; ivDiscrete && i < ivDiscrete->count; ++i)
    delete ivDiscrete->items[i];
  for (int32_t i = 0; ivContinuous && i < ivContinuous->count; ++i)
    delete ivContinuous->items[i];
  ivDiscrete.reset();
  ivContinuous.reset();
}

// A null name is kept as no name, distinct from an empty one.
void VEKDBasicPartition::setName(const char* name) {
  ivName = name ? std::make_unique<std::string>(name) : nullptr;
}

// Counts the record whose values the result's fields currently hold, with weight 1. The fields
// must be set to that record before the call. Each loop stops at the shorter of its two lists.
void VEKDBasicPartition::update() {
  if (!ivResult)
    return;
  const VEKArray<VEKField*>* categorical = ivResult->getCategoricalFields();
  for (int32_t i = 0; categorical && ivDiscrete && i < categorical->count && i < ivDiscrete->count; ++i) {
    long index = -1;
    // The validity goes to the statistics together with the index, so values that are not valid
    // are passed on too, not skipped.
    int valid = categorical->items[i]->getCurrentValueIndex(index);
    ivDiscrete->items[i]->update(index, valid, 1);
  }
  const VEKArray<VEKNumericField*>* numeric = ivResult->getNumericFields();
  for (int32_t i = 0; numeric && ivContinuous && i < numeric->count && i < ivContinuous->count; ++i) {
    double value = 0.0;
    int valid = numeric->items[i]->getCurrentValue(value);
    ivContinuous->items[i]->update(value, valid, 1);
  }
}

void VEKDBasicPartition::complete() {
  for (int32_t i = 0; ivDiscrete && i < ivDiscrete->count; ++i)
    ivDiscrete->items[i]->setComplete(1);
  for (int32_t i = 0; ivContinuous && i < ivContinuous->count; ++i)
    ivContinuous->items[i]->completeStatistics();
}

// Each update() gives the same record to every field, so a sum would count it once per field. The
// largest total is taken instead: totals of 100 and 98 give 100, not 198. Without statistics the
// answer is 0.
long VEKDBasicPartition::getFrequency() const {
  long largest = 0;
  for (int32_t i = 0; ivDiscrete && i < ivDiscrete->count; ++i)
    if (ivDiscrete->items[i] && ivDiscrete->items[i]->getTotalFrequency() > largest)
      largest = ivDiscrete->items[i]->getTotalFrequency();
  for (int32_t i = 0; ivContinuous && i < ivContinuous->count; ++i)
    if (ivContinuous->items[i] && ivContinuous->items[i]->getTotalFrequency() > largest)
      largest = ivContinuous->items[i]->getTotalFrequency();
  return largest;
}

// ---- the result --------------------------------------------------------------------------------

VEKDBasicDescrStatsResult::VEKDBasicDescrStatsResult()
    : ivPartitions(std::make_unique<VEKArray<VEKDBasicPartition*>>(nullptr, 2)) {}

VEKDBasicDescrStatsResult::VEKDBasicDescrStatsResult(short& rc, const char* name, const char* resultFile)
    : ivPartitions(std::make_unique<VEKArray<VEKDBasicPartition*>>(nullptr, 2)) {
  updateName(name);
  rc = updateResultFile(resultFile);
}

// Shared by the constructors that read a file: the result is marked initialized even if the file
// name is refused, and rc tells about the name only.
void VEKDBasicDescrStatsResult::prepareReading(short& rc, const char* resultFile) {
  ivInitialized = 1;
  rc = updateResultFile(resultFile);
}

VEKDBasicDescrStatsResult::VEKDBasicDescrStatsResult(short& rc, const char* resultFile) {
  prepareReading(rc, resultFile);
}

// A stream that is already open is used as it stands. A failed open does not show in rc but in the
// stream's failbit; setting it by hand covers a null or empty name, for which no open is tried.
VEKDBasicDescrStatsResult::VEKDBasicDescrStatsResult(short& rc, const char* resultFile, std::ifstream& stream) {
  prepareReading(rc, resultFile);
  if (!stream.is_open()) {
    if (resultFile && *resultFile)
      stream.open(resultFile, std::ios::in | std::ios::binary);
    if (!stream.is_open())
      stream.setstate(std::ios::failbit);
  }
}

// Nothing is read from the stream here; the parameter only selects this overload.
VEKDBasicDescrStatsResult::VEKDBasicDescrStatsResult(short& rc, std::istream&, const char* resultFile) {
  prepareReading(rc, resultFile);
}

VEKDBasicDescrStatsResult::~VEKDBasicDescrStatsResult() { clear(); }

// Fields are deleted before partitions. That works because a partition's destructor touches only
// its own statistics and the list, never the fields; keep it so when changing either.
void VEKDBasicDescrStatsResult::clear() {
  ivName.reset();
  ivCategoricalFields.reset();
  ivNumericFields.reset();
  if (ivOwnedFields)
    for (int32_t i = ivOwnedFields->count - 1; i >= 0; --i)
      delete ivOwnedFields->items[i];
  ivOwnedFields.reset();
  ivCategoricalIndicators.reset();
  ivNumericIndicators.reset();
  // Last first: each partition takes itself out of the list, the lower indexes stay valid.
  if (ivPartitions)
    for (int32_t i = ivPartitions->count - 1; i >= 0; --i)
      delete ivPartitions->items[i];
  ivPartitions.reset();
}

// Removes the entry without deleting it. From A, B, C without B, C moves to index 1, so indexes
// kept for updatePartition() are stale afterwards. A partition not in the list changes nothing.
void VEKDBasicDescrStatsResult::removePartition(const VEKDBasicPartition* partition) {
  if (!ivPartitions)
    return;
  for (int32_t i = 0; i < ivPartitions->count; ++i)
    if (ivPartitions->items[i] == partition) {
      // remove() of a pointer array drops trailing nulls only; shift by hand to keep the order.
      for (int32_t j = i + 1; j < ivPartitions->count; ++j)
        ivPartitions->items[j - 1] = ivPartitions->items[j];
      ivPartitions->items[--ivPartitions->count] = nullptr;
      return;
    }
}

// Valid indexes run from 0 to count - 1; with no partitions each index gives 2027.
short VEKDBasicDescrStatsResult::updatePartition(long index) {
  long count = getPartitionCount();
  if (index < 0 || index >= count)
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2027, intText(index).c_str(), intText(count).c_str());
  ivPartitions->items[index]->update();
  return 0;
}

void VEKDBasicDescrStatsResult::completePartitions() {
  for (long i = 0; i < getPartitionCount(); ++i)
    ivPartitions->items[i]->complete();
}

short VEKDBasicDescrStatsResult::writeResultXML(VEKUXMLostream& out) { return writeModelStats(out); }

// On success the caller owns the buffer and frees it with delete[]. The length includes the
// closing zero byte: 10 characters of text give 11. After a failure the buffer is null and the
// length 0.
short VEKDBasicDescrStatsResult::getResultXMLInBuffer(char*& buffer, long& length) {
  // The text is written into a growing string (the estimate only reserves room), so a text longer
  // than the estimate is never cut off.
  std::string text;
  text.reserve(static_cast<size_t>(estimateResultsSize()) + 1);
  std::ostringstream stream(std::move(text));
  // Doubles would otherwise be written with the stream's default of 6 significant digits.
  stream.precision(16);
  stream << '\n';
  short rc;
  {
    // The block ends the XML stream's life before the text is taken, so anything its destructor
    // writes is included.
    VEKUXMLostream out(stream);
    rc = writeResultXML(out);
  }
  buffer = nullptr;
  length = 0;
  // Only a negative status is a failure; a positive one still delivers the text, and the method
  // then returns 0.
  if (rc < 0)
    return rc;
  if (!stream)
    return -2;
  // str() returns a copy, which the reference keeps alive; length and bytes are thus taken from
  // the same string.
  const std::string& written = stream.str();
  length = static_cast<long>(written.size()) + 1;
  buffer = new char[length];
  std::memcpy(buffer, written.c_str(), written.size() + 1);
  return 0;
}

// ---- result files of derived results --------------------------------------------------------------

short VEKDBasicDescrStatsResult::writeTextStart(std::ostream& out, const char* keyword, const char* version,
                                                double value) {
  writeResultHeader(out);
  out << keyword << ' ' << version << '\n';
  if (out.fail())
    return -2;
  // The caller gets the status of the field statistics unchanged, and continues with its own lines
  // after them.
  return writeFieldStatistics(out, value);
}

short VEKDBasicDescrStatsResult::readResultFile(const char* resultFile,
                                                const std::function<short(std::istream&)>& readText) {
  std::ifstream in(resultFile, std::ios::in | std::ios::binary);
  if (!in.is_open())
    in.setstate(std::ios::failbit);
  // A file that could not be opened still reaches readText, as a failed stream, so the reader
  // supplies the status for that case as well.
  short rc = readText(in);
  // The parts are read in the order in which they stand in the file. Their outcome does not alter
  // rc, which remains the status of the text.
  if (rc >= 0) {
    in.get(); // the line feed that ends the text
    readTrailingText(in);
    readDataSample(in);
  }
  return rc;
}

// ---- loading ------------------------------------------------------------------------------------

void VEKDBasicDescrStatsResult::registerResultClass(long first, long last, ResultFactory factory) {
  // Ranges are not checked for overlap. load() takes the first match, so registering the same
  // range again has no effect on it.
  registry().push_back({first, last, factory});
}

short VEKDBasicDescrStatsResult::load(const char* file, VEKDBasicDescrStatsResult*& result, VEK_ResultType& type) {
  // On the two early failures, result and type keep whatever the caller had in them.
  if (!file || !*file)
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2024);
  std::ifstream in(file, std::ios::in | std::ios::binary);
  if (!in.is_open())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2038, file);
  // This pass reads only the type; the factory gets the file name, not this stream, and reads from
  // the start.
  long read = readResultType(in);
  in.close();
  type = static_cast<VEK_ResultType>(read);
  // An unregistered type ends with status 0 and a null result, so callers must test the pointer as
  // well as the status; type still tells what was read.
  result = nullptr;
  for (const Registration& r : registry())
    if (read >= r.first && read <= r.last) {
      short rc = 0;
      // Whatever the factory returns is handed on even when rc is negative, so a failing status
      // does not imply a null result.
      result = r.factory(rc, file);
      return rc;
    }
  return 0;
}
