// Tests of the statistics result: partitions (registration, counting, given statistics), the body
// text written, read and written again under any locale, the Partition PMML against a golden file,
// the standalone BivariateStats document, the PMML text in a buffer and the load factory.
#include <fstream>
#include <string>

#include "results/descr_stats_result.h"
#include "results/tests/result_test_support.h"

namespace {

class StatsResult : public VEKDBasicDescrStatsResult {
public:
  using VEKDBasicDescrStatsResult::VEKDBasicDescrStatsResult;
  short loadResults(VEKDMemData, const VEKLangContext*) override { return -2; }
};

//! A continuous field of 5 equal-width buckets from 0 to 100, counted and complete; its statistics
//! then carry the given width unit.
std::unique_ptr<VEKNumericField> rangeField(VEK_WidthUnit unit) {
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
  GoldenFields fields;
  std::unique_ptr<VEKNumericField> income = rangeField(VEK_WIDTH_ABSOLUTE);

  //! A result over COLOR, SIZE (categorical) and AGE, INCOME (numeric) with two partitions whose
  //! records were counted from the fields' current values.
  void build(StatsResult& result) {
    VEKArray<VEKField*> categorical = arrayOf<VEKField*>({fields.color.get(), fields.size.get()});
    VEKArray<VEKNumericField*> numeric = arrayOf<VEKNumericField*>({fields.age.get(), income.get()});
    VEKArray<long> numericIndicators = arrayOf<long>({0, -1});
    ASSERT_EQ(result.initialize(&numeric, &categorical, &numericIndicators, nullptr), 0);
    short rc = -1;
    new VEKDBasicPartition(rc, "young", &result);
    ASSERT_EQ(rc, 0);
    new VEKDBasicPartition(rc, "old", &result);
    ASSERT_EQ(rc, 0);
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
  result.setApplicationVersion(6.1);
  result.setMiningSettings("<a>\n <b/>\n</a>");
  std::string first = body(result, rc);
  ASSERT_EQ(rc, 0) << VEKMsg::getLastMessage().c_str();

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
  std::string commaWritten = body(result, rc);
  EXPECT_EQ(commaWritten, first);
  EXPECT_EQ(body(*readBack(commaWritten), rc), first);
}

TEST_F(DescrStatsTest, BodyLayout) {
  short rc = -1;
  StatsResult result(rc, nullptr, "r.txt");
  income = rangeField(VEK_WIDTH_RANGE);
  build(result);
  std::string text = body(result, rc);
  ASSERT_EQ(rc, 0);
  std::istringstream lines(text);
  std::vector<std::string> l;
  for (std::string s; std::getline(lines, s);)
    l.push_back(s);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "3 4");
  EXPECT_EQ(l[2], "0.25");
  EXPECT_EQ(l[3], "2 0 -1");
  EXPECT_EQ(l[4], "2 0 0");
  EXPECT_EQ(l[5], "young");
  EXPECT_EQ(l[6], "old");
  EXPECT_EQ(l[7], "12 3 2 ");
  // The limits form and the equal-width form with its width unit.
  EXPECT_NE(text.find("\nAGE\n1\n-3 10 20 30\n"), std::string::npos);
  EXPECT_NE(text.find("\nINCOME\n1\n5 0 100 2\n"), std::string::npos);
  // Below version 6.0 no outlier line: the settings count follows the last record.
  EXPECT_EQ(l.back(), "-1");
}

TEST_F(DescrStatsTest, PartitionsRegisterCountAndLeave) {
  short rc = -1;
  StatsResult result(rc, "m", "r.txt");
  VEKDBasicPartition unregistered(rc, "p", &result);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2116);
  EXPECT_EQ(result.getPartitionCount(), 0);

  build(result);
  auto* middle = new VEKDBasicPartition(rc, "middle", &result);
  auto* last = new VEKDBasicPartition(rc, "last", &result);
  EXPECT_EQ(result.getPartitions()->get(0)->getFrequency(), 3);
  EXPECT_EQ(result.getPartitions()->get(1)->getFrequency(), 2);
  delete middle;
  ASSERT_EQ(result.getPartitionCount(), 3);
  EXPECT_EQ(result.getPartitions()->get(2), last);
  for (long index : {-1L, 3L}) {
    EXPECT_EQ(result.updatePartition(index), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2027);
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), std::to_string(index).c_str());
    EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "3");
  }
  result.clear(); // destruction afterwards frees nothing twice
}

TEST_F(DescrStatsTest, GivenStatisticsAreChecked) {
  short rc = -1;
  StatsResult result(rc, "m", "r.txt");
  build(result);
  const VEKDBasicPartition& young = *result.getPartitions()->get(0);
  struct Case {
    double lowerShift;
    long message;
  } cases[] = {{5e-7, 0}, {2e-6, 2074}};
  for (const Case& c : cases) {
    VEKArray<VEKContinuousStatistics*> continuous(nullptr, 2);
    VEKContinuousStatistics age(*young.getContinuousStatistics()->get(0));
    VEKArray<double> limits = arrayOf<double>({10 + c.lowerShift, 20, 30});
    age.updateBucketLimits(&limits);
    continuous.add(&age);
    continuous.add(young.getContinuousStatistics()->get(1));
    VEKDBasicPartition given(rc, "given", &result, &continuous, young.getDiscreteStatistics());
    EXPECT_EQ(rc, c.message ? -2 : 0);
    if (c.message)
      EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    EXPECT_EQ(result.getPartitionCount(), c.message ? 2 : 3);
  }
  VEKDBasicPartition none(rc, "none", &result, nullptr, young.getDiscreteStatistics());
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2072);
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "0");
  VEKDBasicPartition orphan(rc, "orphan", nullptr, nullptr, nullptr);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2069);
}

TEST_F(DescrStatsTest, ReaderStopsWithPositionAndType) {
  short rc = -1;
  StatsResult result(rc, "m", "r.txt");
  build(result);
  std::string text = body(result, rc);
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
    ASSERT_NE(at, std::string::npos) << c.from;
    broken.replace(at, c.from.size(), c.to);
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
    VEKUXMLostream out(text);
    for (long p = 0; p < result.getPartitionCount(); ++p)
      result.writePartition(out, result.getPartitions()->get(p));
    result.writePartition(out, nullptr);
    VEKDNormalizedField normalized;
    normalized.field = fields.age.get();
    normalized.pointCount = 2;
    normalized.inputValues.add(0);
    normalized.inputValues.add(44);
    normalized.normalizedValues.add(0);
    EXPECT_EQ(result.writeNormalizedField(out, &normalized, 0), 0);
    normalized.field = fields.color.get();
    normalized.categoryValue = "red";
    EXPECT_EQ(result.writeNormalizedField(out, &normalized, 0), 0);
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
  EXPECT_EQ(reparse(document, parsed), 0);
  EXPECT_NE(document.find("<BivariateStats modelName=\"stats\">"), std::string::npos);
  EXPECT_NE(document.find("mean=\"22.5\""), std::string::npos);
  EXPECT_NE(document.find("standardDeviation=\"13.9821\""), std::string::npos) << document;
  EXPECT_EQ(result.saveModelXML(dir.file("missing/x.xml").c_str()), -2);
}

TEST_F(DescrStatsTest, PMMLBufferNeverTooSmall) {
  // Long names, values and settings that the size hint does not count.
  for (long n : {1L, 10L, 200L}) {
    short rc = -1;
    StatsResult result(rc, std::string(n * 10, 'n').c_str(), "r.txt");
    std::vector<std::string> values;
    for (long i = 0; i < n; ++i)
      values.push_back(std::string(static_cast<size_t>(i % 50), '&') + std::to_string(i));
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
    ASSERT_EQ(color->setStatistics(&counts, VEKRecordTotal(123456789 * n), VEKOutOfRangeCount(0)), 0);
    VEKArray<VEKField*> categorical = arrayOf<VEKField*>({color.get()});
    VEKArray<VEKNumericField*> numeric = arrayOf<VEKNumericField*>({fields.age.get()});
    ASSERT_EQ(result.initialize(&numeric, &categorical, nullptr, nullptr), 0);
    char* buffer = nullptr;
    long length = 0;
    EXPECT_EQ(result.getResultXMLInBuffer(buffer, length), 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(static_cast<long>(std::strlen(buffer)) + 1, length);
    EXPECT_NE(std::string(buffer).find("</ModelStats>"), std::string::npos);
    delete[] buffer;
  }
}

TEST_F(DescrStatsTest, LoadBuildsOnlyRegisteredClasses) {
  TempDir dir("descr_load_");
  std::string statistics = dir.file("s.txt");
  std::ofstream(statistics) << "VEK-RESULT-TYPE 24\n";
  VEKDBasicDescrStatsResult* result = reinterpret_cast<VEKDBasicDescrStatsResult*>(1);
  VEK_ResultType type = VEK_RT_NONE;
  EXPECT_EQ(VEKDBasicDescrStatsResult::load(statistics.c_str(), result, type), 0);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(static_cast<long>(type), 24);

  VEKDBasicDescrStatsResult::registerResultClass(20, 20, [](short& rc, const char* file) -> VEKDBasicDescrStatsResult* {
    return new StatsResult(rc, file);
  });
  std::string quantile = dir.file("q.txt");
  std::ofstream(quantile) << "VEK-RESULT-TYPE 20\n";
  EXPECT_EQ(VEKDBasicDescrStatsResult::load(quantile.c_str(), result, type), 0);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result->getResultFile(), quantile.c_str());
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
  VEKArray<VEKField*> inputs = arrayOf<VEKField*>({&color, &size, &age, &ageAgain, &income, &other});
  VEKArray<VEKField*>* categorical = nullptr;
  VEKArray<VEKNumericField*>* numeric = nullptr;
  VEKMsg::resetMessage();
  EXPECT_EQ(result.matchInputFields(&inputs, categorical, numeric, 1, 0), 1);
  ASSERT_NE(categorical, nullptr);
  ASSERT_NE(numeric, nullptr);
  EXPECT_EQ(categorical->count, 2);
  EXPECT_EQ(numeric->count, 1);
  EXPECT_EQ(size.getFieldType(), VEK_FT_DISCRETE_NUMERIC);
  EXPECT_EQ(size.getNbValues(), 3);
  EXPECT_EQ(age.getFieldType(), VEK_FT_CONTINUOUS);
  ASSERT_NE(age.getContStatistics(), nullptr);
  EXPECT_EQ(age.getContStatistics()->getTotalFrequency(), 8);
  EXPECT_EQ(color.getDiscrStatistics()->getTotalFrequency(), 12);
  // The last warning is for the unknown field; the result has no OTHER.
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2118);
  delete categorical;
  delete numeric;

  // Predicted fields: none here; a stored categorical field against a continuous target.
  EXPECT_EQ(result.checkPredictedField(&color, 1, 0), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2125);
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
  EXPECT_EQ(result.matchInputFields(&inputs, categorical, numeric, 0, 0), 1);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2216);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "INCOME");
  delete categorical;
  delete numeric;
  // Without COLOR, SIZE and AGE the match fails.
  VEKArray<VEKField*> partial = arrayOf<VEKField*>({&income});
  EXPECT_EQ(result.matchInputFields(&partial, categorical, numeric, 0, 0), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2120);
  delete categorical;
  delete numeric;
}

} // namespace

namespace {

//! An older body: variant 1 carries the totals, variant 0 takes them from the sizes line.
std::string oldBody(long variant) {
  auto t = [&](const char* value) { return variant ? std::string(value) + " " : std::string(); };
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
    EXPECT_EQ(result.getNumericIndicators(), nullptr);
    const VEKField& color = *result.getCategoricalFields()->get(0);
    EXPECT_EQ(color.getDiscrStatistics()->getTotalFrequency(), 10);
    EXPECT_EQ(color.getDiscrStatistics()->getOutOfRangeFrequency(), 0);
    const VEKContinuousStatistics& age = *result.getNumericFields()->get(0)->getContStatistics();
    EXPECT_EQ(age.getTotalFrequency(), 10);
    const long padded[] = {0, 4, 6, 0};
    for (long i = 0; i < 4; ++i)
      EXPECT_EQ(age.getFrequency(i), padded[i]);
    EXPECT_EQ(continuous->get(1)->get(0)->getTotalFrequency(), 4);
    EXPECT_EQ(discrete->get(0)->get(0)->getTotalFrequency(), 6);
    for (long p = 0; p < 2; ++p) {
      auto* partition = new VEKDBasicPartition(rc, names->get(p), &result, continuous->get(p), discrete->get(p));
      EXPECT_EQ(rc, 0);
      (void)partition;
    }
    VEKDBasicDescrStatsResult::freeReadArrays(fieldCount, names, continuous, discrete);
    std::ostringstream out;
    out.precision(16);
    ASSERT_EQ(result.writeFieldStatistics(out, value), 0);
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
  const std::string withSums = "8 1 2 1 2 + 5 30 25 75 + 25 468 625 2897 \n";
  size_t at = text.find(withSums);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, withSums.size(), "8 1 2 1 2 - - \n");
  StatsResult copy(rc, "r.txt");
  ASSERT_EQ(copy.readFieldStatisticsFromBuffer(("\n" + text).c_str()), 0);
  EXPECT_EQ(body(copy, rc), text);
}

} // namespace

namespace {

TEST_F(DescrStatsTest, NamesAndTextsInTheBody) {
  short rc = -1;
  StatsResult result(rc, "  padded name  ", "r.txt");
  fields.color = categoricalField("COLOR", {" red ", "green", "blue"}, {5, 3, 2}, 12, 1);
  build(result);
  StatsResult copy(rc, "r.txt");
  ASSERT_EQ(copy.readFieldStatisticsFromBuffer(("\n" + body(result, rc)).c_str()), 0);
  // Names lose their outer blanks, value texts keep them.
  EXPECT_STREQ(copy.getName(), "padded name");
  std::unique_ptr<VEKArray<char*>> values(copy.getCategoricalFields()->get(0)->getAllValues());
  EXPECT_STREQ(values->get(0), " red ");
  for (int32_t i = 0; i < values->count; ++i)
    delete[] values->items[i];

  // A line feed in a partition name stops the writer.
  result.getPartitions()->get(1)->setName("two\nlines");
  body(result, rc);
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2213);
}

} // namespace
