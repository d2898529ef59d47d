// The statistics body of the result text files: the result name, the partitions with their sizes,
// one record per field with its value table, descriptions and statistics (the field's own, then
// each partition's), the outlier treatment and the mining-settings document. Written and read in
// the C number form through a stream locale of its own, never by changing the process locale.
#include "results/descr_stats_result.h"

#include <cstring>
#include <istream>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>

#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "common/number_text.h"
#include "results/c_number.h"

namespace {

//! Gives a stream the classic locale for its lifetime, so that numbers read and write in the C form.
class ClassicLocaleScope {
public:
  // The call to imbue installs the classic locale and returns the one it replaces, which is kept
  // for the destructor.
  explicit ClassicLocaleScope(std::ios& stream) : ivStream(stream), ivPrevious(stream.imbue(std::locale::classic())) {}
  // Puts the previous locale back on every way out of the scope, early error returns included.
  ~ClassicLocaleScope() { ivStream.imbue(ivPrevious); }
  ClassicLocaleScope(const ClassicLocaleScope&) = delete;
  ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

private:
  std::ios& ivStream;
  std::locale ivPrevious;
};

// Strips blanks, tabs and carriage returns at both ends, so a line that ends in CR LF reads like
// one that ends in LF. Blanks inside stay: "  net income \r" gives "net income".
std::string bodyTrimmed(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t\r");
  // A text of blanks alone has no first character to keep, and substr would throw for npos.
  if (begin == std::string::npos)
    return std::string();
  size_t end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

//! Capacity for n items counted by a text: a small start that grows with what is actually read, so
//! a damaged or hostile count never reserves memory of its own.
long bodyStartCapacity(long n) { return n > 64 ? 64 : n < 2 ? 2 : n; }

//! Frees an array of new[] texts and the array.
void freeBodyTexts(VEKArray<char*>* texts) {
  // A null array is accepted, and so are null entries, because delete[] ignores them.
  for (int32_t i = 0; texts && i < texts->count; ++i)
    delete[] texts->items[i];
  delete texts;
}

//! A text the body may hold: 0, or the status of 2213 for a line feed.
short checkLine(const char* text) {
  // The format is read line by line, so a line feed inside a name or value would shift everything
  // after it. A null text passes, since the writers put an empty line for it.
  return text && std::strchr(text, '\n') ? VEKDResult::reportLineBreak(text) : 0;
}

//! Texts that each go on a line of their own.
short writeTextLines(std::ostream& out, const VEKArray<char*>* texts) {
  for (int32_t i = 0; texts && i < texts->count; ++i) {
    if (short rc = checkLine(texts->items[i]))
      return rc;
    // A null entry still takes a line, because the reader takes exactly as many lines as the count
    // written before them.
    out << (texts->items[i] ? texts->items[i] : "") << '\n';
  }
  return 0;
}

//! A field's own statistics followed by each partition's statistics of the field at index.
template <class S>
VEKArray<S*> statisticsOfField(S* own, long index, const VEKArray<VEKDBasicPartition*>* partitions,
                               const VEKArray<S*>* (VEKDBasicPartition::*of)() const) {
  // The returned array has one entry more than there are partitions: entry 0 is the field's own
  // statistics and entry p + 1 belongs to partition p. With 3 partitions it holds 4 entries.
  long count = partitions ? partitions->count : 0;
  VEKArray<S*> statistics(nullptr, count + 1);
  statistics.add(own);
  for (long p = 0; p < count; ++p) {
    const VEKArray<S*>* kept = (partitions->items[p]->*of)();
    // A partition without an array of this kind adds null rather than nothing, so the later
    // partitions keep their positions.
    statistics.add(kept ? kept->get(index) : nullptr);
  }
  return statistics;
}

} // namespace

// ---- writing ------------------------------------------------------------------------------------

long VEKDBasicDescrStatsResult::recordCount() const {
  // The first categorical field is asked before the first numeric one, and the later fields are
  // not consulted. The count is therefore that field's total frequency, or 0 when neither first
  // field has statistics.
  if (ivCategoricalFields && ivCategoricalFields->count > 0 && ivCategoricalFields->items[0]->getDiscrStatistics())
    return ivCategoricalFields->items[0]->getDiscrStatistics()->getTotalFrequency();
  if (ivNumericFields && ivNumericFields->count > 0 && ivNumericFields->items[0]->getContStatistics())
    return ivNumericFields->items[0]->getContStatistics()->getTotalFrequency();
  return 0;
}

// Writes the lines in the order in which discreteRecord takes them: name, type, number of values,
// the values, number of descriptions, the descriptions, then the statistics. A change of order
// here needs the same change there.
short VEKDBasicDescrStatsResult::writeCategoricalRecord(std::ostream& out, const VEKField& field) const {
  if (short rc = checkLine(field.getName()))
    return rc;
  out << field.getName() << '\n' << static_cast<long>(field.getFieldType()) << '\n';
  // The text arrays are handed over by the field, so the unique_ptr frees texts and array also
  // when a value with a line feed ends the method early.
  std::unique_ptr<VEKArray<char*>, void (*)(VEKArray<char*>*)> values(field.getAllValues(), freeBodyTexts);
  std::unique_ptr<VEKArray<char*>, void (*)(VEKArray<char*>*)> descriptions(
      const_cast<VEKField&>(field).getAllDescriptionsOnly(), freeBodyTexts);
  long v = values ? values->count : 0;
  out << v << '\n';
  if (short rc = writeTextLines(out, values.get()))
    return rc;
  out << (descriptions ? descriptions->count : 0) << '\n';
  if (short rc = writeTextLines(out, descriptions.get()))
    return rc;
  // The partitions keep their statistics in the order of ivCategoricalFields, so the field's
  // position in that list selects the matching entry in each partition.
  long index = ivCategoricalFields->find(const_cast<VEKField*>(&field));
  writeDiscreteStatisticsLines(out, v, statisticsOfField(field.getDiscrStatistics(), index, ivPartitions.get(),
                                                         &VEKDBasicPartition::getDiscreteStatistics));
  return 0;
}

// The field must have continuous statistics, because they are dereferenced without a test. The
// bucket line takes one of three forms, told apart by the sign of its first number, and k then
// tells the statistics lines how many buckets they cover.
short VEKDBasicDescrStatsResult::writeNumericRecord(std::ostream& out, const VEKNumericField& field) const {
  if (short rc = checkLine(field.getName()))
    return rc;
  out << field.getName() << '\n' << static_cast<long>(field.getFieldType()) << '\n';
  const VEKContinuousStatistics& s = *field.getContStatistics();
  const VEKArray<double>* limits = s.getLimits();
  long k = s.getNumberOfBuckets();
  // Explicit limits are announced by their negated count. The limits 0, 10, 20 and 50 give "-4 0
  // 10 20 50" and k = 3, since n limits enclose n - 1 buckets.
  if (limits && limits->count > 0) {
    out << -static_cast<long>(limits->count);
    for (int32_t i = 0; i < limits->count; ++i)
      out << ' ' << vekCFormText(out, limits->items[i]);
    k = limits->count - 1;
  } else if (k > 0) {
    // Without explicit limits a positive count is followed by the lower and upper limit of the
    // whole histogram, as in "5 0 100".
    out << k << ' ' << vekCFormText(out, s.getLowerLimit()) << ' ' << vekCFormText(out, s.getUpperLimit());
  } else {
    // Without buckets the line starts with 0 and carries the bucket width instead of limits.
    out << "0 " << vekCFormText(out, s.getBucketWidth());
    k = 0;
  }
  // The unit is an optional last number of the line. The reader takes whatever is left of the line
  // as the unit, so nothing else may be appended here.
  if (s.getWidthUnit() != VEK_WIDTH_ABSOLUTE)
    out << ' ' << static_cast<long>(s.getWidthUnit());
  out << '\n';
  long index = ivNumericFields->find(const_cast<VEKNumericField*>(&field));
  writeContinuousStatisticsLines(out, k, statisticsOfField(field.getContStatistics(), index, ivPartitions.get(),
                                                           &VEKDBasicPartition::getContinuousStatistics));
  return 0;
}

// Writes the body from name to settings and returns 0, -2 for missing statistics or a failed
// stream, or the status of a text with a line feed. An early return leaves what was already
// written in the stream, so the caller must discard the output.
short VEKDBasicDescrStatsResult::writeFieldStatistics(std::ostream& out, double value) {
  ClassicLocaleScope classic(out);
  // Tested before the first output, so a result without its statistics leaves the stream
  // untouched.
  if (!hasAllStatistics(1))
    return -2;
  if (short rc = checkLine(getName()))
    return rc;
  out << (getName() ? getName() : "") << '\n';
  if (!out)
    return -2;
  long c = ivCategoricalFields ? ivCategoricalFields->count : 0;
  long m = ivNumericFields ? ivNumericFields->count : 0;
  long p = getPartitionCount();
  // The first number counts the whole data as one more partition, and the reader subtracts it
  // again. With 3 partitions, 2 categorical and 4 numeric fields the line is "4 6".
  out << p + 1 << ' ' << c + m << '\n' << vekCFormText(out, value) << '\n';
  // The numeric indicators come first, and read() fetches them in the same order. A missing list
  // is written as the count 0.
  for (const VEKArray<long>* indicators : {ivNumericIndicators.get(), ivCategoricalIndicators.get()}) {
    out << (indicators ? indicators->count : 0);
    for (int32_t i = 0; indicators && i < indicators->count; ++i)
      out << ' ' << indicators->items[i];
    out << '\n';
  }
  for (long i = 0; i < p; ++i) {
    const char* name = ivPartitions->items[i]->getName();
    if (short rc = checkLine(name))
      return rc;
    out << (name ? name : "") << '\n';
  }
  // The number of records and the partition sizes share one line. The older layouts also rely on
  // these numbers, taking them as totals where a statistics line has none.
  out << recordCount() << ' ';
  for (long i = 0; i < p; ++i)
    out << ivPartitions->items[i]->getFrequency() << ' ';
  out << '\n';
  // Categorical records precede the numeric ones. The reader needs no count of either kind,
  // because the type code in each record decides how it is read.
  for (long i = 0; i < c; ++i)
    if (short rc = writeCategoricalRecord(out, *ivCategoricalFields->items[i]))
      return rc;
  for (long i = 0; i < m; ++i)
    if (short rc = writeNumericRecord(out, *ivNumericFields->items[i]))
      return rc;
  // The reader makes the same version test. Writing this line for a lower version would let it be
  // taken for the settings count.
  if (ivApplicationVersion >= 6.0)
    out << ivOutlierTreatment << '\n';
  if (const char* settings = getMiningSettings()) {
    // The settings may span several lines, so their line feeds are counted first. The text
    // "a\nb\n" has 2, and the reader then takes 3 lines, the last one empty.
    long feeds = 0;
    for (const char* ch = settings; *ch; ++ch)
      feeds += *ch == '\n';
    out << feeds << '\n' << settings << '\n';
  } else {
    // A negative count means no settings document, while 0 stands for a document of a single line.
    out << "-1\n";
  }
  // A failed stream stays failed, so this one test covers the writes since the last check.
  return out ? 0 : -2;
}

// ---- reading ------------------------------------------------------------------------------------

//! One pass over a body: the stream, the hand-over arrays and the failure messages.
class VEKDBasicDescrStatsResult::BodyReader {
public:
  // The three arrays are references to the caller's variables. What has been built is thus in the
  // caller's hands even when reading stops halfway, and the caller frees it with freeReadArrays.
  BodyReader(VEKDBasicDescrStatsResult& result, std::istream& in, VEKArray<char*>*& names,
             ContinuousArrays*& continuous, DiscreteArrays*& discrete)
      : r(result), in(in), names(names), continuous(continuous), discrete(discrete) {}

  //! Message 2038 with the file name and, when given, the position code: its status.
  short failed(const char* position) const {
    std::string argument = r.getResultFile() ? r.getResultFile() : "";
    if (position)
      argument += std::string("  (") + position + ")";
    return VEKMsg::exception(-2, VEK_COMP_DACC, 2038, argument.c_str());
  }

  // Returns an empty text when nothing can be read, so callers must look at the stream to tell
  // that from an empty line.
  std::string line() {
    std::string text;
    std::getline(in, text);
    return text;
  }

  // Formatted reads stop in front of the line end. This drops the rest of such a line, at most 100
  // characters, so that the next line() starts on fresh text.
  void skipLine() { in.ignore(100, '\n'); }

  //! The statistics array of partition p for one kind, created on first use.
  template <class S>
  static VEKArray<S*>* slot(VEKArray<VEKArray<S*>*>* arrays, long p, long n) {
    if (!arrays->items[p])
      arrays->items[p] = new VEKArray<S*>(nullptr, bodyStartCapacity(n));
    return arrays->items[p];
  }

  //! A categorical or discrete numeric record after its type: 0, or the status that stops.
  short discreteRecord(const std::string& name, long type) {
    VEKField* field;
    // Both kinds of field begin with their number of values, so it is read before the kinds part.
    long v = 0;
    in >> v;
    if (type == VEK_FT_CATEGORICAL || type == VEK_FT_BINARY) {
      auto* categorical = new VEKCategoricalField(name.c_str(), 0, static_cast<VEK_FieldType>(type));
      own(categorical);
      field = categorical;
      // The values are whole lines that may contain blanks, so the line of the count has to be
      // finished first.
      skipLine();
      VEKArray<char*> values(nullptr, bodyStartCapacity(v));
      std::vector<std::string> kept;
      for (long i = 0; i < v && in; ++i)
        kept.push_back(line());
      // The pointers are taken only after the vector is complete, because its growth moves the
      // strings and would leave earlier pointers dangling. They are valid only while kept exists.
      for (std::string& text : kept)
        values.add(&text[0]);
      categorical->setValueRange(&values);
    } else {
      auto* numeric = new VEKNumericField(name.c_str(), 0, static_cast<VEK_FieldType>(type));
      own(numeric);
      field = numeric;
      VEKArray<double> values(0.0, bodyStartCapacity(v));
      for (long i = 0; i < v && in; ++i) {
        double x = 0;
        in >> x;
        values.add(x);
      }
      // In the older layouts no position is reported here. The stream stays failed, and read()
      // tests it after the last field.
      if (!in && oldVariant < 0)
        return failed("537");
      numeric->setValueRange(&values);
    }
    // Discrete numeric fields are listed with the categorical ones too, so their statistics go to
    // the discrete arrays of the partitions.
    r.ivCategoricalFields->add(field);
    long d = 0;
    in >> d;
    skipLine();
    if (d > 0) {
      std::vector<std::string> kept;
      for (long i = 0; i < d && in; ++i)
        kept.push_back(line());
      VEKArray<char*> descriptions(nullptr, bodyStartCapacity(d));
      for (std::string& text : kept)
        descriptions.add(&text[0]);
      field->setDescriptions(&descriptions);
    }
    long total = 0, outOfRange = 0;
    VEKArray<long> counts(0L, bodyStartCapacity(v));
    // The record count serves as the total when the layout has none in the line. The partition
    // lines below use the partition's size in the same way.
    readDiscreteLine(v, total, outOfRange, counts, recordCount);
    if (!in && oldVariant < 0)
      return failed(type == VEK_FT_CATEGORICAL || type == VEK_FT_BINARY ? "480" : "580");
    if (short rc = field->setStatistics(&counts, VEKRecordTotal(total), VEKOutOfRangeCount(outOfRange)))
      return rc;
    // The field was appended above, so its position is the last one, and the partitions store
    // their statistics at that same position.
    long index = r.ivCategoricalFields->count - 1;
    for (long p = 0; p < partitionCount; ++p) {
      VEKArray<long> frequencies(0L, bodyStartCapacity(v));
      readDiscreteLine(v, total, outOfRange, frequencies, sizes.get(p));
      short rc = 0;
      auto* s = new VEKDiscreteStatistics(rc, &frequencies, outOfRange, total, name.c_str());
      // Stored before rc is tested, so that a refused object is freed with the caller's arrays and
      // does not leak.
      slot(discrete, p, fieldCount)->setAt(index, s);
      if (rc)
        return rc;
    }
    return 0;
  }

  //! One statistics line; the older layout has no out-of-range count, variant 0 no total either
  //! (then the given size is the total).
  void readDiscreteLine(long v, long& total, long& outOfRange, VEKArray<long>& counts, long size) {
    // With v = 3 the current layout has five numbers, as in "100 2 40 30 20": total 100, out of
    // range 2 and the frequencies 40, 30 and 20. Variant 1 would be "100 40 30 20" and variant 0
    // just "40 30 20".
    outOfRange = 0;
    total = size;
    if (oldVariant != 0)
      in >> total;
    if (oldVariant < 0)
      in >> outOfRange;
    for (long i = 0; i < v && in; ++i) {
      long f = 0;
      in >> f;
      counts.add(f);
    }
  }

  //! Reads one statistics pair into a copy of the empty layout: the status of setValues.
  short readContinuousPair(const VEKContinuousStatistics& layout, long k, const char* name,
                           VEKContinuousStatistics*& s) {
    double minimum = 0, maximum = 0, sum = 0, squares = 0;
    long total = 0, first = 0;
    in >> minimum >> maximum >> sum >> squares >> total;
    in >> first;
    long valid = 0;
    std::unique_ptr<VEKArray<long>> frequencies;
    // A negative first number says that no frequencies follow, only the valid count. Otherwise it
    // is itself the first of k + 2 frequencies, and the valid count is their sum: with k = 3 the
    // numbers 4 10 20 30 6 give 70.
    if (first < 0) {
      in >> valid;
    } else {
      frequencies = std::make_unique<VEKArray<long>>(0L, bodyStartCapacity(k + 2));
      frequencies->add(first);
      valid = first;
      for (long i = 1; i <= k + 1 && in; ++i) {
        long f = 0;
        in >> f;
        frequencies->add(f);
        valid += f;
      }
    }
    // Two optional arrays of k + 2 sums follow. Each starts with a mark: a plus sign announces the
    // numbers, and any other character says that the array is absent.
    std::unique_ptr<VEKArray<double>> sums[2];
    for (auto& target : sums) {
      char mark = 0;
      in >> mark;
      if (mark != '+')
        continue;
      target = std::make_unique<VEKArray<double>>(0.0, bodyStartCapacity(k + 2));
      for (long i = 0; i <= k + 1 && in; ++i) {
        double x = 0;
        in >> x;
        target->add(x);
      }
    }
    // Tested before the object is created, so a short input leaves s null.
    if (!in)
      return -2;
    // The copy brings the bucket layout along. It is assigned to s before setValues can fail, so
    // the caller has to take over the object whatever the status is.
    s = new VEKContinuousStatistics(layout);
    return s->setValues(name, total, valid, minimum, maximum, sum, squares, frequencies.get(), sums[0].get(),
                        sums[1].get());
  }

  //! One older statistics run: extremes, sums, the total (variant 1; else the given size) and k
  //! frequencies, padded by an empty bucket below and above the histogram.
  short readOldContinuous(long k, double lower, double upper, long size, const char* name,
                          VEKContinuousStatistics*& s) {
    double minimum = 0, maximum = 0, sum = 0, squares = 0;
    long total = size;
    in >> minimum >> maximum >> sum >> squares;
    if (oldVariant != 0)
      in >> total;
    // The bucket count comes straight from the input and is held to the permitted range before it
    // drives the loop.
    if (k < 0 || k > VEKContinuousStatistics::MAX_BUCKETS)
      return -2;
    VEKArray<long> frequencies(0L, bodyStartCapacity(k + 2));
    // The older files have no counts outside the histogram. With k = 3 the frequencies 5 7 9
    // become 0 5 7 9 0, which is the k + 2 form used elsewhere.
    frequencies.add(0);
    for (long i = 0; i < k && in; ++i) {
      long f = 0;
      in >> f;
      frequencies.add(f);
    }
    frequencies.add(0);
    if (!in)
      return -2;
    short rc = 0;
    s = new VEKContinuousStatistics(rc, minimum, maximum, sum, nullptr, squares, nullptr, lower, upper, nullptr,
                                    &frequencies, total, name, 0, 1);
    return rc;
  }

  //! A continuous record of the older layout after its type: 0, or the status that stops.
  short oldContinuousRecord(const std::string& name) {
    auto* field = new VEKNumericField(name.c_str(), 0, VEK_FT_CONTINUOUS);
    own(field);
    r.ivNumericFields->add(field);
    // The bucket count and the limits are stated once per field and hold for its own run and for
    // those of the partitions.
    long k = 0;
    double lower = 0, upper = 0;
    in >> k >> lower >> upper;
    return takeContinuous(field, [&](long size, const char* name, VEKContinuousStatistics*& s) {
      return readOldContinuous(k, lower, upper, size, name, s);
    });
  }

  //! The field's own statistics (read with its name and the record count), then each partition's
  //! (read with its size): 0, or the status that stops.
  template <class ReadOne>
  short takeContinuous(VEKNumericField* field, ReadOne readOne) {
    // The reader function may set s and still return an error, so ownership is taken before the
    // status is tested.
    VEKContinuousStatistics* s = nullptr;
    short rc = readOne(recordCount, field->getName(), s);
    std::unique_ptr<VEKContinuousStatistics> kept(s);
    if (rc)
      return rc;
    // The statistics are passed by reference, and the object read here is deleted when the method
    // returns.
    field->setStatistics(*s);
    long index = r.ivNumericFields->count - 1;
    for (long p = 0; p < partitionCount; ++p) {
      VEKContinuousStatistics* ps = nullptr;
      // The null name marks the statistics of a partition. The reader function of the current
      // layout uses it to raise its message for the field's own statistics only.
      rc = readOne(sizes.get(p), nullptr, ps);
      // Handed to the array before the status is tested, so freeReadArrays also reaches an object
      // whose values were refused.
      if (ps)
        slot(continuous, p, fieldCount)->setAt(index, ps);
      if (rc)
        return rc;
    }
    return 0;
  }

  //! A continuous record after its type: 0, or the status that stops.
  short continuousRecord(const std::string& name) {
    if (oldVariant >= 0)
      return oldContinuousRecord(name);
    auto* field = new VEKNumericField(name.c_str(), 0, VEK_FT_CONTINUOUS);
    own(field);
    r.ivNumericFields->add(field);
    long d = 0;
    in >> d;
    long k = 0;
    double lower = 0, upper = 0, width = 0;
    VEKArray<double> limits(0.0, 64);
    // The loop counts up to zero, so d = -4 reads four limits and gives k = 3.
    if (d < 0) {
      for (long i = d; i < 0 && in; ++i) {
        double x = 0;
        in >> x;
        limits.add(x);
      }
      k = limits.count - 1;
    } else if (d > 0) {
      in >> lower >> upper;
      if (d > VEKContinuousStatistics::MAX_BUCKETS)
        in.setstate(std::ios::failbit); // no histogram has that many buckets
      k = d;
    } else {
      in >> width;
    }
    if (!in)
      return failed("660");
    // Whatever is left of the bucket line is the width unit. An empty rest is taken as code 0.
    std::string rest = bodyTrimmed(line());
    long code = rest.empty() ? 0 : std::atol(rest.c_str());
    if (code < VEK_WIDTH_ABSOLUTE || code > VEK_WIDTH_NICE_RANGE)
      return failed("660"); // no width unit has that code
    VEK_WidthUnit unit = static_cast<VEK_WidthUnit>(code);
    // The layout holds the buckets without any values. Each pair read below starts as a copy of
    // it, so the field and its partitions share the same buckets.
    std::unique_ptr<VEKContinuousStatistics> layout =
        d < 0 ? std::make_unique<VEKContinuousStatistics>(&limits, unit)
              : std::make_unique<VEKContinuousStatistics>(k, width, lower, upper, unit);
    // The size is ignored because the current layout states the total in each statistics run.
    return takeContinuous(field, [&](long, const char* owner, VEKContinuousStatistics*& s) {
      short rc = readContinuousPair(*layout, k, owner, s);
      return rc == -2 && owner && !in ? failed("693") : rc;
    });
  }

  void own(VEKField* field) { r.ivOwnedFields->add(field); }

  // Reads the parts in exactly the order of writeFieldStatistics. The numbers at the start must
  // come first, because they set how many names, sizes and statistics runs are expected later.
  short read(double& value, long& n) {
    r.clear();
    r.ivPartitions = std::make_unique<VEKArray<VEKDBasicPartition*>>(nullptr, 2);
    r.ivCategoricalFields = std::make_unique<VEKArray<VEKField*>>(nullptr, 2);
    r.ivNumericFields = std::make_unique<VEKArray<VEKNumericField*>>(nullptr, 2);
    r.ivOwnedFields = std::make_unique<VEKArray<VEKField*>>(nullptr, 2);
    in.get();
    std::string name = bodyTrimmed(line());
    r.updateName(name.empty() ? nullptr : name.c_str());
    long pPlus1 = 0;
    in >> pPlus1 >> n >> value;
    fieldCount = n;
    // The stored number includes the whole data, so 4 means 3 partitions. Zero or a negative
    // number gives none.
    partitionCount = pPlus1 > 0 ? pPlus1 - 1 : 0;
    r.ivNumericIndicators = readIndicators();
    r.ivCategoricalIndicators = readIndicators();
    // Takes the line end after the last indicator, so that the first partition name is read from
    // its own line.
    in.get();
    names = new VEKArray<char*>(nullptr, bodyStartCapacity(partitionCount));
    continuous = new ContinuousArrays(nullptr, bodyStartCapacity(partitionCount));
    discrete = new DiscreteArrays(nullptr, bodyStartCapacity(partitionCount));
    for (long p = 0; p < partitionCount && in; ++p) {
      names->add(vekNewStr(bodyTrimmed(line()).c_str()));
      // The null entries keep both arrays as long as the list of names. The slot method then needs
      // no length test and creates an inner array when a field of that kind first appears.
      continuous->add(nullptr);
      discrete->add(nullptr);
    }
    in >> recordCount;
    for (long i = 0; i < partitionCount && in; ++i) {
      long size = 0;
      in >> size;
      sizes.add(size);
    }
    short stopped = 0;
    for (long i = 0; i < n && !stopped && in; ++i) {
      // Ends the line on which the sizes or the previous record stopped.
      skipLine();
      std::string fieldName = bodyTrimmed(line());
      long type = -1;
      in >> type;
      // Leaving the loop keeps the stream failed, and the tests after the loop report it.
      if (!in)
        break;
      if (type == VEK_FT_CATEGORICAL || type == VEK_FT_BINARY || type == VEK_FT_DISCRETE_NUMERIC ||
          type == VEK_FT_NUMERIC)
        stopped = discreteRecord(fieldName, type);
      else if (type == VEK_FT_CONTINUOUS)
        stopped = continuousRecord(fieldName);
      else
        stopped = VEKMsg::exception(-2, VEK_COMP_DACC, 2003, std::to_string(type).c_str());
    }
    // Any nonzero status of a record, a positive one too, becomes -2 for the caller.
    if (stopped)
      return -2;
    // The older layouts end with the last field and have neither outlier treatment nor settings.
    if (oldVariant >= 0) {
      if (!in)
        return failed(nullptr);
      r.ivInitialized = 1;
      return 0;
    }
    if (r.ivApplicationVersion >= 6.0) {
      in >> r.ivOutlierTreatment;
      for (int32_t i = 0; i < r.ivNumericFields->count; ++i)
        r.ivNumericFields->items[i]->setOutlierTreatment(r.ivOutlierTreatment);
    }
    // The settings count stands on a line of its own: leave the line of the last number read.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    if (!in)
      return failed(nullptr);
    r.setMiningSettings(nullptr);
    std::string settings;
    if (readSettings(settings))
      r.setMiningSettings(settings.c_str());
    // An input that ends before or within the settings is accepted and leaves the result without
    // them. Only a failure that is not the end of the input counts as an error.
    if (in.bad() || (in.fail() && !in.eof()))
      return failed(nullptr);
    r.ivInitialized = 1;
    return 0;
  }

  //! The settings document: a line with the number n of its line feeds, then n + 1 lines kept
  //! byte for byte (indentation included). 1 when a document was read; 0 for n < 0 or a short input.
  int readSettings(std::string& settings) {
    std::string countLine = bodyTrimmed(line());
    long n = std::atol(countLine.c_str());
    if (!in || n < 0)
      return 0;
    // A count of 2 reads three lines, so "a", "b" and an empty line give back "a\nb\n". Line feeds
    // are put between the lines, since the one after the last line belongs to the file.
    for (long i = 0; i <= n; ++i) {
      std::string text;
      if (!std::getline(in, text))
        return 0;
      if (i > 0)
        settings += '\n';
      settings += text;
    }
    return 1;
  }

  std::unique_ptr<VEKArray<long>> readIndicators() {
    long count = 0;
    in >> count;
    // An older file without indicators gives a null list, the current layout an empty one.
    if (oldVariant >= 0 && count <= 0)
      return nullptr;
    auto indicators = std::make_unique<VEKArray<long>>(0L, bodyStartCapacity(count));
    for (long i = 0; i < count && in; ++i) {
      long x = 0;
      in >> x;
      indicators->add(x);
    }
    return indicators;
  }

private:
  VEKDBasicDescrStatsResult& r;
  std::istream& in;
  VEKArray<char*>*& names;
  ContinuousArrays*& continuous;
  DiscreteArrays*& discrete;
  long partitionCount = 0;
  long fieldCount = 0;
  long recordCount = 0;
  // Partition sizes in file order, which older records take as totals.
  VEKArray<long> sizes{0L, 2};

public:
  //! -1 for the current layout, else the variant (0 or 1) of the older one.
  long oldVariant = -1;
};

short VEKDBasicDescrStatsResult::readFieldStatistics(std::istream& in, long, double& value,
                                                     VEKArray<char*>*& partitionNames, ContinuousArrays*& continuous,
                                                     DiscreteArrays*& discrete, long& fieldCount) {
  // The outputs are cleared before anything is read, so the caller can pass them to freeReadArrays
  // whatever the status is.
  ClassicLocaleScope classic(in);
  partitionNames = nullptr;
  continuous = nullptr;
  discrete = nullptr;
  fieldCount = 0;
  return BodyReader(*this, in, partitionNames, continuous, discrete).read(value, fieldCount);
}

short VEKDBasicDescrStatsResult::readOldFieldStatistics(std::istream& in, long variant, double& value,
                                                        VEKArray<char*>*& partitionNames,
                                                        ContinuousArrays*& continuous, DiscreteArrays*& discrete,
                                                        long& fieldCount) {
  ClassicLocaleScope classic(in);
  partitionNames = nullptr;
  continuous = nullptr;
  discrete = nullptr;
  fieldCount = 0;
  BodyReader reader(*this, in, partitionNames, continuous, discrete);
  // Any variant other than 0 is read as variant 1, the one that states totals. It has to be set
  // before read() starts.
  reader.oldVariant = variant == 0 ? 0 : 1;
  return reader.read(value, fieldCount);
}

// Null arrays are accepted, as a read that stops early leaves them. The field count has to be the
// one delivered by the same read, since it bounds the entries deleted in each inner array.
void VEKDBasicDescrStatsResult::freeReadArrays(long fieldCount, VEKArray<char*>* names, ContinuousArrays* continuous,
                                               DiscreteArrays* discrete) {
  for (int32_t i = 0; names && i < names->count; ++i)
    delete[] names->items[i];
  delete names;
  auto freeNested = [fieldCount](auto* arrays) {
    for (int32_t p = 0; arrays && p < arrays->count; ++p) {
      auto* inner = arrays->items[p];
      for (int32_t i = 0; inner && i < inner->count && i < fieldCount; ++i)
        delete inner->items[i];
      delete inner;
    }
    delete arrays;
  };
  freeNested(continuous);
  freeNested(discrete);
}

short VEKDBasicDescrStatsResult::readFieldStatisticsFromBuffer(const char* text) {
  // A null text is read as an empty one, which ends in the error for a short body.
  std::istringstream in(text ? text : "");
  double value = 0;
  VEKArray<char*>* names = nullptr;
  ContinuousArrays* continuous = nullptr;
  DiscreteArrays* discrete = nullptr;
  long fieldCount = 0;
  short rc = readFieldStatistics(in, 2, value, names, continuous, discrete, fieldCount);
  if (rc >= 0) {
    for (int32_t p = 0; names && p < names->count; ++p) {
      short prc = 0;
      auto* partition = new VEKDBasicPartition(prc, names->items[p], this, continuous->items[p], discrete->items[p]);
      if (prc) {
        delete partition;
        break;
      }
    }
  }
  // Called after the partitions have been built from the arrays, and also after a failed read,
  // which may have filled them in part.
  freeReadArrays(fieldCount, names, continuous, discrete);
  return rc;
}
