// Tests of the statistics result: partitions (registration, counting, given statistics), the body
// text written, read and written again under any locale, the Partition PMML against a golden file,
// the standalone BivariateStats document, the PMML text in a buffer and the load factory.
#include <fstream>
#include <functional>
#include <string>

#include "results/descr_stats_result.h"
#include "results/tests/result_test_support.h"

namespace {

// Concrete result class for the tests. Its loadResults refuses with -2, so results here are filled
// by the buffer reader, by readOldFieldStatistics or by initialize and partitions.
class StatsResult : public VEKDBasicDescrStatsResult {
public:
  using VEKDBasicDescrStatsResult::VEKDBasicDescrStatsResult;
  short loadResults(VEKDMemData, const VEKLangContext*) override { return -2; }
};

//! A continuous field of 5 equal-width buckets from 0 to 100, counted and complete; its statistics
//! then carry the given width unit.
std::unique_ptr<VEKNumericField> rangeField(VEK_WidthUnit unit) {
  // INCOME gets six values for the range 0 to 100, and one of them, 120, lies above the upper
  // limit. The width unit is set after completeStatistics, so the buckets are counted under
  // VEK_WIDTH_ABSOLUTE whatever unit the caller asks for.
  auto field = std::make_unique<VEKNumericField>("INCOME", 12, VEK_FT_CONTINUOUS);
  VEKContinuousStatistics s(5, 0.0, 0.0, 100.0, VEK_WIDTH_ABSOLUTE);
  for (double v : {3.5, 17.25, 42.0, 99.9, 120.0, 0.1})
    s.update(v, 1, 1);
  s.completeStatistics();
  s.setWidthUnit(unit);
  field->setStatistics(s);
  return field;
}

class DescrStatsTest : public MessageInstanceTest {
protected:
  // The results work on pointers to these fields. A result is a local of the test body and is
  // destroyed before the fixture, so the fields outlive it.
  GoldenFields fields;
  std::unique_ptr<VEKNumericField> income = rangeField(VEK_WIDTH_ABSOLUTE);

  //! A result over COLOR, SIZE (categorical) and AGE, INCOME (numeric) with two partitions whose
  //! records were counted from the fields' current values. INCOME is supplementary, and so is SIZE
  //! when sizeActive is false.
  void build(StatsResult& result, bool sizeActive = true) {
    // The order of these arrays fixes the indexes used later: in a partition, discrete statistics
    // 0 is COLOR and 1 is SIZE, continuous statistics 0 is AGE and 1 is INCOME. The indicators
    // follow the same order, with 0 for active and -1 for supplementary.
    VEKArray<VEKField*> categorical = arrayOf<VEKField*>({fields.color.get(), fields.size.get()});
    VEKArray<VEKNumericField*> numeric = arrayOf<VEKNumericField*>({fields.age.get(), income.get()});
    VEKArray<long> numericIndicators = arrayOf<long>({0, -1});
    VEKArray<long> categoricalIndicators = arrayOf<long>({0, sizeActive ? 0 : -1});
    // initialize has to come before the partitions, because a partition made on a result without
    // fields is refused with message 2116. A failing ASSERT in this helper leaves build but not
    // the calling test.
    ASSERT_EQ(result.initialize(&numeric, &categorical, &numericIndicators, &categoricalIndicators), 0);
    short rc = -1;
    // The pointer is dropped on purpose: the constructor enters the partition in the result's
    // list, and the result then owns it.
    new VEKDBasicPartition(rc, "young", &result);
    ASSERT_EQ(rc, 0);
    new VEKDBasicPartition(rc, "old", &result);
    ASSERT_EQ(rc, 0);
    // Rows 1, 2 and 5 go to partition 0 (young) and rows 3 and 4 to partition 1 (old), which gives
    // the frequencies 3 and 2 that other tests expect. updatePartition takes no record; it counts
    // what the four fields hold at that moment, so the values are set first.
    struct Row {
      const char* color;
      double size, age, income;
      long partition;
    } rows[] = {{"red", 1.5, 12, 3.5, 0}, {"blue", 2, 25, 50, 0}, {"green", 3.25, 44, 130, 1},
                {"red", 2, 31, 0.5, 1}, {"red", 1.5, 18, 75.25, 0}};
    for (const Row& row : rows) {
      fields.color->setValue(row.color);
      fields.size->setValue(row.size);
      fields.age->setValue(row.age);
      income->setValue(row.income);
      ASSERT_EQ(result.updatePartition(row.partition), 0);
    }
    result.completePartitions();
  }

  // Writes the body at 16 significant digits and hands back the writer's return code in rc. At a
  // stream's default of 6 digits a value such as 297.5625 would be cut to 297.562 and the text
  // could not be read back unchanged.
  static std::string body(StatsResult& result, short& rc, double value = 0.25) {
    std::ostringstream out;
    out.precision(16);
    rc = result.writeFieldStatistics(out, value);
    return out.str();
  }
};

TEST_F(DescrStatsTest, BodyRoundTripIsByteIdentical) {
  short rc = -1;
  StatsResult result(rc, "stats model", "r.txt");
  ASSERT_EQ(rc, 0);
  build(result);
  // The body has an outlier line from version 6.0 on, so the version decides the layout. It is set
  // before writing here and before reading on the copy, so that both sides work with the same
  // lines.
  result.setApplicationVersion(6.1);
  result.setMiningSettings("<a>\n <b/>\n</a>");
  std::string first = body(result, rc);
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();

  // Reads a body into a fresh result. The line feed in front is needed because the reader expects
  // the rest of a preceding line before the name. The check is an EXPECT since ASSERT cannot be
  // used in a function that returns a value.
  auto readBack = [&](const std::string& text) {
    auto copy = std::make_unique<StatsResult>(rc, "r.txt");
    copy->setApplicationVersion(6.1);
    EXPECT_EQ(copy->readFieldStatisticsFromBuffer(("\n" + text).c_str()), 0) << VEKMsg::getLastMessage().c_str();
    return copy;
  };
  std::unique_ptr<StatsResult> copy = readBack(first);
  EXPECT_EQ(copy->getPartitionCount(), 2);
  EXPECT_STREQ(copy->getName(), "stats model");
  EXPECT_STREQ(copy->getMiningSettings(), "<a>\n <b/>\n</a>");
  std::string second = body(*copy, rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(second, first);

  // The same under a decimal-comma locale of the thread.
  CommaLocaleScope comma;
  VEK_REQUIRE_COMMA_LOCALE(comma);
  // In this locale 0.25 would normally come out as 0,25. Both directions are checked: the text
  // written must still match the first one, and reading it back must not stop at the decimal
  // point.
  std::string commaWritten = body(result, rc);
  EXPECT_EQ(commaWritten, first);
  EXPECT_EQ(body(*readBack(commaWritten), rc), first);
}

TEST_F(DescrStatsTest, BodyLayout) {
  short rc = -1;
  StatsResult result(rc, nullptr, "r.txt");
  // The field is replaced before build because build passes income.get() to the result. Replacing
  // it afterwards would destroy a field the result still points to.
  income = rangeField(VEK_WIDTH_RANGE);
  build(result);
  std::string text = body(result, rc);
  ASSERT_EQ(rc, 0);
  std::istringstream lines(text);
  std::vector<std::string> l;
  for (std::string s; std::getline(lines, s);)
    l.push_back(s);
  EXPECT_EQ(l[0], "");
  // The 4 is the number of fields: COLOR, SIZE, AGE and INCOME.
  EXPECT_EQ(l[1], "3 4");
  EXPECT_EQ(l[2], "0.25");
  // Each indicator line starts with its count. The numeric fields come first, AGE with 0 and
  // INCOME with -1, then the categorical ones.
  EXPECT_EQ(l[3], "2 0 -1");
  EXPECT_EQ(l[4], "2 0 0");
  EXPECT_EQ(l[5], "young");
  EXPECT_EQ(l[6], "old");
  // The total of 12 is followed by the partition frequencies 3 and 2. The total agrees with
  // COLOR's own statistics and not with the five rows counted by build.
  EXPECT_EQ(l[7], "12 3 2 ");
  // The limits form and the equal-width form with its width unit.
  EXPECT_NE(text.find("\nAGE\n1\n-3 10 20 30\n"), std::string::npos);
  // A positive first number is a bucket count, here 5 buckets from 0 to 100 with the width unit
  // last. AGE above starts with -3 instead, which announces three explicit limits.
  EXPECT_NE(text.find("\nINCOME\n1\n5 0 100 2\n"), std::string::npos);
  // Below version 6.0 no outlier line: the settings count follows the last record.
  EXPECT_EQ(l.back(), "-1");
}

TEST_F(DescrStatsTest, PartitionsRegisterCountAndLeave) {
  short rc = -1;
  StatsResult result(rc, "m", "r.txt");
  // This result has no fields yet, so the partition is refused and stays out of the list. Being
  // unregistered, it can live on the stack without the result trying to delete it.
  VEKDBasicPartition unregistered(rc, "p", &result);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2116);
  EXPECT_EQ(result.getPartitionCount(), 0);

  build(result);
  auto* middle = new VEKDBasicPartition(rc, "middle", &result);
  auto* last = new VEKDBasicPartition(rc, "last", &result);
  EXPECT_EQ(result.getPartitions()->get(0)->getFrequency(), 3);
  EXPECT_EQ(result.getPartitions()->get(1)->getFrequency(), 2);
  // Deleting a registered partition takes it off the result's list, and the later ones move up.
  // With young, old, middle and last, the count drops from 4 to 3 and last moves from index 3 to
  // index 2.
  delete middle;
  ASSERT_EQ(result.getPartitionCount(), 3);
  EXPECT_EQ(result.getPartitions()->get(2), last);
  // The two indexes just outside the valid range 0 to 2. The message carries the rejected index
  // and the current number of partitions.
  for (long index : {-1L, 3L}) {
    EXPECT_EQ(result.updatePartition(index), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2027);
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), std::to_string(index).c_str());
    EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "3");
  }
  result.clear(); // destruction afterwards frees nothing twice
}

//! Copies of a partition's statistics that a case may change before they are given to a new
//! partition; a flag withholds an array.
struct GivenStatistics {
  // The copies belong to this object, so a case can alter, drop or add statistics without touching
  // the partition they came from.
  std::vector<std::unique_ptr<VEKDiscreteStatistics>> discrete;
  std::vector<std::unique_ptr<VEKContinuousStatistics>> continuous;
  bool withDiscrete = true, withContinuous = true;

  explicit GivenStatistics(const VEKDBasicPartition& from) {
    for (int32_t i = 0; i < from.getDiscreteStatistics()->count; ++i)
      discrete.push_back(std::make_unique<VEKDiscreteStatistics>(*from.getDiscreteStatistics()->items[i]));
    for (int32_t i = 0; i < from.getContinuousStatistics()->count; ++i)
      continuous.push_back(std::make_unique<VEKContinuousStatistics>(*from.getContinuousStatistics()->items[i]));
  }
  //! AGE's histogram over other bucket limits.
  void ageLimits(std::initializer_list<double> limits) {
    // Index 0 is AGE, the first numeric field given to initialize.
    VEKArray<double> l = arrayOf<double>(limits);
    continuous[0]->updateBucketLimits(&l);
  }
  //! SIZE's statistics with the given number of frequency entries.
  void sizeEntries(long entries) {
    // Index 1 is SIZE, the second categorical field. Each entry is 1, because the cases vary the
    // number of entries and not their values.
    auto* counts = new VEKArray<long>(0L, entries);
    for (long i = 0; i < entries; ++i)
      counts->add(1);
    discrete[1]->setFrequencies(counts);
  }
  template <class T>
  static VEKArray<T*> pointers(const std::vector<std::unique_ptr<T>>& items) {
    // The array holds borrowed pointers. The statistics stay with the unique_ptrs and are freed
    // when the GivenStatistics object goes.
    VEKArray<T*> a(nullptr, 2);
    for (const auto& item : items)
      a.add(item.get());
    return a;
  }
};

TEST_F(DescrStatsTest, GivenStatisticsAreChecked) {
  short rc = -1;
  StatsResult result(rc, "m", "r.txt");
  build(result);
  // The reference is to the partition object itself and not to a slot of the list, so it stays
  // valid while the accepted cases below append further partitions.
  const VEKDBasicPartition& young = *result.getPartitions()->get(0);
  // AGE's own histogram has the limits 10, 20 and 30; INCOME's 5 buckets run from 0 to 100.
  const std::string ageBuckets = std::to_string(young.getContinuousStatistics()->get(0)->getNumberOfBuckets());
  struct Case {
    const char* label;
    // Applied to fresh copies of young's statistics, so each case differs from a matching set by
    // this change alone.
    std::function<void(GivenStatistics&)> change;
    // Expected message number, with 0 for a case that must be accepted. The limits 10 and 30 may
    // be off by 5e-7, while 10 + 2e-6 is already refused. Fewer frequency entries than the field
    // has values are accepted, more are not.
    long message;
    // Message arguments in order: the field where one is concerned, the partition, the given
    // value, the result's name and the expected value. Limits appear rounded, so for 10 + 2e-6
    // both the given and the expected limit read 10. The case with the limits 10, 20, 30 and 40
    // differs in bucket count and in upper limit, and expects the count to be reported.
    std::vector<std::string> arguments;
  } cases[] = {
      {"lower limit within the tolerance", [](GivenStatistics& g) { g.ageLimits({10 + 5e-7, 20, 30}); }, 0, {}},
      {"upper limit within the tolerance", [](GivenStatistics& g) { g.ageLimits({10, 20, 30 - 5e-7}); }, 0, {}},
      {"fewer frequency entries", [](GivenStatistics& g) { g.sizeEntries(2); }, 0, {}},
      {"lower limit just outside", [](GivenStatistics& g) { g.ageLimits({10 + 2e-6, 20, 30}); }, 2074,
       {"AGE", "given", "10", "m", "10"}},
      {"lower limit", [](GivenStatistics& g) { g.ageLimits({9.5, 20, 30}); }, 2074,
       {"AGE", "given", "9.5", "m", "10"}},
      {"upper limit", [](GivenStatistics& g) { g.ageLimits({10, 20, 30.5}); }, 2075,
       {"AGE", "given", "30.5", "m", "30"}},
      {"bucket count before limits", [](GivenStatistics& g) { g.ageLimits({10, 20, 30, 40}); }, 2073,
       {"AGE", "given", std::to_string(std::stol(ageBuckets) + 1), "m", ageBuckets}},
      {"bucket count of the second field",
       [](GivenStatistics& g) {
         // Four buckets of width 25 cover the same range from 0 to 100 as INCOME's five, so the
         // count is the sole mismatch. AGE is left unchanged and passes, which shows that the
         // check goes on to the second field.
         g.continuous[1] = std::make_unique<VEKContinuousStatistics>(4, 25.0, 0.0, 100.0, VEK_WIDTH_ABSOLUTE);
       },
       2073, {"INCOME", "given", "4", "m", "5"}},
      {"more frequency entries", [](GivenStatistics& g) { g.sizeEntries(4); }, 2071,
       {"SIZE", "given", "4", "m", "3"}},
      {"no discrete statistics", [](GivenStatistics& g) { g.withDiscrete = false; }, 2070,
       {"given", "0", "m", "2"}},
      {"too few discrete statistics", [](GivenStatistics& g) { g.discrete.pop_back(); }, 2070,
       {"given", "1", "m", "2"}},
      {"too many discrete statistics",
       [](GivenStatistics& g) { g.discrete.push_back(std::make_unique<VEKDiscreteStatistics>()); }, 2070,
       {"given", "3", "m", "2"}},
      {"no continuous statistics", [](GivenStatistics& g) { g.withContinuous = false; }, 2072,
       {"given", "0", "m", "2"}},
      {"too few continuous statistics", [](GivenStatistics& g) { g.continuous.pop_back(); }, 2072,
       {"given", "1", "m", "2"}},
  };
  // Starts at 2 for young and old and grows by one with each accepted case; a refused case must
  // leave it as it is.
  long registered = result.getPartitionCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GivenStatistics g(young);
    c.change(g);
    VEKArray<VEKDiscreteStatistics*> discrete = GivenStatistics::pointers(g.discrete);
    VEKArray<VEKContinuousStatistics*> continuous = GivenStatistics::pointers(g.continuous);
    // The last message stays until it is replaced, so without the reset an accepted case would
    // still see the number of an earlier refusal.
    VEKMsg::resetMessage();
    // The continuous statistics come before the discrete ones in this constructor, and a withheld
    // array is passed as null. The arrays are only lent, as g still owns the statistics and frees
    // them at the end of the round.
    auto* given = new VEKDBasicPartition(rc, "given", &result, g.withContinuous ? &continuous : nullptr,
                                         g.withDiscrete ? &discrete : nullptr);
    if (!c.message) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), 0);
      EXPECT_EQ(result.getPartitionCount(), ++registered);
      continue; // the result owns it now
    }
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    EXPECT_EQ(VEKMsg::getLastErrorType(), -2);
    EXPECT_EQ(VEKMsg::getLastComponent(), VEK_COMP_DACC);
    const VEKString arguments[] = {VEKMsg::getLastMessageArg1(), VEKMsg::getLastMessageArg2(),
                                   VEKMsg::getLastMessageArg3(), VEKMsg::getLastMessageArg4(),
                                   VEKMsg::getLastMessageArg5()};
    // Only the arguments a case lists are compared; messages about a missing or surplus array have
    // four, the others five.
    for (size_t i = 0; i < c.arguments.size(); ++i)
      EXPECT_STREQ(arguments[i].c_str(), c.arguments[i].c_str()) << "argument " << i + 1;
    EXPECT_EQ(result.getPartitionCount(), registered);
    delete given; // not registered: its destructor leaves the result's list alone
    EXPECT_EQ(result.getPartitionCount(), registered);
  }
  // Without a result there is nothing to check against or register with, which has its own
  // message.
  VEKDBasicPartition orphan(rc, "orphan", nullptr, nullptr, nullptr);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2069);
}

TEST_F(DescrStatsTest, ReaderStopsWithPositionAndType) {
  short rc = -1;
  StatsResult result(rc, "m", "r.txt");
  build(result);
  std::string text = body(result, rc);
  // The first case changes COLOR's kind from 0, a list of values, to the unknown 3, and the
  // message names that kind. The others put an x where a number belongs, and the message gives the
  // file name and the position in the text. These positions depend on the exact body, so a change
  // to the layout or to the fixture's fields moves them.
  struct Case {
    std::string from, to;
    long message;
    const char* argument;
  } cases[] = {
      {"\nCOLOR\n0\n3\n", "\nCOLOR\n3\n3\n", 2003, "3"},
      {"12 1 5 3 2 ", "12 1 5 x 2 ", 2038, "r.txt  (480)"},
      {"\n-3 10 20 30\n", "\n-3 10 x 30\n", 2038, "r.txt  (660)"},
      {"12 0 4 4 3 ", "12 0 4 x 3 ", 2038, "r.txt  (580)"},
      {"\n5 44 135 4015\n", "\n5 44 x 4015\n", 2038, "r.txt  (693)"},
  };
  for (const Case& c : cases) {
    std::string broken = text;
    size_t at = broken.find(c.from);
    // Without this guard a fragment that no longer occurs in the body would make the replace below
    // throw instead of naming the case.
    ASSERT_NE(at, std::string::npos) << c.from;
    broken.replace(at, c.from.size(), c.to);
    // A new result for each case, so that nothing read before an earlier stop carries over.
    StatsResult copy(rc, "r.txt");
    EXPECT_EQ(copy.readFieldStatisticsFromBuffer(("\n" + broken).c_str()), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), c.argument);
  }
}

TEST_F(DescrStatsTest, PartitionPMMLMatchesGolden) {
  short rc = -1;
  StatsResult result(rc, "m", "r.txt");
  build(result);
  std::ostringstream text;
  text.precision(16);
  {
    // The inner scope ends the XML stream's life before the text is compared, so output it might
    // still hold back has been passed on.
    VEKUXMLostream out(text);
    for (long p = 0; p < result.getPartitionCount(); ++p)
      result.writePartition(out, result.getPartitions()->get(p));
    // A null partition is allowed as well; what it produces is part of the golden text.
    result.writePartition(out, nullptr);
    VEKDNormalizedField normalized;
    normalized.field = fields.age.get();
    normalized.pointCount = 2;
    normalized.inputValues.add(0);
    normalized.inputValues.add(44);
    normalized.normalizedValues.add(0);
    EXPECT_EQ(result.writeNormalizedField(out, &normalized, 0), 0);
    // The same object now serves a categorical field, where the category value takes the place of
    // the points set above.
    normalized.field = fields.color.get();
    normalized.categoryValue = "red";
    EXPECT_EQ(result.writeNormalizedField(out, &normalized, 0), 0);
    // Without a field the call returns 1 instead of 0, which is a warning and not a failure.
    normalized.field = nullptr;
    EXPECT_EQ(result.writeNormalizedField(out, &normalized, 0), 1);
  }
  EXPECT_EQ(text.str(), golden("partitions.xml"));
}

TEST_F(DescrStatsTest, BivariateStatsDocumentAtSixDigits) {
  short rc = -1;
  StatsResult result(rc, "stats", "r.txt");
  build(result);
  TempDir dir("descr_stats_");
  std::string file = dir.file("bivariate.xml");
  EXPECT_EQ(result.saveModelXML(file.c_str()), 0);
  std::string document = readFile(file);
  VEKDOMDocument parsed;
  // The document must be well-formed XML as a whole; the searches below look only at single
  // attributes.
  EXPECT_EQ(reparse(document, parsed), 0);
  EXPECT_NE(document.find("<BivariateStats modelName=\"stats\">"), std::string::npos);
  // AGE has six counted values, 5, 12, 18, 25, 31 and 44, with the sum 135, and 135 / 6 = 22.5.
  EXPECT_NE(document.find("mean=\"22.5\""), std::string::npos);
  // The squares of AGE's values add up to 4015. With the divisor n - 1 the variance is (4015 - 6 *
  // 22.5 * 22.5) / 5 = 195.5, whose root is 13.98213, written with six digits as 13.9821.
  EXPECT_NE(document.find("standardDeviation=\"13.9821\""), std::string::npos) << document;
  EXPECT_EQ(result.saveModelXML(dir.file("missing/x.xml").c_str()), -2);
}

TEST_F(DescrStatsTest, PMMLBufferNeverTooSmall) {
  // Long names, values and settings that the size hint does not count.
  for (long n : {1L, 10L, 200L}) {
    short rc = -1;
    StatsResult result(rc, std::string(n * 10, 'n').c_str(), "r.txt");
    std::vector<std::string> values;
    // The number at the end keeps the values distinct. Each ampersand grows to the five characters
    // of &amp; in the XML, so a value with 49 of them needs 245 characters for that part alone.
    for (long i = 0; i < n; ++i)
      values.push_back(std::string(static_cast<size_t>(i % 50), '&') + std::to_string(i));
    // These pointers refer into the strings of values, which must not be changed or resized from
    // here on.
    std::vector<const char*> texts;
    for (const std::string& v : values)
      texts.push_back(v.c_str());
    auto color = std::make_unique<VEKCategoricalField>("C&<\"", 10, VEK_FT_CATEGORICAL);
    VEKArray<char*> table(nullptr, 2);
    for (const char* t : texts)
      table.add(const_cast<char*>(t));
    color->setValueRange(&table);
    VEKArray<long> counts(0L, n);
    for (long i = 0; i < n; ++i)
      counts.add(123456789);
    // The total equals the sum of the counts, with nothing out of range. For n = 200 it is
    // 24691357800, which does not fit in 32 bits.
    ASSERT_EQ(color->setStatistics(&counts, VEKRecordTotal(123456789 * n), VEKOutOfRangeCount(0)), 0);
    VEKArray<VEKField*> categorical = arrayOf<VEKField*>({color.get()});
    VEKArray<VEKNumericField*> numeric = arrayOf<VEKNumericField*>({fields.age.get()});
    // The indicator arrays may be left out.
    ASSERT_EQ(result.initialize(&numeric, &categorical, nullptr, nullptr), 0);
    char* buffer = nullptr;
    long length = 0;
    // The call allocates the buffer and the caller releases it with delete[]. The length includes
    // the terminating zero, so it must be exactly one more than strlen. Finding the closing tag
    // shows that the end of the text was not cut off.
    EXPECT_EQ(result.getResultXMLInBuffer(buffer, length), 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(static_cast<long>(std::strlen(buffer)) + 1, length);
    EXPECT_NE(std::string(buffer).find("</ModelStats>"), std::string::npos);
    delete[] buffer;
  }
}

TEST_F(DescrStatsTest, LoadBuildsOnlyRegisteredClasses) {
  TempDir dir("descr_load_");
  VEKDBasicDescrStatsResult* result = nullptr;
  VEK_ResultType type = VEK_RT_NONE;
  // Texts of no result class: a statistics text with or without its type line, and a text that
  // is no result at all.
  struct Unloaded {
    const char* text;
    long type;
  } unloaded[] = {
      {"VEK-RESULT-TYPE 24\n", 24},
      {"\n  STAT Statistic result,string,STAT Linear regression result\nAGE,12,30.5\nINCOME,12,5000\n", 24},
      {"AGE,12,30.5\n", 0},
  };
  for (const Unloaded& u : unloaded) {
    SCOPED_TRACE(u.text);
    std::string file = dir.file("s.txt");
    // The temporary stream is closed at the end of this statement, so the text is complete on disk
    // before load opens it. The file is reused, and trunc removes the previous text.
    std::ofstream(file, std::ios::trunc) << u.text;
    // Both outputs start with values load would not produce here, so the checks below prove that
    // load sets them itself. The pointer 1 must never be followed.
    result = reinterpret_cast<VEKDBasicDescrStatsResult*>(1);
    type = static_cast<VEK_ResultType>(-1);
    VEKMsg::resetMessage();
    // A type without a registered class is no error: load returns 0 with a null result, still
    // reports the type it found and raises no message.
    EXPECT_EQ(VEKDBasicDescrStatsResult::load(file.c_str(), result, type), 0);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(static_cast<long>(type), u.type);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 0);
  }

  // A code no result class of the system uses (the quantile result has 20 and 29).
  VEKDBasicDescrStatsResult::registerResultClass(99, 99, [](short& rc, const char* file) -> VEKDBasicDescrStatsResult* {
    // The factory passes on the file name, which is checked below through getResultFile. The
    // registration is made through the class and not through an object, and nothing in this test
    // takes it back.
    return new StatsResult(rc, file);
  });
  std::string quantile = dir.file("q.txt");
  std::ofstream(quantile) << "VEK-RESULT-TYPE 99\n";
  // This succeeds although loadResults of StatsResult returns -2, so load builds the object but
  // does not report on reading its contents.
  EXPECT_EQ(VEKDBasicDescrStatsResult::load(quantile.c_str(), result, type), 0);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result->getResultFile(), quantile.c_str());
  // The caller owns the object that load built.
  delete result;

  EXPECT_EQ(VEKDBasicDescrStatsResult::load("", result, type), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2024);
  EXPECT_EQ(VEKDBasicDescrStatsResult::load(dir.file("none.txt").c_str(), result, type), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2038);
}

} // namespace

namespace {

TEST_F(DescrStatsTest, InputFieldsMatchedByName) {
  short rc = -1;
  StatsResult result(rc, "m", "r.txt");
  build(result); // INCOME is supplementary
  VEKCategoricalField color("COLOR", 10, VEK_FT_CATEGORICAL);
  VEKNumericField size("SIZE", 12, VEK_FT_NUMERIC);
  VEKNumericField age("AGE", 12, VEK_FT_NUMERIC);
  VEKNumericField ageAgain("AGE", 12, VEK_FT_NUMERIC);
  VEKNumericField income("INCOME", 12, VEK_FT_CONTINUOUS);
  VEKCategoricalField other("OTHER", 10, VEK_FT_CATEGORICAL);
  // AGE appears twice, INCOME is supplementary in the result and OTHER is unknown to it. These
  // lead to warnings and not to a failure, hence the return value 1.
  VEKArray<VEKField*> inputs = arrayOf<VEKField*>({&color, &size, &age, &ageAgain, &income, &other});
  VEKArray<VEKField*>* categorical = nullptr;
  VEKArray<VEKNumericField*>* numeric = nullptr;
  VEKMsg::resetMessage();
  EXPECT_EQ(result.matchInputFields(&inputs, categorical, numeric, 1, 0), 1);
  ASSERT_NE(categorical, nullptr);
  ASSERT_NE(numeric, nullptr);
  // COLOR and SIZE. The result stores SIZE as categorical, so the numeric input lands in this list
  // and becomes discrete numeric with the 3 stored values.
  EXPECT_EQ(categorical->count, 2);
  // AGE alone: its repetition is not added, and INCOME is left out as supplementary.
  EXPECT_EQ(numeric->count, 1);
  EXPECT_EQ(size.getFieldType(), VEK_FT_DISCRETE_NUMERIC);
  EXPECT_EQ(size.getNbValues(), 3);
  EXPECT_EQ(age.getFieldType(), VEK_FT_CONTINUOUS);
  ASSERT_NE(age.getContStatistics(), nullptr);
  // The input fields had no statistics of their own; the totals 8 and 12 are those stored in the
  // result for AGE and COLOR.
  EXPECT_EQ(age.getContStatistics()->getTotalFrequency(), 8);
  EXPECT_EQ(color.getDiscrStatistics()->getTotalFrequency(), 12);
  // The last warning is for the unknown field; the result has no OTHER.
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2118);
  // The lists belong to the caller, but the fields in them are locals of this test, so only the
  // arrays are released.
  delete categorical;
  delete numeric;

  // Predicted fields: none here; a stored categorical field against a continuous target.
  EXPECT_EQ(result.checkPredictedField(&color, 1, 0), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2125);
  // The same name as a stored field but of a conflicting type: COLOR is categorical in the result
  // and continuous here.
  VEKNumericField wrong("COLOR", 12, VEK_FT_CONTINUOUS);
  VEKArray<VEKField*> check = arrayOf<VEKField*>({&wrong});
  EXPECT_EQ(result.checkFieldsForStatistic(&check), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2117);
}

TEST_F(DescrStatsTest, RepeatedInputIsWarnedAndMissingFieldsFail) {
  short rc = -1;
  StatsResult result(rc, "m", "r.txt");
  build(result);
  VEKCategoricalField color("COLOR", 10, VEK_FT_CATEGORICAL);
  VEKNumericField size("SIZE", 12, VEK_FT_DISCRETE_NUMERIC);
  VEKNumericField age("AGE", 12, VEK_FT_CONTINUOUS);
  VEKNumericField income("INCOME", 12, VEK_FT_CONTINUOUS);
  VEKNumericField again("INCOME", 12, VEK_FT_CONTINUOUS);
  VEKArray<VEKField*>* categorical = nullptr;
  VEKArray<VEKNumericField*>* numeric = nullptr;
  VEKArray<VEKField*> inputs = arrayOf<VEKField*>({&color, &size, &age, &income, &again});
  VEKMsg::resetMessage();
  // The repeated INCOME is the last input, so its warning is the one still visible as the last
  // message.
  EXPECT_EQ(result.matchInputFields(&inputs, categorical, numeric, 0, 0), 1);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2216);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "INCOME");
  delete categorical;
  delete numeric;
  // Without COLOR, SIZE and AGE the match fails.
  VEKArray<VEKField*> partial = arrayOf<VEKField*>({&income});
  // Both pointers still hold the addresses of the lists deleted above. The call has to set them
  // anew even when it fails, or the deletes below would free those lists a second time.
  EXPECT_EQ(result.matchInputFields(&partial, categorical, numeric, 0, 0), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2120);
  delete categorical;
  delete numeric;
}

} // namespace

namespace {

//! An older body: variant 1 carries the totals, variant 0 takes them from the sizes line.
std::string oldBody(long variant) {
  // Gives a record's total, followed by a blank, in variant 1 and nothing in variant 0.
  auto t = [&](const char* value) { return variant ? std::string(value) + " " : std::string(); };
  // The line with 10 6 4 holds the total and the sizes of p1 and p2. Each field then has three
  // records: whole, p1, p2. AGE has 2 buckets from 0 to 20, and its records start with minimum,
  // maximum, sum and sum of squares. The partitions add up to the whole: 40 + 55 = 95 and 350 +
  // 855 = 1205.
  return "\nold model\n3 2\n0.5\n0\n0\np1\np2\n10 6 4 \nCOLOR\n0\n2\nred\nblue\n0\n" + t("10") + "6 4 \n" +
         t("6") + "4 2 \n" + t("4") + "2 2 \nAGE\n1\n2 0 20 1 19 95 1205 " + t("10") + "4 6 \n1 9 40 350 " +
         t("6") + "4 2 \n11 19 55 855 " + t("4") + "0 4 \n";
}

TEST_F(DescrStatsTest, OlderBodyVariants) {
  for (long variant : {0L, 1L}) {
    SCOPED_TRACE(variant);
    short rc = -1;
    StatsResult result(rc, "r.txt");
    std::istringstream in(oldBody(variant));
    double value = 0;
    VEKArray<char*>* names = nullptr;
    VEKDBasicDescrStatsResult::ContinuousArrays* continuous = nullptr;
    VEKDBasicDescrStatsResult::DiscreteArrays* discrete = nullptr;
    long fieldCount = 0;
    ASSERT_EQ(result.readOldFieldStatistics(in, variant, value, names, continuous, discrete, fieldCount), 0)
        << VEKMsg::getLastMessage().c_str();
    EXPECT_EQ(value, 0.5);
    // The two lines with 0 in the old body stand for empty indicator lists, which leave no array
    // at all.
    EXPECT_EQ(result.getNumericIndicators(), nullptr);
    const VEKField& color = *result.getCategoricalFields()->get(0);
    EXPECT_EQ(color.getDiscrStatistics()->getTotalFrequency(), 10);
    EXPECT_EQ(color.getDiscrStatistics()->getOutOfRangeFrequency(), 0);
    const VEKContinuousStatistics& age = *result.getNumericFields()->get(0)->getContStatistics();
    EXPECT_EQ(age.getTotalFrequency(), 10);
    // The old body stores two bucket counts, 4 and 6. The reader adds an empty bucket on either
    // side for values outside the limits, giving 0, 4, 6, 0.
    const long padded[] = {0, 4, 6, 0};
    for (long i = 0; i < 4; ++i)
      EXPECT_EQ(age.getFrequency(i), padded[i]);
    // The arrays are indexed by partition first and by field second: this is AGE in p2 with 4
    // records, the next is COLOR in p1 with 6.
    EXPECT_EQ(continuous->get(1)->get(0)->getTotalFrequency(), 4);
    EXPECT_EQ(discrete->get(0)->get(0)->getTotalFrequency(), 6);
    for (long p = 0; p < 2; ++p) {
      // The old reader returns names and statistics but registers no partitions. Building them
      // here passes the statistics through the same checks as given ones and adds them to the
      // result.
      auto* partition = new VEKDBasicPartition(rc, names->get(p), &result, continuous->get(p), discrete->get(p));
      EXPECT_EQ(rc, 0);
      (void)partition;
    }
    // Freed once the partitions exist. The result is still written below, so the partitions do not
    // depend on these arrays.
    VEKDBasicDescrStatsResult::freeReadArrays(fieldCount, names, continuous, discrete);
    std::ostringstream out;
    out.precision(16);
    ASSERT_EQ(result.writeFieldStatistics(out, value), 0);
    // Both variants must give the same current layout: each COLOR record has its total and an
    // out-of-range count of 0 before the value counts, so 6 4 becomes 10 0 6 4.
    EXPECT_NE(out.str().find("p2\n10 6 4 \nCOLOR\n0\n2\nred\nblue\n0\n10 0 6 4 \n6 0 4 2 \n4 0 2 2 \n"),
              std::string::npos)
        << out.str();
  }
}

} // namespace

namespace {

TEST_F(DescrStatsTest, StatisticsWithoutBucketSumsKeepTheirMarks) {
  short rc = -1;
  StatsResult result(rc, "m", "r.txt");
  build(result);
  result.setMiningSettings("<s>\n</s>"); // below version 6.0: no outlier line before it
  std::string text = body(result, rc);
  // AGE's whole record: 8 records, of which 6 fall into the four buckets as 1, 2, 1 and 2. After
  // the first plus come the bucket sums, after the second the sums of squares. The second bucket
  // holds 12 and 18, so 12 + 18 = 30 and 144 + 324 = 468.
  const std::string withSums = "8 1 2 1 2 + 5 30 25 75 + 25 468 625 2897 \n";
  size_t at = text.find(withSums);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, withSums.size(), "8 1 2 1 2 - - \n");
  StatsResult copy(rc, "r.txt");
  ASSERT_EQ(copy.readFieldStatisticsFromBuffer(("\n" + text).c_str()), 0);
  // Sums that are absent must be written as minus signs again. Zeros in their place would claim
  // sums that were never stored.
  EXPECT_EQ(body(copy, rc), text);
}

} // namespace

namespace {

TEST_F(DescrStatsTest, NamesAndTextsInTheBody) {
  short rc = -1;
  StatsResult result(rc, "  padded name  ", "r.txt");
  // Set before build, which hands the field's pointer to the result.
  fields.color = categoricalField("COLOR", {" red ", "green", "blue"}, {5, 3, 2}, 12, 1);
  build(result);
  StatsResult copy(rc, "r.txt");
  ASSERT_EQ(copy.readFieldStatisticsFromBuffer(("\n" + body(result, rc)).c_str()), 0);
  // Names lose their outer blanks, value texts keep them.
  EXPECT_STREQ(copy.getName(), "padded name");
  // The unique_ptr frees the array but not the strings in it, so they are deleted one by one
  // below.
  std::unique_ptr<VEKArray<char*>> values(copy.getCategoricalFields()->get(0)->getAllValues());
  EXPECT_STREQ(values->get(0), " red ");
  for (int32_t i = 0; i < values->count; ++i)
    delete[] values->items[i];

  // A line feed in a partition name stops the writer.
  result.getPartitions()->get(1)->setName("two\nlines");
  // The body is read line by line, so a name spread over two lines would shift everything after
  // it. The text returned here is not used; only rc matters.
  body(result, rc);
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2213);
}

} // namespace

namespace {

//! The statistics fixture with an error log in a temporary directory, so that a warning raised
//! after an error (which the last message no longer shows) can be seen in the order raised.
class DescrStatsLogTest : public DescrStatsTest {
protected:
  TempDir dir{"descr_log_"};
  // Built from dir, which must therefore stay declared before it.
  std::string log = dir.file("e.log");

  // The base fixture is set up first, then the messages are initialized again with the log file.
  void SetUp() override {
    DescrStatsTest::SetUp();
    VEKLocale english(new icu::Locale("en", "US"));
    ASSERT_EQ(VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, log.c_str(), nullptr, nullptr,
                           nullptr, &english),
              0);
  }
  //! "<kind letter> <number>" of each message logged since the last call, in the order raised.
  std::vector<std::string> logged() {
    std::string text = readFile(log);
    std::vector<std::string> messages;
    std::istringstream lines(text.substr(seen));
    // A message line starts with a letter, a blank and a four-digit number followed by a colon and
    // a blank, as in "W 2118: ". The colon is at index 6, so the first six characters are the
    // result. Lines of another form are skipped.
    for (std::string line; std::getline(lines, line);)
      if (line.size() > 7 && line.compare(6, 2, ": ") == 0)
        messages.push_back(line.substr(0, 6));
    // Remembers how far the log has been read. A call whose result is ignored thus discards the
    // messages so far, as the tests do right before the call they check.
    seen = text.size();
    return messages;
  }
  size_t seen = 0;
};

TEST_F(DescrStatsLogTest, InactiveResultFieldsAreWarned) {
  short rc = -1;
  StatsResult result(rc, "m", "r.txt");
  build(result, false); // SIZE and INCOME are not active
  VEKCategoricalField color("COLOR", 10, VEK_FT_CATEGORICAL);
  VEKNumericField age("AGE", 12, VEK_FT_NUMERIC);
  VEKNumericField size("SIZE", 12, VEK_FT_NUMERIC);
  VEKNumericField income("INCOME", 12, VEK_FT_NUMERIC);
  VEKArray<VEKField*>* categorical = nullptr;
  VEKArray<VEKNumericField*>* numeric = nullptr;
  VEKArray<VEKField*> inputs = arrayOf<VEKField*>({&color, &age, &size, &income});
  logged();
  EXPECT_EQ(result.matchInputFields(&inputs, categorical, numeric, 1, 0), 1);
  // COLOR and AGE are active and raise nothing. SIZE, a categorical field, gives 2118 and INCOME,
  // a numeric one, gives 2119, in the order of the inputs.
  EXPECT_EQ(logged(), (std::vector<std::string>{"W 2118", "W 2119"}));
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2119);
  EXPECT_EQ(VEKMsg::getLastErrorType(), 1);
  EXPECT_EQ(VEKMsg::getLastComponent(), VEK_COMP_RESULT);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "INCOME");
  ASSERT_NE(categorical, nullptr);
  ASSERT_NE(numeric, nullptr);
  EXPECT_EQ(categorical->count, 1);
  EXPECT_EQ(numeric->count, 1);
  // Fields that are not active take nothing from the result.
  EXPECT_EQ(size.getFieldType(), VEK_FT_NUMERIC);
  EXPECT_EQ(income.getFieldType(), VEK_FT_NUMERIC);
  delete categorical;
  delete numeric;

  // The warning for SIZE, an inactive categorical field, names the result.
  VEKArray<VEKField*> withSizeLast = arrayOf<VEKField*>({&color, &age, &size});
  EXPECT_EQ(result.matchInputFields(&withSizeLast, categorical, numeric, 0, 0), 1);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2118);
  EXPECT_EQ(VEKMsg::getLastErrorType(), 1);
  EXPECT_EQ(VEKMsg::getLastComponent(), VEK_COMP_RESULT);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "SIZE");
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "m");
  delete categorical;
  delete numeric;

  // Without COLOR the match fails, and the warning for INCOME still follows the error.
  VEKArray<VEKField*> noColor = arrayOf<VEKField*>({&age, &income});
  logged();
  EXPECT_EQ(result.matchInputFields(&noColor, categorical, numeric, 0, 0), -2);
  EXPECT_EQ(logged(), (std::vector<std::string>{"E 2120", "W 2119"}));
  delete categorical;
  delete numeric;
}

TEST_F(DescrStatsLogTest, FieldsForStatisticTakeEveryStoredField) {
  short rc = -1;
  StatsResult result(rc, "m", "r.txt");
  build(result, false);
  // Inactive stored fields still give their statistics; an unknown field fails but does not stop
  // the fields after it.
  VEKNumericField income("INCOME", 12, VEK_FT_NUMERIC);
  VEKCategoricalField other("OTHER", 10, VEK_FT_CATEGORICAL);
  VEKNumericField size("SIZE", 12, VEK_FT_NUMERIC);
  VEKArray<VEKField*> fieldsToCheck = arrayOf<VEKField*>({&income, &other, &size});
  logged();
  EXPECT_EQ(result.checkFieldsForStatistic(&fieldsToCheck), -2);
  // The number matchInputFields uses for a warning is raised here as an error. INCOME and SIZE,
  // though inactive, raise nothing.
  EXPECT_EQ(logged(), (std::vector<std::string>{"E 2118"}));
  EXPECT_EQ(VEKMsg::getLastComponent(), VEK_COMP_RESULT);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "OTHER");
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "m");
  EXPECT_EQ(income.getFieldType(), VEK_FT_CONTINUOUS);
  ASSERT_NE(income.getContStatistics(), nullptr);
  // The 5 buckets come from the statistics stored in the result, as this INCOME was created
  // without any.
  EXPECT_EQ(income.getContStatistics()->getNumberOfBuckets(), 5);
  EXPECT_EQ(size.getFieldType(), VEK_FT_DISCRETE_NUMERIC);
  EXPECT_EQ(size.getNbValues(), 3);
}

} // namespace
