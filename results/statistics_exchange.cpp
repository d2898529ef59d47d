// The statistics set: its text (written in one pass into one buffer, read in one pass), the merge of
// two sets with the alignment of fields that one task saw as discrete and another as continuous,
// the copy into a task's fields, and the transport with its fixed answers, registered with common/.
// Numbers are written and read in the C form through the stream's own locale; the reader never
// trusts a count of the text for a size: arrays grow with what is actually read.
#include "results/statistics_exchange.h"

#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "fields/categorical_field.h"
#include "common/hash_table.h"
#include "common/message.h"
#include "common/statistics_exchange.h"
#include "results/result.h"

namespace {

using TextArray = std::unique_ptr<VEKArray<char*>, void (*)(VEKArray<char*>*)>;

// The deleter of TextArray: each text is an allocation of its own, which deleting the array alone
// would leave behind. A null array is accepted.
void freeExchangeTexts(VEKArray<char*>* texts) {
  for (int32_t i = 0; texts && i < texts->count; ++i)
    delete[] texts->items[i];
  delete texts;
}

// The string returned is a temporary that lives until the end of the full expression, so its
// c_str() may be passed straight to a message call.
std::string decimal(long value) { return std::to_string(value); }

//! Capacity for an array of n items read from a text: never more than a small start, it grows.
long startCapacity(long long n) { return n > 64 ? 64 : n < 2 ? 2 : static_cast<long>(n); }

//! 1 when the counts and extra add up without leaving the range of a long (counts of a text may be
//! anything; the statistics add them up).
bool sumFits(const VEKArray<long>* counts, long extra) {
  // Negative counts are added as 0, so that they cannot offset large positive ones and hide an
  // overflow. The builtin reports whether the sum left the range instead of relying on signed
  // overflow, which is undefined.
  long sum = extra;
  for (int32_t i = 0; counts && i < counts->count; ++i)
    if (__builtin_add_overflow(sum, counts->items[i] > 0 ? counts->items[i] : 0, &sum))
      return false;
  return true;
}

//! A copy of the non-null entries of source (an empty array for null).
template <class F>
std::unique_ptr<VEKArray<F*>> denseCopy(const VEKArray<F*>* source) {
  // Only the pointers are copied, in their order; the fields stay with whoever owns them.
  auto copy = std::make_unique<VEKArray<F*>>(nullptr, source ? source->count : 2);
  for (int32_t i = 0; source && i < source->count; ++i)
    if (source->items[i])
      copy->add(source->items[i]);
  return copy;
}

//! The first field of the list with that name (byte-exact), -1 when none.
template <class F>
long indexOfName(const VEKArray<F*>& fields, const char* name) {
  // Null entries are skipped but keep their index, so the result can be used directly on the list
  // that was searched.
  for (int32_t i = 0; i < fields.count; ++i)
    if (fields.items[i] && std::strcmp(fields.items[i]->getName(), name) == 0)
      return i;
  return -1;
}

//! The statistics text of a set, written into one stream.
class TextWriter {
public:
  // The classic locale fixes the decimal point and leaves out digit grouping whatever the global
  // locale is, matching the locale the reader sets. Reals are written with up to 16 significant
  // digits.
  TextWriter() {
    out.imbue(std::locale::classic());
    out.precision(16);
  }

  std::ostringstream out;

  //! A text that stands on a line of its own: 0, or the status of 2213 for a line feed.
  short line(const char* text) {
    // The reader takes names and texts line by line, so a line feed inside one would shift
    // everything after it. A null text becomes an empty line, which keeps the number of lines
    // equal to the count written before them.
    if (text && std::strchr(text, '\n'))
      return VEKMsg::exception(-2, VEK_COMP_DACC, 2213, text);
    out << (text ? text : "") << '\n';
    return 0;
  }

  short textLines(const VEKArray<char*>* texts) {
    for (int32_t i = 0; texts && i < texts->count; ++i)
      if (short rc = line(texts->items[i]))
        return rc;
    return 0;
  }

  // The order is name, type, number of values, values, number of descriptions, descriptions, then
  // one line with total, out-of-range count and one frequency per value. textRecord, numericRecord
  // and discreteTail read it in exactly this order.
  short discreteRecord(VEKField& field) {
    if (short rc = line(field.getName()))
      return rc;
    out << static_cast<long>(field.getFieldType()) << '\n';
    // Both arrays are released on each way out, including the early returns for a text that is
    // refused.
    TextArray values(field.getAllValues(), freeExchangeTexts);
    TextArray descriptions(field.getAllDescriptionsOnly(), freeExchangeTexts);
    long v = values ? values->count : 0;
    out << v << '\n';
    if (short rc = textLines(values.get()))
      return rc;
    out << (descriptions ? descriptions->count : 0) << '\n';
    if (short rc = textLines(descriptions.get()))
      return rc;
    const VEKDiscreteStatistics* s = field.getDiscrStatistics();
    const VEKArray<long>* frequencies = s ? s->getFrequencies() : nullptr;
    out << (s ? s->getTotalFrequency() : 0) << ' ' << (s ? s->getOutOfRangeFrequency() : 0) << ' ';
    // One frequency is written for each value even when the field has no statistics, because the
    // reader expects as many numbers as there are values.
    for (long i = 0; i < v; ++i)
      out << (frequencies ? frequencies->get(i) : 0L) << ' ';
    out << '\n';
    return 0;
  }

  short continuousRecord(const VEKNumericField& field) {
    if (short rc = line(field.getName()))
      return rc;
    out << static_cast<long>(field.getFieldType()) << '\n';
    // A field without statistics is written from a default-constructed one, so the record keeps
    // its full shape.
    const VEKContinuousStatistics empty;
    const VEKContinuousStatistics& s = field.getContStatistics() ? *field.getContStatistics() : empty;
    const VEKArray<double>* limits = s.getLimits();
    long k = s.getNumberOfBuckets();
    // The sign of the first number tells the reader which form follows. Limits 0, 10 and 20 are
    // written as "-3 0 10 20" and mean two buckets; a positive number is followed by the lower and
    // upper limit, and 0 by a bucket width.
    if (limits && limits->count > 0) {
      out << '-' << limits->count;
      for (int32_t i = 0; i < limits->count; ++i)
        out << ' ' << limits->items[i];
      k = limits->count - 1;
    } else if (k != 0) {
      out << k << ' ' << s.getLowerLimit() << ' ' << s.getUpperLimit();
    } else {
      out << "0 " << s.getBucketWidth();
    }
    // The unit is left out when absolute; the reader takes a missing unit as 0.
    if (s.getWidthUnit() != VEK_WIDTH_ABSOLUTE)
      out << ' ' << static_cast<long>(s.getWidthUnit());
    out << '\n';
    out << s.getMinimum() << ' ' << s.getMaximum() << ' ' << s.getSumOfValues() << ' ' << s.getSumOfSquares()
        << '\n';
    out << s.getTotalFrequency() << ' ';
    // When the histogram is incomplete and its frequencies sum to 0, writing them would lose the
    // number of valid values. The -1 tells the reader that this number follows in their place.
    if (!s.isHistogramComplete() && s.getValidCount() > 0 && s.getSumOfFrequencies(0) == 0) {
      out << "-1 " << s.getValidCount() << ' ';
    } else {
      // Runs from 0 to k + 1, so k buckets give k + 2 numbers: for k = 3 there are five. The
      // reader relies on the same arithmetic.
      for (long i = 0; i <= k + 1; ++i)
        out << s.getFrequency(i) << ' ';
    }
    VEKDResult::writeBucketSums(out, s, k);
    out << '\n';
    return 0;
  }
};

//! The text written so far in a new buffer with its NUL.
char* newText(const std::string& written) {
  // The buffer comes from new[] and passes to the caller of writeText, who has to release it with
  // delete[].
  char* text = new char[written.size() + 1];
  std::memcpy(text, written.c_str(), written.size() + 1);
  return text;
}

} // namespace

// ---- construction ------------------------------------------------------------------------------

VEKStatisticsExchange::VEKStatisticsExchange() = default;

// The lists are copied without their null entries, but the fields remain the caller's: only
// readText marks a set as owner of its fields. They must therefore outlive the set.
VEKStatisticsExchange::VEKStatisticsExchange(short& status, const VEKArray<VEKNumericField*>* continuousFields,
                                             const VEKArray<VEKField*>* discreteFields)
    : ivDiscreteFields(denseCopy(discreteFields)), ivContinuousFields(denseCopy(continuousFields)) {
  ivHistogramFlags = std::make_unique<VEKArray<long>>(0L, ivContinuousFields->count);
  // The flags run parallel to ivContinuousFields, one per field at the same index. Later steps
  // that insert a field must insert its flag too.
  for (int32_t i = 0; i < ivContinuousFields->count; ++i)
    ivHistogramFlags->add(histogramFlag(ivContinuousFields->items[i]));
  status = 0;
}

VEKStatisticsExchange::VEKStatisticsExchange(short& status, const char* text) {
  status = readText(text);
  if (!ivContinuousFields || !ivHistogramFlags)
    return;
  // The flags stand before the records in the text, so they can be applied only once the fields
  // exist. This also happens after a failed read, for the fields created up to then.
  for (int32_t i = 0; i < ivContinuousFields->count; ++i)
    setHistogramFlag(ivContinuousFields->items[i], ivHistogramFlags->get(i));
}

VEKStatisticsExchange::~VEKStatisticsExchange() { clear(); }

// Deletes the fields only when the set created them while reading a text; borrowed ones are just
// forgotten. An absent list starts its loop at -1 and so runs no step.
void VEKStatisticsExchange::clear() {
  if (ivOwnsFields) {
    for (int32_t i = ivDiscreteFields ? ivDiscreteFields->count - 1 : -1; i >= 0; --i)
      delete ivDiscreteFields->items[i];
    for (int32_t i = ivContinuousFields ? ivContinuousFields->count - 1 : -1; i >= 0; --i)
      delete ivContinuousFields->items[i];
  }
  ivOwnsFields = 0;
  ivDiscreteFields.reset();
  ivContinuousFields.reset();
  ivHistogramFlags.reset();
}

// A missing field or missing statistics counts as 0, so each continuous field yields a flag and
// the two lists keep the same length.
long VEKStatisticsExchange::histogramFlag(const VEKNumericField* field) {
  const VEKContinuousStatistics* s = field ? field->getContStatistics() : nullptr;
  return s ? s->isHistogramActive() : 0;
}

// Any nonzero flag counts as active. A field without statistics has nowhere to keep the flag and
// is passed over.
void VEKStatisticsExchange::setHistogramFlag(VEKNumericField* field, long flag) {
  if (VEKContinuousStatistics* s = field ? field->getContStatistics() : nullptr)
    s->ivHistogramActive = flag != 0;
}

// ---- writing -----------------------------------------------------------------------------------

short VEKStatisticsExchange::writeText(char*& text, long& length) const {
  // The outputs are cleared first, so an empty set returns 0 with a null text and length 0.
  text = nullptr;
  length = 0;
  if (isEmpty())
    return 0;
  TextWriter writer;
  std::ostringstream& out = writer.out;
  // The leading line feed forms the empty first line that the reader skips with a single get().
  // The count after it covers both kinds of field, since each record names its own type.
  out << '\n' << getNumberOfDiscreteFields() + getNumberOfContinuousFields() << '\n';
  out << ivHistogramFlags->count << '\n';
  for (int32_t i = 0; i < ivHistogramFlags->count; ++i)
    out << ' ' << ivHistogramFlags->items[i];
  out << '\n';
  short rc = 0;
  for (int32_t i = 0; rc == 0 && i < ivDiscreteFields->count; ++i)
    rc = writer.discreteRecord(*ivDiscreteFields->items[i]);
  for (int32_t i = 0; rc == 0 && i < ivContinuousFields->count; ++i)
    rc = writer.continuousRecord(*ivContinuousFields->items[i]);
  std::string written = out.str();
  // The buffer is handed over even when a record was refused; it then holds what was written so
  // far and length stays 0. The caller frees it whatever the status. On success the length
  // includes the NUL.
  text = newText(written);
  if (rc == 0)
    length = static_cast<long>(written.size()) + 1;
  return rc;
}

// ---- reading -----------------------------------------------------------------------------------

//! One pass over a statistics text into the set's lists.
class VEKStatisticsExchange::TextReader {
public:
  // The stream keeps its own copy of the text, so the caller's buffer is not needed after
  // construction. A null text is read as an empty one and fails at the first count.
  TextReader(VEKStatisticsExchange& set, const char* text) : set(set), in(text ? text : "") {
    in.imbue(std::locale::classic());
  }

  short read() {
    in.get(); // the empty first line
    long long n = -1, f = -1;
    in >> n >> f;
    if (!in || n < 0 || f < 0)
      return failed(nullptr);
    set.ivHistogramFlags = std::make_unique<VEKArray<long>>(0L, startCapacity(f));
    // The loop also ends when the stream fails, so a count far larger than the text costs no more
    // than the text that is there.
    for (long long i = 0; i < f && in; ++i) {
      long flag = 0;
      if (in >> flag)
        set.ivHistogramFlags->add(flag);
    }
    if (!in)
      return failed(nullptr);
    // Each record starts by leaving the line before it; without flags that is the empty flags line.
    if (f == 0)
      skipLine();
    short rc = 0;
    // The first failing record ends the reading. The fields read before it stay in the set, which
    // owns them and deletes them in clear.
    for (long long i = 0; i < n && rc == 0; ++i)
      rc = record();
    return rc;
  }

private:
  //! Message 2038 naming the failure point (none: the text ends before a record): its status.
  static short failed(const char* point) {
    // The point is appended in parentheses after two blanks, or after one for point 438: "473"
    // gives "FieldsStatistics  (473)" after the leading blanks.
    std::string argument = "  FieldsStatistics";
    if (point)
      argument += std::string(std::strcmp(point, "438") == 0 ? " (" : "  (") + point + ")";
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2038, argument.c_str());
  }

  // Number extraction stops before the line feed, so this must run before a whole line is read;
  // otherwise that line would come out as the empty rest of the number's line.
  void skipLine() { in.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); }

  std::string wholeLine() {
    std::string text;
    std::getline(in, text);
    return text;
  }

  // A carriage return is stripped as well, so a name from a text with CR LF line ends still
  // compares equal. For "  ab " the first kept index is 2 and the last is 3, which gives two
  // characters.
  static std::string trimmed(const std::string& s) {
    size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
      return std::string();
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
  }

  //! n whole lines as a text array handed to apply (stops where the text ends).
  template <class Apply>
  void textLines(long long n, Apply apply) {
    // The strings are collected completely before pointers to them are taken, because a growing
    // vector may move them and leave the pointers dangling. The array and its texts exist only
    // while apply runs.
    std::vector<std::string> kept;
    for (long long i = 0; i < n && in; ++i) {
      std::string text;
      if (std::getline(in, text))
        kept.push_back(std::move(text));
    }
    VEKArray<char*> texts(nullptr, static_cast<long>(kept.size()));
    for (std::string& text : kept)
      texts.add(&text[0]);
    apply(texts);
  }

  // Expects the stream to be still on the last line of the previous record, or on the flags line
  // for the first one. Only after that line is skipped does the name follow.
  short record() {
    skipLine();
    std::string name = trimmed(wholeLine());
    long type = -1;
    if (!(in >> type))
      return failed(nullptr);
    // The type decides the layout of everything after it. With an unknown type the end of the
    // record cannot be found, so reading stops instead of skipping ahead.
    switch (type) {
    case VEK_FT_CATEGORICAL:
    case VEK_FT_BINARY:
      return textRecord(name, static_cast<VEK_FieldType>(type));
    case VEK_FT_DISCRETE_NUMERIC:
    case VEK_FT_NUMERIC:
      return numericRecord(name, static_cast<VEK_FieldType>(type));
    case VEK_FT_CONTINUOUS:
      return continuousRecord(name);
    default:
      return VEKMsg::exception(-2, VEK_COMP_DACC, 2003, decimal(type).c_str());
    }
  }

  //! D, the descriptions and the statistics line of a discrete record: 0, or the status that stops.
  short discreteTail(VEKField& field, long long v, const char* point) {
    long long d = 0;
    in >> d;
    skipLine();
    if (d > 0)
      textLines(d, [&](const VEKArray<char*>& texts) { field.setDescriptions(&texts); });
    long total = 0, outOfRange = 0;
    in >> total >> outOfRange;
    // The number of frequencies is the number of values announced in the text, not the number the
    // field kept after its range was set.
    VEKArray<long> frequencies(0L, startCapacity(v));
    for (long long i = 0; i < v && in; ++i) {
      long x = 0;
      if (in >> x)
        frequencies.add(x);
    }
    // The sum is checked before the field gets the counts, which it may add up. A negative
    // out-of-range count enters the check as 0, like the negative frequencies.
    if (!in || !sumFits(&frequencies, outOfRange > 0 ? outOfRange : 0))
      return failed(point);
    return field.setStatistics(&frequencies, VEKRecordTotal(total), VEKOutOfRangeCount(outOfRange));
  }

  short textRecord(const std::string& name, VEK_FieldType type) {
    auto* field = new VEKCategoricalField(name.c_str(), 0, type);
    // The field joins the set as soon as it is created, so a record that fails further on still
    // leaves it with an owner.
    set.ivDiscreteFields->add(field);
    long long v = 0;
    in >> v;
    skipLine();
    // Value lines are taken whole with their blanks, unlike the name, which is trimmed.
    textLines(v, [&](const VEKArray<char*>& texts) { field->setValueRange(&texts); });
    return discreteTail(*field, v, "438");
  }

  short numericRecord(const std::string& name, VEK_FieldType type) {
    auto* field = new VEKNumericField(name.c_str(), 0, type);
    set.ivDiscreteFields->add(field);
    long long v = 0;
    in >> v;
    skipLine();
    VEKArray<double> values(0.0, startCapacity(v));
    for (long long i = 0; i < v && in; ++i) {
      double x = 0;
      if (in >> x)
        values.add(x);
      // Each value stands on its own line; leaving that line every time puts the stream at the
      // start of the description count after the last one.
      skipLine();
    }
    // Checked before the range is set, so a text that ends among the values is reported with its
    // own point and the field does not receive a partial range.
    if (!in)
      return failed("473");
    field->setValueRange(&values);
    return discreteTail(*field, v, "520");
  }

  //! count reals (fewer when the text ends) appended to target.
  void reals(long long count, VEKArray<double>& target) {
    for (long long i = 0; i < count && in; ++i) {
      double x = 0;
      if (in >> x)
        target.add(x);
    }
  }

  short continuousRecord(const std::string& name) {
    auto* field = new VEKNumericField(name.c_str(), 0, VEK_FT_CONTINUOUS);
    set.ivContinuousFields->add(field);
    long long e = 0;
    in >> e;
    long k = 0;
    double width = 0, lower = 0, upper = 0;
    VEKArray<double> limits(0.0, startCapacity(e < 0 ? 64 : 2));
    if (e < 0) {
      // Counting up from e to 0 reads as many limits as needed without negating e, which would
      // overflow for the smallest value. For e = -3 three limits are read and k becomes 2.
      for (long long i = e; i < 0 && in; ++i)
        reals(1, limits);
      k = limits.count - 1;
    } else if (e > 0) {
      in >> lower >> upper;
      // Too many buckets are marked with k = -1, which the check below turns into a failure. The
      // cast is reached only for values within the limit.
      k = e > VEKContinuousStatistics::MAX_BUCKETS ? -1 : static_cast<long>(e);
    } else {
      in >> width;
    }
    std::string rest = trimmed(wholeLine());
    long unit = rest.empty() ? 0 : std::atol(rest.c_str());
    // The unit is checked against the range of the enumeration before it is cast. A negative k
    // covers both a bucket count that was too large and a list of limits from which nothing could
    // be read.
    if (!in || k < 0 || unit < VEK_WIDTH_ABSOLUTE || unit > VEK_WIDTH_NICE_RANGE)
      return failed("565");
    VEK_WidthUnit widthUnit = static_cast<VEK_WidthUnit>(unit);
    std::unique_ptr<VEKContinuousStatistics> statistics =
        e < 0 ? std::make_unique<VEKContinuousStatistics>(&limits, widthUnit)
              : std::make_unique<VEKContinuousStatistics>(k, width, lower, upper, widthUnit);

    double minimum = 0, maximum = 0, sum = 0, squares = 0;
    long total = 0;
    in >> minimum >> maximum >> sum >> squares >> total;
    if (!in)
      return failed("609");
    long first = 0, valid = 0;
    in >> first;
    std::unique_ptr<VEKArray<long>> frequencies;
    // The first number is either the marker for a lone valid count or already the first frequency.
    // For k = 3 the loop then reads four more, five in total.
    if (first < 0) {
      in >> valid;
    } else {
      frequencies = std::make_unique<VEKArray<long>>(0L, startCapacity(k + 2LL));
      frequencies->add(first);
      for (long i = 1; i <= k + 1 && in; ++i) {
        long x = 0;
        if (in >> x)
          frequencies->add(x);
      }
    }
    std::unique_ptr<VEKArray<double>> sums[2];
    for (auto& target : sums) {
      char mark = 0;
      // A '+' announces an array of k + 2 sums; any other character means that array is absent,
      // and its pointer stays null for setValues.
      if (!(in >> mark) || mark != '+')
        continue;
      target = std::make_unique<VEKArray<double>>(0.0, startCapacity(k + 2LL));
      reals(k + 2LL, *target);
    }
    // The format leaves the rest of the record unchecked; a text cut short in it must still fail.
    if (!in || !sumFits(frequencies.get(), 0))
      return failed("609");
    VEKContinuousStatistics copy(*statistics);
    short rc = copy.setValues(name.c_str(), total, valid, minimum, maximum, sum, squares, frequencies.get(),
                              sums[0].get(), sums[1].get());
    // The field receives the copy even when setValues reports a failure; the status returned is
    // what tells the caller.
    field->setStatistics(copy);
    return rc;
  }

  VEKStatisticsExchange& set;
  std::istringstream in;
};

short VEKStatisticsExchange::readText(const char* text) {
  // Old content goes first, since clear relies on the ownership flag that belongs to it. The flag
  // is then set before any field is created, so fields from a text that fails halfway are deleted
  // too.
  clear();
  ivOwnsFields = 1;
  ivDiscreteFields = std::make_unique<VEKArray<VEKField*>>(nullptr, 2);
  ivContinuousFields = std::make_unique<VEKArray<VEKNumericField*>>(nullptr, 2);
  ivHistogramFlags = std::make_unique<VEKArray<long>>(0L, 2);
  return TextReader(*this, text).read();
}

// ---- merging -----------------------------------------------------------------------------------

void VEKStatisticsExchange::takeContinuous(VEKField* field, long position) {
  // Either list may be missing in a set that holds only discrete fields.
  if (!ivContinuousFields)
    ivContinuousFields = std::make_unique<VEKArray<VEKNumericField*>>(nullptr, 2);
  if (!ivHistogramFlags)
    ivHistogramFlags = std::make_unique<VEKArray<long>>(0L, 2);
  // Past the end the list would get null entries in between: the field goes last instead.
  if (position > ivContinuousFields->count)
    position = ivContinuousFields->count;
  VEKNumericField* numeric = field->castNumeric();
  ivContinuousFields->insertAt(position, numeric);
  // The flag goes to the field's own index so that the lists stay parallel, or to the end when
  // there are fewer flags than that.
  long flagPosition = position < ivHistogramFlags->count ? position : ivHistogramFlags->count;
  ivHistogramFlags->insertAt(flagPosition, histogramFlag(numeric));
}

// Works in one direction only, changing this set to suit the other; mergeWith calls it both ways.
void VEKStatisticsExchange::alignWith(VEKStatisticsExchange& other) {
  if (!ivDiscreteFields || !other.ivContinuousFields)
    return;
  int moved = 0;
  for (int32_t i = 0; i < ivDiscreteFields->count; ++i) {
    VEKField* field = ivDiscreteFields->items[i];
    VEK_FieldType type = field->getFieldType();
    if (type != VEK_FT_NUMERIC && type != VEK_FT_DISCRETE_NUMERIC)
      continue;
    // The index in the other set is also the target position here, because mergeWith pairs
    // continuous fields by position. If the other set has A and B and this one holds only A as
    // continuous, B is inserted at 1 and the pairs match.
    long j = indexOfName(*other.ivContinuousFields, field->getName());
    if (j < 0)
      continue;
    field->forceContinuous();
    VEKMsg::exception(0, VEK_COMP_DACC, 2092, field->getName());
    takeContinuous(field, j);
    // The slot is set to null instead of being removed, so the loop index stays right; the gaps
    // are closed in one step afterwards. Leaving the pointer would put the field in two lists.
    ivDiscreteFields->items[i] = nullptr;
    moved = 1;
  }
  if (moved)
    ivDiscreteFields = denseCopy(ivDiscreteFields.get());
}

// Mode 0 merges everything and may also change the other set through the alignment. Any other mode
// touches continuous fields only. A null other set is accepted and changes nothing.
short VEKStatisticsExchange::mergeWith(VEKStatisticsExchange* other, int mode) {
  if (isEmpty())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2057);
  if (!other)
    return 0;
  if (mode == 0) {
    alignWith(*other);
    other->alignWith(*this);
    // Counts are compared only after the alignment, since moving a field changes both of them. The
    // merge loops below index the two sets in parallel and depend on equal lengths.
    if (getNumberOfDiscreteFields() != other->getNumberOfDiscreteFields())
      return VEKMsg::exception(-2, VEK_COMP_DACC, 2058, decimal(getNumberOfDiscreteFields()).c_str(),
                               decimal(other->getNumberOfDiscreteFields()).c_str());
  }
  if (getNumberOfContinuousFields() != other->getNumberOfContinuousFields())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2059, decimal(getNumberOfContinuousFields()).c_str(),
                             decimal(other->getNumberOfContinuousFields()).c_str());
  short rc = 0;
  for (int32_t i = 0; i < ivContinuousFields->count; ++i) {
    // Outside mode 0 a field whose histogram flag is set is left as it is.
    if (mode != 0 && ivHistogramFlags->get(i) != 0)
      continue;
    rc = ivContinuousFields->items[i]->mergeStatistics(*other->ivContinuousFields->items[i], mode);
    // A negative status stops at once and fields merged before it stay merged; a positive one lets
    // the loop go on.
    if (rc < 0)
      return rc;
  }
  if (mode != 0)
    return rc;
  long moved = 0;
  for (long i = 0; i < other->getNumberOfDiscreteFields(); ++i) {
    // Removing a field shifts the rest of this list but not the other one. If the second of three
    // fields has moved, i = 2 reads slot 1 here, which now holds the third field.
    VEKField* field = ivDiscreteFields->get(i - moved);
    rc = field->mergeWith(*other->ivDiscreteFields->items[i]);
    if (rc < 0)
      return rc;
    // A field still deciding between discrete and continuous turns continuous once the merged value
    // table holds more values than the field may count.
    if (field->getFieldType() == VEK_FT_NUMERIC && field->getNbValues() > field->getMaxNbOfDiscreteValues()) {
      field->forceContinuous();
      // Taken out of the discrete list before it enters the continuous one, as a field in both
      // would be deleted twice by an owning set.
      ivDiscreteFields->remove(i - moved);
      takeContinuous(field, ivContinuousFields->count);
      ++moved;
    }
  }
  return rc;
}

short VEKStatisticsExchange::mergeAll(const VEKArray<VEKStatisticsExchange*>* sets, int mode) {
  if (isEmpty())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2057);
  short rc = 0;
  // Sets are merged in list order until one returns a negative status; what was merged up to then
  // is kept. A null entry is passed over by mergeWith.
  for (int32_t i = 0; sets && i < sets->count && rc >= 0; ++i)
    rc = mergeWith(sets->items[i], mode);
  return rc;
}

// ---- copying into fields -----------------------------------------------------------------------

short VEKStatisticsExchange::copyToFields(const VEKArray<VEKNumericField*>* continuousFields,
                                          const VEKArray<VEKField*>* discreteFields) {
  // Both groups go into one list, because targets are found by name and a field may be discrete on
  // one side and continuous on the other.
  VEKArray<VEKField*> targets(nullptr, 2);
  for (int32_t i = 0; continuousFields && i < continuousFields->count; ++i)
    if (continuousFields->items[i])
      targets.add(continuousFields->items[i]);
  for (int32_t i = 0; discreteFields && i < discreteFields->count; ++i)
    if (discreteFields->items[i])
      targets.add(discreteFields->items[i]);
  return assignToFields(targets);
}

short VEKStatisticsExchange::copyToFields(const VEKArray<VEKField*>* fields) {
  // assignToFields removes targets as it uses them, so it works on a copy and the caller's list
  // stays unchanged.
  std::unique_ptr<VEKArray<VEKField*>> targets = denseCopy(fields);
  return assignToFields(*targets);
}

short VEKStatisticsExchange::assignToFields(VEKArray<VEKField*>& targets) {
  if (isEmpty())
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2057);
  // A target list that does not match the set is an error, yet every field that does match still
  // receives its statistics; the status tells the caller that the copy is incomplete.
  short countStatus = 0;
  long fields = getNumberOfDiscreteFields() + getNumberOfContinuousFields();
  if (targets.count != fields)
    countStatus = VEKMsg::exception(-2, VEK_COMP_DACC, 2093, decimal(fields).c_str(), decimal(targets.count).c_str());
  // A target is removed when it is found, so it serves only once; a second field of the same name
  // gets the next target with that name.
  auto takeTarget = [&targets](const char* name) -> VEKField* {
    long j = indexOfName(targets, name);
    return j < 0 ? nullptr : targets.remove(j);
  };
  for (int32_t i = 0; i < ivContinuousFields->count; ++i) {
    VEKNumericField* field = ivContinuousFields->items[i];
    // The flag held by the set is written into the statistics before they are passed on, so the
    // target is given the set's flag.
    setHistogramFlag(field, ivHistogramFlags->get(i));
    VEKField* target = takeTarget(field->getName());
    // A field without a target ends the copying here; targets handled earlier keep what they
    // received.
    if (!target)
      return VEKMsg::exception(-2, VEK_COMP_DACC, 2096, field->getName());
    VEK_FieldType type = target->getFieldType();
    // A numeric target that is not yet continuous is switched first, so that it can take
    // continuous statistics. Targets of other types are refused with 2094.
    if (type == VEK_FT_DISCRETE_NUMERIC || type == VEK_FT_NUMERIC)
      target->forceContinuous();
    else if (type != VEK_FT_CONTINUOUS)
      return VEKMsg::exception(-2, VEK_COMP_DACC, 2094, field->getName());
    if (const VEKContinuousStatistics* s = field->getContStatistics())
      target->castNumeric()->setStatistics(*s);
  }
  for (int32_t i = 0; i < ivDiscreteFields->count; ++i) {
    VEKField* field = ivDiscreteFields->items[i];
    VEKField* target = takeTarget(field->getName());
    if (!target)
      return VEKMsg::exception(-2, VEK_COMP_DACC, 2096, field->getName());
    // The target is already continuous while the set holds the field as discrete, so the set's
    // field is converted as well. That change stays in the set, although the field remains in its
    // discrete list.
    if (target->getFieldType() == VEK_FT_CONTINUOUS) {
      if (VEKGeneralField::fieldTypeToDataType(field->getFieldType()) != VEK_DT_NUMERIC)
        return VEKMsg::exception(-2, VEK_COMP_DACC, 2095, field->getName());
      field->forceContinuous();
      if (const VEKContinuousStatistics* s = field->castNumeric()->getContStatistics())
        target->castNumeric()->setStatistics(*s);
      continue;
    }
    // The values travel in the hash table and their counts in the statistics; either part is left
    // out when the source has none.
    if (const VEKHashTable* table = field->getHashTable())
      target->updateHashTable(*table);
    if (const VEKDiscreteStatistics* s = field->getDiscrStatistics())
      target->setStatistics(*s);
  }
  return countStatus;
}

// ---- transport -----------------------------------------------------------------------------------

VEKStatisticsExchange* vekStatTransportReceive(long, long, long) { return nullptr; }

// The status is 0 for every argument, and the exchange below likewise returns 0 without touching
// the set.
short vekStatTransportStatus(long) { return 0; }

short vekStatTransportExchange(VEKStatisticsExchange*, long, long, long) { return 0; }

short vekRaiseExchangeMessage(long a, long b) {
  return VEKMsg::exception(-2, VEK_COMP_DACC, 2185, decimal(a).c_str(), decimal(b).c_str());
}

VEKStatisticsExchange* VEKStatisticsExchange::receiveFromTask(long a, long b, long c) {
  return vekStatTransportReceive(a, b + 1, c);
}

short VEKStatisticsExchange::mergeFromTask(long a, long b, long c) {
  // The unique_ptr would free a received set after the merge. Since vekStatTransportReceive
  // returns null, the call ends with -2 and this set is unchanged.
  std::unique_ptr<VEKStatisticsExchange> received(vekStatTransportReceive(a, b + 1, c));
  if (!received)
    return -2;
  // c = 2 selects mode 1, which merges continuous fields only; other values select the full merge.
  return mergeWith(received.get(), c == 2 ? 1 : 0);
}

// Returns -2 without using its argument, so a caller must be ready for a failed send.
short VEKStatisticsExchange::sendToTask(long) { return -2; }

short VEKStatisticsExchange::send(long) { return -2; }

namespace {

//! The set's operations behind the transport interface of common/.
class ExchangeTransport : public VEKStatisticsTransport {
public:
  // The set comes from new and belongs to the caller, who gives it back through deleteSet; rc
  // receives the constructor's status.
  VEKStatisticsExchange* createSet(short& rc, const VEKArray<VEKNumericField*>* continuous,
                                   const VEKArray<VEKField*>* discrete) override {
    return new VEKStatisticsExchange(rc, continuous, discrete);
  }
  void deleteSet(VEKStatisticsExchange* set) override { delete set; }
  short mergeFromTask(VEKStatisticsExchange& set, long a, long b, long c) override {
    return set.mergeFromTask(a, b, c);
  }
  short sendToTask(VEKStatisticsExchange& set, long a) override { return set.sendToTask(a); }
  short exchange(VEKStatisticsExchange& set, long a, long b, long c) override {
    return vekStatTransportExchange(&set, a, b, c);
  }
  short copyToFields(VEKStatisticsExchange& set, const VEKArray<VEKNumericField*>* continuous,
                     const VEKArray<VEKField*>* discrete) override {
    return set.copyToFields(continuous, discrete);
  }
  short raiseTransportMessage(long a, long b) override { return vekRaiseExchangeMessage(a, b); }
  short transportStatus(long a) override { return vekStatTransportStatus(a); }
};

ExchangeTransport& transport() {
  // A local static is constructed on the first call, so registration during static initialization
  // works whatever the order of the other globals. The registered pointer refers to this one
  // instance.
  static ExchangeTransport instance;
  return instance;
}

// Every program that links the set serves the record-source filters with it.
const bool registeredAtStart = (VEKStatisticsExchange::registerTransport(), true);

} // namespace

// Calling this again registers the same instance, so an explicit call besides the one at program
// start changes nothing.
void VEKStatisticsExchange::registerTransport() { VEKStatisticsTransport::setTransport(&transport()); }
