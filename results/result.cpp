// VEKDResult: construction, names, the field arrays with their usage indicators, the result-file
// header with its data-sample offsets, the trailing and data-sample texts, and the statistics lines
// of result text bodies. The PMML sections are in result_pmml.cpp.
#include "results/result.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

#include "common/buffer.h"
#include "common/message.h"
#include "results/c_number.h"
#include "results/res_type_check.h"

namespace {

// The writer and the readers of the header share these constants. VEKDResTypeCheck::analyse spells
// the type keyword out itself, so a change here has to be made there as well.
const char* const kResultTypeKeyword = "VEK-RESULT-TYPE";
const char* const kBaseKeyword = "VEK-DATA-SAMPLE-OFFSET-BASE";
const char* const kResultOffsetsKeyword = "VEK-DATA-SAMPLE-OFFSETS";
// The width of the base field of the offset-base line: keyword, one blank and 31 characters.
constexpr int kBaseFieldWidth = 31;
// How far the readers skip behind the type, base and offsets values.
constexpr std::streamsize kHeaderLineSkip = 100;
// The skip ends at the line feed or after this many characters, whichever comes first. A line with
// a longer remainder would leave the read position inside it, and the body would seem to start
// there.
constexpr std::streamsize kOffsetsLineSkip = 300;

// The next blank-separated token read as a whole decimal number; ok = 0 when it is none.
long readLongToken(std::istream& in, int& ok) {
  // readToken hands over a new text that has to be deleted here.
  char* token = nullptr;
  VEKBuffer::readToken(in, token);
  char* end = nullptr;
  long value = std::strtol(token, &end, 10);
  // The whole token must be a number: "12" is accepted, while "12a" stops at the letter and an
  // empty token has no digits, so both give ok = 0 and the value 0. This is evaluated before the
  // token is deleted because end points into it.
  ok = token[0] != '\0' && end && *end == '\0';
  delete[] token;
  return ok ? value : 0;
}

// The number of line feeds among the first `length` characters of the stream; the read position
// is restored.
long lineFeedsBefore(std::istream& in, std::streamoff length) {
  std::streampos keep = in.tellg();
  // Counting starts at the very beginning of the stream, so each call reads the whole part before
  // the position again, one character at a time.
  in.seekg(0);
  long lineFeeds = 0;
  for (std::streamoff i = 0; i < length; ++i) {
    int c = in.get();
    if (c == std::char_traits<char>::eof())
      break;
    if (c == '\n')
      ++lineFeeds;
  }
  // Reaching the end sets the fail bit, and seekg would then do nothing. Clearing comes first so
  // that the position is really restored.
  in.clear();
  in.seekg(keep);
  return lineFeeds;
}

// The type line as writeResultHeader writes it.
std::string typeLine(long type) { return std::string(kResultTypeKeyword) + "       " + std::to_string(type); }

// The offsets line: the offsets, a final 0 and the blanks that keep the room of a fresh line; empty
// when the offsets do not fit that room.
std::string offsetsLine(const VEKArray<long>* offsets) {
  std::string numbers;
  for (int32_t i = 0; offsets && i < offsets->count; ++i)
    numbers += " " + std::to_string(offsets->items[i]);
  numbers += " 0";
  // The 2 is the length of the final " 0". A line without offsets is thus padded with OFFSETS_ROOM
  // blanks, and a line with offsets uses up some of them. Offsets 120 and 345 give " 120 345 0",
  // 10 characters, followed by OFFSETS_ROOM - 8 blanks. The constant length is what lets
  // writeDataSample overwrite the line in place.
  const size_t length = 2 + VEKDResult::OFFSETS_ROOM;
  if (numbers.size() > length)
    return std::string();
  return kResultOffsetsKeyword + numbers + std::string(length - numbers.size(), ' ');
}

// Callers use this as the guard before they read items[0].
bool hasItems(const VEKArray<long>* a) { return a && a->count > 0; }

} // namespace

const char* const VEKDResult::COPYRIGHT_NOTICE = "Copyright (C) Delvora. All rights reserved.";
const char* const VEKDResult::APPLICATION_NAME = "Zel ORX Delvora";

VEKDResult::VEKDResult() = default;

VEKDResult::VEKDResult(VEK_ResultType type) : ivResultType(type) {}

// The fields in ivOwnedFields are deleted here, the last one first. Fields that were merely passed
// to initialize are not, as that method copies pointers and leaves ownership where it was.
VEKDResult::~VEKDResult() {
  if (ivOwnedFields) {
    for (long i = ivOwnedFields->count - 1; i >= 0; --i)
      delete ivOwnedFields->items[i];
  }
}

short VEKDResult::writeExtensions(VEKUXMLostream&) { return 0; }

void VEKDResult::takeFieldsFrom(VEKDResult& other) {
  // Without this check a call with the object itself would delete the very fields it is about to
  // keep.
  if (&other == this)
    return;
  // The entries are deleted by hand because the move below frees just the old array and not the
  // fields it points to.
  if (ivOwnedFields)
    for (long i = ivOwnedFields->count - 1; i >= 0; --i)
      delete ivOwnedFields->items[i];
  // The move leaves the other result with null arrays, so its destructor no longer deletes the
  // fields that now belong here.
  ivOwnedFields = std::move(other.ivOwnedFields);
  ivCategoricalFields = std::move(other.ivCategoricalFields);
  ivNumericFields = std::move(other.ivNumericFields);
  ivCategoricalIndicators = std::move(other.ivCategoricalIndicators);
  ivNumericIndicators = std::move(other.ivNumericIndicators);
  // The flag moves along with the arrays: if the other result was initialized, a later call of
  // initialize on this one is refused.
  ivInitialized = other.ivInitialized;
}

// ---- names and settings -----------------------------------------------------------------------

void VEKDResult::updateName(const char* name) {
  // Null removes the name, whereas an empty text is stored as a name.
  if (name)
    ivName = name;
  else
    ivName.reset();
}

short VEKDResult::updateResultFile(const char* fileName) {
  // In contrast to updateName, null and empty are both refused here, and the file name set before
  // stays.
  if (!fileName || !*fileName)
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2024);
  ivResultFile = fileName;
  return 0;
}

short VEKDResult::setMiningSettings(const char* settings) {
  if (settings)
    ivMiningSettings = settings;
  else
    ivMiningSettings.reset();
  return 0;
}

// ---- fields -----------------------------------------------------------------------------------

namespace {

// A copy of the array without its null entries; an empty array for a null one.
template <class F>
std::unique_ptr<VEKArray<F*>> copyWithoutNulls(const VEKArray<F*>* fields) {
  // The result is not null even for null input, so initialize can look at its count without a
  // check. The fields themselves are shared with the caller's array, as the copy holds the same
  // pointers.
  auto copy = std::make_unique<VEKArray<F*>>(nullptr, fields ? fields->count : 2);
  for (int32_t i = 0; fields && i < fields->count; ++i) {
    if (fields->items[i])
      copy->add(fields->items[i]);
  }
  return copy;
}

// A copy of the indicators, or one 0 (active) per field when there are none.
std::unique_ptr<VEKArray<long>> indicatorsFor(const VEKArray<long>* indicators, long fieldCount) {
  // Indicators that are given are copied as they stand and not matched against the number of
  // fields: entry i has to belong to field i of the array without nulls.
  if (indicators)
    return std::make_unique<VEKArray<long>>(*indicators);
  auto active = std::make_unique<VEKArray<long>>(0L, fieldCount);
  for (long i = 0; i < fieldCount; ++i)
    active->add(VEK_USAGE_ACTIVE);
  return active;
}

} // namespace

// May succeed once per result. It works on copies and touches no member until every check has
// passed, so a failed call leaves the result as it was and can be repeated.
short VEKDResult::initialize(const VEKArray<VEKNumericField*>* numeric,
                             const VEKArray<VEKField*>* categorical,
                             const VEKArray<long>* numericIndicators,
                             const VEKArray<long>* categoricalIndicators) {
  const char* name = getName();
  if (ivInitialized)
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2115, name);
  auto categoricalCopy = copyWithoutNulls(categorical);
  auto numericCopy = copyWithoutNulls(numeric);
  short rc = 0;
  // One of the two arrays may be empty or null, but not both.
  if (categoricalCopy->count == 0 && numericCopy->count == 0) {
    rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2068, name);
    if (rc < 0)
      return rc;
  }
  // Every field of an array is checked (each failure reported) before the status is looked at.
  for (int32_t i = 0; i < categoricalCopy->count; ++i) {
    VEKField* field = categoricalCopy->items[i];
    // Discrete statistics are required for each of these fields. They must also be complete for a
    // field of numeric type that is used as a categorical one.
    const VEKDiscreteStatistics* s = field->getDiscrStatistics();
    if (!s)
      rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2111, name, field->getName());
    else if (field->getFieldType() == VEK_FT_NUMERIC && !s->isComplete())
      rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2114, name, field->getName());
  }
  if (rc < 0)
    return rc;
  for (int32_t i = 0; i < numericCopy->count; ++i) {
    VEKNumericField* field = numericCopy->items[i];
    // For a numeric field either complete basic figures or an active histogram will do. This is
    // weaker than hasAllStatistics, which insists on the basic figures.
    const VEKContinuousStatistics* s = field->getContStatistics();
    if (!s)
      rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2112, name, field->getName());
    else if (!s->isBasicComplete() && !s->isHistogramActive())
      rc = VEKMsg::exception(-2, VEK_COMP_DACC, 2113, name, field->getName());
  }
  // The status is assigned on failure only, so a good field after a bad one does not hide the
  // error.
  if (rc < 0)
    return rc;
  // From here on nothing fails. The indicators are made before the field copies are moved away,
  // because their counts are still needed.
  ivCategoricalIndicators = indicatorsFor(categoricalIndicators, categoricalCopy->count);
  ivNumericIndicators = indicatorsFor(numericIndicators, numericCopy->count);
  ivCategoricalFields = std::move(categoricalCopy);
  ivNumericFields = std::move(numericCopy);
  ivInitialized = 1;
  return 0;
}

const VEKField* VEKDResult::findFieldByName(const char* name) const {
  // Categorical fields are searched first, so one of them wins over a numeric field of the same
  // name.
  long i = indexOfField(ivCategoricalFields.get(), name);
  if (i >= 0)
    return ivCategoricalFields->items[i];
  i = indexOfField(ivNumericFields.get(), name);
  return i >= 0 ? ivNumericFields->items[i] : nullptr;
}

// Returns the first field whose indicator equals the value, numeric fields before categorical
// ones, or null when none matches. Several fields can carry the same usage, and the others are not
// reported.
const VEKField* VEKDResult::findFieldByIndicator(int value) const {
  for (int32_t i = 0; ivNumericFields && ivNumericIndicators && i < ivNumericFields->count; ++i) {
    if (ivNumericIndicators->get(i) == value)
      return ivNumericFields->items[i];
  }
  for (int32_t i = 0; ivCategoricalFields && ivCategoricalIndicators && i < ivCategoricalFields->count;
       ++i) {
    if (ivCategoricalIndicators->get(i) == value)
      return ivCategoricalFields->items[i];
  }
  return nullptr;
}

short VEKDResult::setFieldIndicator(const char* name, long value) {
  auto store = [value](std::unique_ptr<VEKArray<long>>& indicators, long index, long fieldCount) {
    // The indicator array is created on first use, so a usage can be set on a result that has
    // fields but no indicators yet.
    if (!indicators)
      indicators = std::make_unique<VEKArray<long>>(0L, fieldCount);
    indicators->setAt(index, value); // grows the array when needed
    return short(0);
  };
  // The numeric fields are looked up first here, and the index found is valid for the indicator
  // array of the same kind only.
  long i = indexOfField(ivNumericFields.get(), name);
  if (i >= 0)
    return store(ivNumericIndicators, i, ivNumericFields->count);
  i = indexOfField(ivCategoricalFields.get(), name);
  if (i >= 0)
    return store(ivCategoricalIndicators, i, ivCategoricalFields->count);
  VEKMsg::exception(-2, VEK_COMP_RESULT, 2118, name, getName());
  // The status is fixed at -2, whatever the message call returns, so an unknown name counts as a
  // failure in setFieldIndicators.
  return -2;
}

short VEKDResult::setFieldIndicators(const VEKArray<char*>* names, long value) {
  short rc = 0;
  for (int32_t i = 0; names && i < names->count; ++i) {
    short one = setFieldIndicator(names->items[i], value);
    // An unknown name does not stop the loop: the names after it still get their indicator, and
    // the failure is returned at the end.
    if (one < 0)
      rc = one;
  }
  return rc;
}

// Gives 1 when every field has complete statistics, which includes a result without any fields.
// The search ends at the first failing field, categorical ones first, and that one alone is named
// in the message when report is set.
int VEKDResult::hasAllStatistics(int report) const {
  const char* failing = nullptr;
  for (int32_t i = 0; !failing && ivCategoricalFields && i < ivCategoricalFields->count; ++i) {
    const VEKDiscreteStatistics* s = ivCategoricalFields->items[i]->getDiscrStatistics();
    if (!s || !s->isComplete())
      failing = ivCategoricalFields->items[i]->getName();
  }
  for (int32_t i = 0; !failing && ivNumericFields && i < ivNumericFields->count; ++i) {
    const VEKContinuousStatistics* s = ivNumericFields->items[i]->getContStatistics();
    if (!s || !s->isBasicComplete())
      failing = ivNumericFields->items[i]->getName();
  }
  if (!failing)
    return 1;
  if (report)
    VEKMsg::exception(-2, VEK_COMP_DACC, 2025, getName(), failing);
  return 0;
}

short VEKDResult::reportLineBreak(const char* text) {
  return VEKMsg::exception(-2, VEK_COMP_DACC, 2213, text);
}

// ---- result-file header -----------------------------------------------------------------------

void VEKDResult::writeResultHeader(std::ostream& out) {
  // A fresh header has base 0 and no offsets. Its lines reserve the room that writeDataSample
  // fills once the length of the body is known, so it has to be the first thing in the stream.
  out << typeLine(ivResultType) << '\n';
  writeOffsetBaseLine(out, 0);
  out << offsetsLine(nullptr) << '\n';
  ivOffsetBaseLinePresent = 1;
}

void VEKDResult::writeOffsetBaseLine(std::ostream& out, long base) {
  std::string field = std::to_string(base);
  // The padding gives the line the same length for every base: 42 is followed by 29 blanks.
  // Rewriting the line with another base therefore does not shift the text behind it.
  field.resize(kBaseFieldWidth, ' '); // a long has at most 20 characters
  out << kBaseKeyword << ' ' << field << '\n';
}

short VEKDResult::readResultHeaderValues(std::istream& in, long& type, long& base, int& basePresent,
                                         VEKArray<long>*& offsets) {
  if (!VEKBuffer::checkToken(in, kResultTypeKeyword, -2))
    return -2;
  int ok = 0;
  // The ok flag is not looked at here, so a type that is not a number is returned as 0.
  type = readLongToken(in, ok);
  in.ignore(kHeaderLineSkip, '\n');
  base = 0;
  basePresent = 0;
  // The base line is optional. Without it the base is 0 and the offsets are used as they stand.
  if (VEKBuffer::checkOptionalToken(in, kBaseKeyword)) {
    base = readLongToken(in, ok);
    in.ignore(kHeaderLineSkip, '\n');
    basePresent = 1;
  }
  if (!VEKBuffer::checkToken(in, kResultOffsetsKeyword, -2))
    return -2;
  // An array passed in is emptied and used again, otherwise a new one is made; either way the
  // caller owns it. An earlier failure returns before this point and leaves its contents alone.
  if (offsets)
    offsets->count = 0;
  else
    offsets = new VEKArray<long>(0L, 2);
  for (;;) {
    long offset = readLongToken(in, ok);
    // The list ends at the first token that is no positive number, normally the closing 0: "120
    // 345 0" yields two offsets. A stream that ends early stops the loop too, as an empty token is
    // not a number.
    if (!ok || offset <= 0)
      break;
    offsets->add(offset);
  }
  in.ignore(kOffsetsLineSkip, '\n');
  return 0;
}

short VEKDResult::readResultHeader(std::istream& in) {
  long type = ivResultType;
  // The reader may create the array through the raw pointer, so ownership is given up for the call
  // and taken back right after it, before the status is tested. Returning in between would leak
  // the array.
  VEKArray<long>* offsets = ivDataSampleOffsets.release();
  short rc = readResultHeaderValues(in, type, ivOffsetBase, ivOffsetBaseLinePresent, offsets);
  ivDataSampleOffsets.reset(offsets);
  ivResultType = static_cast<VEK_ResultType>(type);
  if (rc < 0)
    return rc;
  ivTypeLine.reset();
  ivOffsetBaseLine.reset();
  ivOffsetsLine.reset();
  if (in.good()) {
    std::streampos body = in.tellg();
    // The header values are parsed already; this second pass keeps the lines as they are in the
    // file. It goes back to position 0, so the header must be at the start of the stream.
    in.seekg(0);
    std::string line;
    std::getline(in, line);
    ivTypeLine = line;
    if (ivOffsetBaseLinePresent) {
      std::getline(in, line);
      ivOffsetBaseLine = line;
    }
    std::getline(in, line);
    ivOffsetsLine = line;
    in.seekg(body); // where the values reader stopped: the start of the body
  }
  return rc;
}

// Passes over the same lines as readResultHeaderValues without changing any member. The optional
// base line has to be handled in both, or the body would be taken to start at different places.
short VEKDResult::skipResultHeader(std::istream& in) {
  VEKBuffer::clearAuxBuffer();
  if (!VEKBuffer::checkToken(in, kResultTypeKeyword, -2))
    return -2;
  in.ignore(kHeaderLineSkip, '\n');
  if (VEKBuffer::checkOptionalToken(in, kBaseKeyword))
    in.ignore(kHeaderLineSkip, '\n');
  if (!VEKBuffer::checkToken(in, kResultOffsetsKeyword, -2))
    return -2;
  in.ignore(kOffsetsLineSkip, '\n');
  return 0;
}

// Gives the code behind the type keyword, or 0 when that is not a number. Without the keyword just
// a statistics text is recognised; an XML document gives 0.
long VEKDResult::readResultType(std::istream& in) {
  if (VEKBuffer::checkOptionalToken(in, kResultTypeKeyword)) {
    int ok = 0;
    return readLongToken(in, ok);
  }
  VEKBuffer::clearAuxBuffer();
  // The failed keyword test may have left the stream at its end, and seekg has no effect while the
  // fail bit is set.
  in.clear();
  in.seekg(0);
  // The check consumes up to 999 characters, so a caller that goes on to read the result has to
  // reposition the stream.
  VEKDResTypeCheck check(in);
  return check.kind == VEKDResTypeCheck::kindOfResultType(VEK_RT_STATISTICS_TEXT) ? VEK_RT_STATISTICS_TEXT
                                                                                  : 0;
}

// ---- trailing text and data sample ------------------------------------------------------------

namespace {

// The rest of the stream from the read position.
std::string restOf(std::istream& in) {
  std::string rest;
  char buffer[4096];
  // The last block is usually short: read then fails although characters were delivered, and
  // gcount is what saves them. For 5000 characters the loop appends 4096, then 904, and ends when
  // gcount is 0.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    rest.append(buffer, static_cast<size_t>(in.gcount()));
  return rest;
}

} // namespace

void VEKDResult::readTrailingText(std::istream& in) {
  ivTrailingText.reset();
  // Offset plus base is the number of lines in front of the first sample; 0 stands for a result
  // without samples, whose whole remainder is trailing text.
  long firstSample = hasItems(ivDataSampleOffsets.get()) ? ivDataSampleOffsets->items[0] + ivOffsetBase : 0;
  if (firstSample == 0) {
    std::string rest = restOf(in);
    if (!rest.empty())
      ivTrailingText = rest;
    return;
  }
  std::streampos here = in.tellg();
  // The lines already read are subtracted. With offset 110, base 10 and 45 line feeds behind the
  // read position, 120 - 45 = 75 lines are left. A position that cannot be told counts as the
  // start of the stream.
  long n = firstSample - (here < 0 ? 0 : lineFeedsBefore(in, here));
  if (n <= 0)
    return;
  std::string lines;
  for (long i = 0; i < n; ++i) {
    std::string line;
    if (!std::getline(in, line))
      break;
    lines += line;
    // The line feed is put back only if getline found one, so a last line without it is kept
    // exactly.
    if (!in.eof())
      lines += '\n';
  }
  if (!lines.empty())
    ivTrailingText = lines;
}

void VEKDResult::writeTrailingText(std::ostream& out) const {
  if (ivTrailingText)
    out << *ivTrailingText;
}

void VEKDResult::readDataSample(std::istream& in) {
  ivDataSampleText.reset();
  if (!hasItems(ivDataSampleOffsets.get()))
    return;
  long firstLine = ivDataSampleOffsets->items[0] + ivOffsetBase;
  // Earlier reading may have run into the end of the stream, and the seek would fail without this.
  in.clear();
  in.seekg(0);
  for (long i = 0; i < firstLine && in.good(); ++i)
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  std::streampos start = in.tellg();
  // A failed tellg gives -1, so a file with fewer lines than the offset says leaves the sample
  // text unset.
  if (start > 0) {
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg() - start;
    in.seekg(start);
    std::string sample(static_cast<size_t>(length), '\0');
    in.read(sample.data(), length);
    // Cut to what was really read, which can be less than the difference of the positions when the
    // stream translates line ends.
    sample.resize(static_cast<size_t>(in.gcount()));
    ivDataSampleText = sample;
    if (in.peek() != std::char_traits<char>::eof())
      VEKMsg::exception(1, VEK_COMP_DACC, 2214);
  }
  in.clear();
  in.seekg(0, std::ios::end);
}

// Must be called after the body and trailing text have been written, as the line feeds up to the
// current position determine the base. A result without sample text writes nothing and returns 0.
short VEKDResult::writeDataSample(std::iostream& io) {
  if (!ivDataSampleText)
    return 0;
  if (hasItems(ivDataSampleOffsets.get())) {
    std::streampos p = io.tellp();
    long lineFeeds = lineFeedsBefore(io, p);
    long base = lineFeeds - ivDataSampleOffsets->items[0];
    // The header is written again in the form writeResultHeader gave it, whatever form the file
    // read had: the lines then cover the fresh header exactly.
    std::string offsets = offsetsLine(ivDataSampleOffsets.get());
    if (offsets.empty())
      return -2; // the offsets no longer fit the room of the header: the samples would be lost
    io.seekp(0);
    io << typeLine(ivResultType) << '\n';
    writeOffsetBaseLine(io, base);
    io << offsets << '\n';
    // Back to the end of the body, or the sample text would overwrite what follows the header.
    io.seekp(p);
    // Kept in step with the file, so that the base in memory fits the text just written.
    ivOffsetBase = base;
  }
  io << *ivDataSampleText;
  return io.good() ? 0 : -2;
}

// ---- statistics lines of result text bodies ---------------------------------------------------

void VEKDResult::writeLongArray(std::ostream& out, const VEKArray<long>& values) {
  // A blank follows each value, the last one too, and no line end is written; that is left to the
  // caller.
  for (int32_t i = 0; i < values.count; ++i)
    out << vekCFormText(out, values.items[i]) << ' ';
}

void VEKDResult::writeDiscreteStatisticsLines(std::ostream& out, long valueCount,
                                              const VEKArray<VEKDiscreteStatistics*>& statistics) {
  for (int32_t k = 0; k < statistics.count; ++k) {
    const VEKDiscreteStatistics* s = statistics.items[k];
    // Null statistics are written as zeros rather than skipped, so each entry has its line with
    // the same number of values: valueCount 3 gives two totals and three frequencies.
    out << vekCFormText(out, s ? s->getTotalFrequency() : 0L) << ' '
        << vekCFormText(out, s ? s->getOutOfRangeFrequency() : 0L) << ' ';
    for (long i = 0; i < valueCount; ++i)
      out << vekCFormText(out, s ? s->getFrequency(i) : 0L) << ' ';
    out << '\n';
  }
}

void VEKDResult::writeContinuousStatisticsLines(std::ostream& out, long bucketCount,
                                                const VEKArray<VEKContinuousStatistics*>& statistics) {
  // Stands in for null entries, so that they too produce their two lines.
  const VEKContinuousStatistics empty;
  for (int32_t k = 0; k < statistics.count; ++k) {
    const VEKContinuousStatistics& s = statistics.items[k] ? *statistics.items[k] : empty;
    out << vekCFormText(out, s.getMinimum()) << ' ' << vekCFormText(out, s.getMaximum()) << ' '
        << vekCFormText(out, s.getSumOfValues()) << ' ' << vekCFormText(out, s.getSumOfSquares())
        << '\n';
    out << vekCFormText(out, s.getTotalFrequency()) << ' ';
    // Valid values were counted but no bucket holds a frequency. The frequencies are then replaced
    // by -1 and the valid count, and the two "-" say, as in writeBucketSums, that there are no
    // sums.
    if (!s.isHistogramComplete() && s.getValidCount() > 0 && s.getSumOfFrequencies(1) == 0) {
      out << "-1 " << vekCFormText(out, s.getValidCount()) << ' ';
      out << "- - \n";
      continue;
    }
    // Runs from 0 to bucketCount + 1 inclusive, so 10 buckets give 12 numbers, one extra at each
    // end.
    for (long i = 0; i <= bucketCount + 1; ++i)
      out << vekCFormText(out, s.getFrequency(i)) << ' ';
    writeBucketSums(out, s, bucketCount);
    out << '\n';
  }
}

void VEKDResult::writeBucketSums(std::ostream& out, const VEKContinuousStatistics& s, long bucketCount) {
  // The first pass handles the sums of values, the second the sums of squares. Each writes "+"
  // with bucketCount + 2 numbers, or a lone "-" when that set is absent, so one set can be present
  // without the other.
  for (int squares = 0; squares <= 1; ++squares) {
    if (!(squares ? s.hasBucketSquaresSums() : s.hasBucketValuesSums())) {
      out << "- ";
      continue;
    }
    out << "+ ";
    for (long i = 0; i <= bucketCount + 1; ++i)
      out << vekCFormText(out, squares ? s.getSquaresSum(i) : s.getValuesSum(i)) << ' ';
  }
}
