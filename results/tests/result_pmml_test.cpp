// The common PMML sections: a result with two categorical fields (kinds 0 and 2) and a continuous
// field with bucket limits 10/20/30 against a golden document, every written document re-parsed
// through the hardened parser, then the rules one case each (values, cycles, usages, outliers,
// intervals, padding) and the refusals (line feeds, missing statistics) that write nothing.
#include "results/tests/result_test_support.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <fstream>
#include <locale>

namespace {

// The tests change the golden fields, hand them to a TestResult and look at the text it writes.
// The result works on the field objects themselves: a change made after initialize still shows in
// the document, so the fields have to live until the writing is done. A field that is replaced as
// a whole, such as fields.age, must be replaced before initialize, which passes on the raw
// pointers. Tests that expect a refusal or a single section call the writers directly, because
// document() demands status 0.
class ResultPMMLTest : public MessageInstanceTest {
protected:
  //! The document of a result over the golden fields (as the kernel leaves them), well formed.
  std::string document(TestResult& result) {
    // Starting from 1 makes sure that the 0 expected below comes from the writer.
    short rc = 1;
    std::string text = writtenDocument(result, rc);
    EXPECT_EQ(rc, 0);
    VEKDOMDocument parsed;
    EXPECT_EQ(reparse(text, parsed), 0) << text;
    return text;
  }
  GoldenFields fields;
};

TEST_F(ResultPMMLTest, CommonSectionsMatchTheGoldenDocument) {
  TestResult result(VEK_RT_DEMOGRAPHIC_CLUSTERING);
  result.updateName("golden");
  result.setMiningSettings("<ClusSettings><Field name=\"AGE\"/></ClusSettings>");
  // The indicators follow the order in which GoldenFields::initialize lists the categorical
  // fields: 0 belongs to COLOR and -1 to SIZE.
  VEKArray<long> usages = arrayOf<long>({0, -1});
  ASSERT_EQ(fields.initialize(result, &usages), 0);
  fields.age->setOutlierTreatment(VEKNumericField::OUTLIER_AS_EXTREME);
  fields.color->setReplacementOfMissingValues("red & more");
  std::string text = document(result);
  // Searching backwards from position 0 is a prefix test. The encoding name is left open here, and
  // the golden comparison starts at the PMML element, so neither check depends on that name.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"", 0), 0u) << text;
  EXPECT_EQ(fromTag(text, "<PMML"), golden("common_sections.pmml"));
}

// The document layer reads the numbers back as written: 16 significant digits keep them to 1e-15.
TEST_F(ResultPMMLTest, NumbersReadBackToSixteenDigits) {
  TestResult result;
  // Values such as 0.1 and 1/3 have no exact binary form, so lost digits would show. Against the
  // limits 0.1, 1/3 and 2.5 the four buckets hold nothing, then 0.2, 0.3 and 1/7, then nothing,
  // then 2.6.
  fields.age = continuousField("AGE", {0.1, 1.0 / 3, 2.5}, {0.2, 0.3, 1.0 / 7, 2.6}, 1);
  ASSERT_EQ(fields.initialize(result), 0);
  VEKDOMDocument parsed;
  ASSERT_EQ(reparse(document(result), parsed), 0);
  const VEKContinuousStatistics& s = *fields.age->getContStatistics();
  DOM_NodeList infos = nullptr;
  ASSERT_EQ(parsed.getElementsByTagName(parsed.getDocumentElement(), "NumericInfo", infos), 0);
  ASSERT_EQ(infos->getLength(), 1u);
  double mean = 0, deviation = 0;
  EXPECT_EQ(parsed.getAttributeValue(infos->item(0), "mean", mean), 0);
  EXPECT_EQ(parsed.getAttributeValue(infos->item(0), "standardDeviation", deviation), 0);
  EXPECT_NEAR(mean, s.getMean(), std::fabs(s.getMean()) * 1e-15);
  // The document holds the standard deviation while the statistics keep the variance, hence the
  // square root.
  EXPECT_NEAR(deviation, std::sqrt(s.getVariance()), deviation * 1e-15);
  DOM_NodeList arrays = nullptr;
  ASSERT_EQ(parsed.getElementsByTagName(parsed.getDocumentElement(), "Array", arrays), 0);
  VEKArray<double>* squares = nullptr;
  // The squares are the last Array the document writes, so an array added behind them would be
  // read here instead.
  ASSERT_EQ(parsed.getContentArray(arrays->item(arrays->getLength() - 1), squares, -1.0), 0);
  ASSERT_EQ(squares->count, 4); // three limits: two buckets and the two outer ones
  // The tolerance is relative to the expected value. For the two empty buckets it is 0, so their
  // sums must read back as exactly 0.
  for (long i = 0; i < 4; ++i)
    EXPECT_NEAR(squares->items[i], s.getSquaresSum(i), std::fabs(s.getSquaresSum(i)) * 1e-15) << i;
  // getContentArray hands the new array over to its caller.
  delete squares;
}

TEST_F(ResultPMMLTest, SettingsThatAreNoDocumentGiveNoMiningBuildTask) {
  // The cast gives the list a single element type, which a bare nullptr beside string literals
  // would prevent. The third text shows that even one blank before the markup keeps settings from
  // counting as a document.
  for (const char* settings : {static_cast<const char*>(nullptr), "", " <Settings/>", "name=value"}) {
    TestResult result;
    ASSERT_EQ(fields.initialize(result), 0);
    result.setMiningSettings(settings);
    std::ostringstream text;
    VEKUXMLostream out(text);
    // Status 1 means that nothing was written and is no error: the whole document still succeeds
    // without the build task.
    EXPECT_EQ(result.writeMiningBuildTask(out), 1);
    // Flushing first brings out whatever the writer still holds back, so the empty text proves
    // that no element was started.
    out.flushPendingStuff(0);
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(document(result).find("MiningBuildTask"), std::string::npos);
  }
}

TEST_F(ResultPMMLTest, SettingsMarkupIsEscapedCharacterData) {
  TestResult result;
  ASSERT_EQ(fields.initialize(result), 0);
  result.setMiningSettings("<S a=\"1&2\">x</S>");
  std::string text = document(result);
  // In character data the writer escapes "<" and "&" but leaves ">" and quotes as they are.
  EXPECT_NE(text.find("<Extension>&lt;S a=\"1&amp;2\">x&lt;/S></Extension>"), std::string::npos) << text;
}

// One rule per row: the fields the result gets, and a text the document must (or must not) hold.
struct SectionCase {
  const char* what;
  VEK_ResultType type;
  // Has to call initialize on the result itself, since the test goes straight from here to writing
  // the document.
  std::function<void(GoldenFields&, TestResult&)> setUp;
  // Matched byte for byte, line feeds and indentation included, so a change of the nesting depth
  // breaks rows that span lines.
  const char* expected;
  // False turns the row around: the text must then be absent.
  bool present;
};

// The fixture already derives from a test class, so the parameter comes in through
// WithParamInterface. The fields are built anew for every row, and a row may change them freely.
class SectionRuleTest : public ResultPMMLTest, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(SectionRuleTest, DocumentHoldsTheRule) {
  const SectionCase& c = GetParam();
  TestResult result(c.type);
  c.setUp(fields, result);
  std::string text = document(result);
  EXPECT_EQ(text.find(c.expected) != std::string::npos, c.present) << c.what << "\n" << text;
}

// Returns void because the ASSERT macros need that; the rows that add nothing to initialize use it
// directly as their setUp.
void plain(GoldenFields& f, TestResult& r) { ASSERT_EQ(f.initialize(r), 0); }

std::unique_ptr<VEKNumericField> cyclicField() {
  std::istringstream in("cycle-length 24 cycle-begin 0");
  short rc = 0;
  auto field = std::make_unique<VEKNumericField>(rc, in, "HOUR", VEK_FT_CONTINUOUS, nullptr);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(field->getCycleLength(), 24);
  // The field made from text gets the statistics of a helper field, because the model part of the
  // document writes them.
  auto statistics = continuousField("x", {}, {3, 7}, 0);
  field->setStatistics(*statistics->getContStatistics());
  return field;
}

const SectionCase kSectionCases[] = {
    {"a kind-2 value stored as 1.50 is written in %.15g form", VEK_RT_NONE, plain,
     "<DataField name=\"SIZE\" displayName=\"SIZE\" optype=\"continuous\">\n   <Value value=\"1.5\"/>", true},
    {"bucket limits give lowValue and highValue", VEK_RT_NONE, plain,
     "<MiningField name=\"AGE\" lowValue=\"10\" highValue=\"30\"/>", true},
    {"bucket limits give four intervals", VEK_RT_NONE, plain,
     "<Interval closure=\"openOpen\" rightMargin=\"10\"/>\n"
     "     <Interval closure=\"closedOpen\" leftMargin=\"10\" rightMargin=\"20\"/>\n"
     "     <Interval closure=\"closedOpen\" leftMargin=\"20\" rightMargin=\"30\"/>\n"
     "     <Interval closure=\"closedOpen\" leftMargin=\"30\"/>",
     true},
    {"neural classification takes the field limits, not the buckets", VEK_RT_NEURAL_CLASSIFICATION,
     [](GoldenFields& f, TestResult& r) {
       // The buckets alone would give 10 and 30, as in the row on bucket limits; this result type
       // takes 0 and 99 instead.
       f.age->setLimits(0, 99);
       plain(f, r);
     },
     "<MiningField name=\"AGE\" lowValue=\"0\" highValue=\"99\"/>", true},
    {"a usage indicator of 5 has no usage and no outliers", VEK_RT_NONE,
     [](GoldenFields& f, TestResult& r) {
       // The expected text has lowValue directly after the name, where a usageType would otherwise
       // stand. The categorical indicators are passed as zeros because they come before the
       // numeric ones in the call.
       VEKArray<long> usages = arrayOf<long>({5});
       f.age->setOutlierTreatment(VEKNumericField::OUTLIER_AS_MISSING);
       VEKArray<long> none = arrayOf<long>({0, 0});
       ASSERT_EQ(f.initialize(r, &none, &usages), 0);
     },
     "<MiningField name=\"AGE\" lowValue", true},
    {"group is supplementary for radial-basis-function prediction", VEK_RT_RBF_PREDICTION,
     [](GoldenFields& f, TestResult& r) {
       // COLOR gets -3 and SIZE -4. The same -3 is written as "group" in the next row, so its
       // meaning depends on the result type, while -4 gives "predicted".
       VEKArray<long> usages = arrayOf<long>({-3, -4});
       ASSERT_EQ(f.initialize(r, &usages), 0);
     },
     "<MiningField name=\"COLOR\" usageType=\"supplementary\"/>\n   <MiningField name=\"SIZE\" usageType=\"predicted\"/>",
     true},
    {"group elsewhere", VEK_RT_NONE,
     [](GoldenFields& f, TestResult& r) {
       VEKArray<long> usages = arrayOf<long>({-3, -2});
       ASSERT_EQ(f.initialize(r, &usages), 0);
     },
     "<MiningField name=\"COLOR\" usageType=\"group\"/>", true},
    {"outliers only for active fields", VEK_RT_NONE,
     [](GoldenFields& f, TestResult& r) {
       // With -1 AGE is not an active field, so its outlier treatment must leave no trace in the
       // document.
       VEKArray<long> usages = arrayOf<long>({-1});
       f.age->setOutlierTreatment(VEKNumericField::OUTLIER_AS_MISSING);
       VEKArray<long> none = arrayOf<long>({0, 0});
       ASSERT_EQ(f.initialize(r, &none, &usages), 0);
     },
     "outliers", false},
    {"a discrete field with 4 values and 3 frequencies pads with 0", VEK_RT_NONE,
     [](GoldenFields& f, TestResult& r) {
       // The array length comes from the four values, not from the three frequencies, and the last
       // value gets the count 0.
       f.color = categoricalField("COLOR", {"a", "b", "c", "d"}, {1, 2, 3}, 6, 0);
       plain(f, r);
     },
     "<DiscrStats>\n     <Array n=\"4\" type=\"int\"> 1 2 3 0</Array>", true},
    {"equal-width buckets give k + 2 intervals from the bucket limits", VEK_RT_NONE,
     [](GoldenFields& f, TestResult& r) {
       // Without limits the helper makes four buckets of width 10 from 0 to 40. The values 5, 15
       // and 38 fall into the first, second and fourth, and an open interval on either side makes
       // six: 0 1 1 0 1 0.
       f.age = continuousField("AGE", {}, {5, 15, 38}, 0);
       plain(f, r);
     },
     "<Interval closure=\"openOpen\" rightMargin=\"0\"/>\n"
     "     <Interval closure=\"closedOpen\" leftMargin=\"0\" rightMargin=\"10\"/>\n"
     "     <Interval closure=\"closedOpen\" leftMargin=\"10\" rightMargin=\"20\"/>\n"
     "     <Interval closure=\"closedOpen\" leftMargin=\"20\" rightMargin=\"30\"/>\n"
     "     <Interval closure=\"closedOpen\" leftMargin=\"30\" rightMargin=\"40\"/>\n"
     "     <Interval closure=\"closedOpen\" leftMargin=\"40\"/>\n"
     "     <Array n=\"6\" type=\"int\"> 0 1 1 0 1 0</Array>",
     true},
    {"equal-width buckets give the outer bucket limits as low and high value", VEK_RT_NONE,
     [](GoldenFields& f, TestResult& r) {
       // The single value 5 is both minimum and maximum, so 0 and 40 can only come from the
       // buckets.
       f.age = continuousField("AGE", {}, {5}, 0);
       plain(f, r);
     },
     "<MiningField name=\"AGE\" lowValue=\"0\" highValue=\"40\"/>", true},
    {"descriptions become display values", VEK_RT_NONE,
     [](GoldenFields& f, TestResult& r) {
       // Descriptions belong to values by position: the second one goes to "green". Its "<" is
       // escaped in the attribute and its ">" is not.
       VEKArray<char*> d = arrayOf<char*>({const_cast<char*>("Red"), const_cast<char*>("Green <g>"),
                                           const_cast<char*>("Blue")});
       f.color->setDescriptions(&d);
       plain(f, r);
     },
     "<Value value=\"green\" displayValue=\"Green &lt;g>\"/>", true},
};

// The rows are named by their index, which is why a failure prints the row's description. A row
// inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Rules, SectionRuleTest, ::testing::ValuesIn(kSectionCases));

TEST_F(ResultPMMLTest, CyclicNumericFieldGetsOneInterval) {
  TestResult result;
  auto hour = cyclicField();
  // The result gets this one field and null for the categorical list and both indicator lists, so
  // initialize has to accept their absence. The interval runs from the cycle begin 0 to 0 + 24 and
  // is open at its end.
  VEKArray<VEKNumericField*> numeric = arrayOf<VEKNumericField*>({hour.get()});
  ASSERT_EQ(result.initialize(&numeric, nullptr, nullptr, nullptr), 0);
  EXPECT_NE(document(result).find("<DataField name=\"HOUR\" displayName=\"HOUR\" optype=\"continuous\" "
                                  "isCyclic=\"1\">\n   <Interval closure=\"closedOpen\" leftMargin=\"0\" "
                                  "rightMargin=\"24\"/>\n  </DataField>"),
            std::string::npos);
}

TEST_F(ResultPMMLTest, TaxonomyIsWrittenWithItsRelations) {
  TestResult result;
  ASSERT_EQ(fields.initialize(result), 0);
  VEKDResultTaxonomy taxonomy;
  // The recursion flag 1 is written as isRecursive="yes". For the relation with 0 the attribute is
  // left out, which the last check shows by the ">" right after parentField.
  taxonomy.relations.push_back({"ITEM", "GROUP", 1, "\"S\".\"T&X\""});
  taxonomy.relations.push_back({"GROUP", "DEPT", 0, "S.U"});
  result.setTaxonomy(&taxonomy);
  std::string text = document(result);
  // The field refers to the taxonomy by the name "0", and the Taxonomy element must carry the same
  // name.
  EXPECT_NE(text.find("optype=\"categorical\" taxonomy=\"0\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<Taxonomy name=\"0\">\n   <ChildParent childField=\"ITEM\" parentField=\"GROUP\" "
                      "isRecursive=\"yes\">\n    <TableLocator>\n     <Extension>\"S\".\"T&amp;X\"</Extension>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<ChildParent childField=\"GROUP\" parentField=\"DEPT\">"), std::string::npos);
}

TEST_F(ResultPMMLTest, OutlierTreatmentOneWarnsOnlyForTheFirstActiveNumericField) {
  auto second = continuousField("B", {10, 20, 30}, {11}, 0);
  fields.age->setOutlierTreatment(1);
  second->setOutlierTreatment(1);
  TestResult result;
  VEKArray<VEKNumericField*> numeric = arrayOf<VEKNumericField*>({fields.age.get(), second.get()});
  ASSERT_EQ(result.initialize(&numeric, nullptr, nullptr, nullptr), 0);
  std::ostringstream text;
  VEKUXMLostream out(text);
  // The warning does not fail the section: the status stays 0 and the treatment is left out of the
  // text.
  EXPECT_EQ(result.writeMiningSchema(out), 0);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2536);
  EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "increasingBucket");
  EXPECT_EQ(text.str().find("outliers"), std::string::npos);

  // A later field's treatment 1 is passed over silently.
  VEKMsg::resetMessage();
  // Now the second field alone has treatment 1. No message comes, so the warning looks at the
  // first active numeric field and not at the first one with that treatment.
  fields.age->setOutlierTreatment(0);
  std::ostringstream again;
  VEKUXMLostream out2(again);
  EXPECT_EQ(result.writeMiningSchema(out2), 0);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 0);
}

// A line feed anywhere the sections write a name, value or description: 2213 and no document.
TEST_F(ResultPMMLTest, LineFeedsRefuseTheWholeDocument) {
  struct Case {
    const char* what;
    std::function<void(GoldenFields&)> spoil;
  };
  const Case cases[] = {
      {"categorical name", [](GoldenFields& f) { f.color = categoricalField("CO\nLOR", {"a"}, {1}, 1, 0); }},
      {"numeric name", [](GoldenFields& f) { f.age = continuousField("A\nGE", {1, 2}, {1}, 0); }},
      {"alias", [](GoldenFields& f) { f.size->setAlias("Size\nin cm"); }},
      {"value", [](GoldenFields& f) { f.color = categoricalField("COLOR", {"a", "b\nc"}, {1, 1}, 2, 0); }},
      {"description",
       [](GoldenFields& f) {
         VEKArray<char*> d = arrayOf<char*>({const_cast<char*>("x"), const_cast<char*>("y\nz"),
                                             const_cast<char*>("w")});
         f.color->setDescriptions(&d);
       }},
  };
  for (const Case& c : cases) {
    // A fresh set of fields keeps what one case spoils from reaching the next.
    GoldenFields f;
    c.spoil(f);
    TestResult result;
    // A line feed passes initialize; the refusal comes when the document is written. The message
    // is reset after this call so that 2213 can only come from the writing.
    ASSERT_EQ(f.initialize(result), 0) << c.what;
    VEKMsg::resetMessage();
    short rc = 0;
    // The text must be empty, without even the XML declaration, so a name found late in the
    // document still leaves nothing behind.
    EXPECT_EQ(writtenDocument(result, rc), "") << c.what;
    EXPECT_EQ(rc, -2) << c.what;
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2213) << c.what;
    // The message carries the offending text itself, line feed included.
    EXPECT_NE(std::string(VEKMsg::getLastMessageArg1().c_str()).find('\n'), std::string::npos) << c.what;
  }
}

TEST_F(ResultPMMLTest, MissingStatisticsWriteNoModelStats) {
  TestResult result;
  ASSERT_EQ(fields.initialize(result), 0);
  // Marked incomplete after initialize, which works because the result refers to this field
  // object. The message then names the field.
  fields.color->getDiscrStatistics()->setComplete(0);
  std::ostringstream text;
  VEKUXMLostream out(text);
  EXPECT_EQ(result.writeModelStats(out), -2);
  out.flushPendingStuff(0);
  EXPECT_EQ(text.str(), "");
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2025);
  EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), "COLOR");
}

TEST_F(ResultPMMLTest, DefaultPrecisionWritesSixDigits) {
  TestResult result;
  fields.age = continuousField("AGE", {10, 20, 30}, {1.0 / 3, 12}, 0);
  ASSERT_EQ(fields.initialize(result), 0);
  short rc = 1;
  // The number of digits comes from the stream below the writer. This goes around document(),
  // which writes with 16 digits, and the smallest value 1/3 then shows as 0.333333.
  std::string text = writtenDocument(result, rc, 6);
  EXPECT_NE(text.find("minimum=\"0.333333\""), std::string::npos) << text;
}

// Under a decimal-comma locale for the thread and for every new C++ stream, the document and the
// statistics lines keep the C form.
TEST_F(ResultPMMLTest, CommaLocaleChangesNoNumber) {
  locale_t comma = static_cast<locale_t>(0);
  const char* found = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
    // Returns 0 for a locale that is not installed, so several spellings are tried and the test is
    // skipped if none is there.
    comma = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
    if (comma) {
      found = name;
      break;
    }
  }
  if (!comma)
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  // uselocale changes C number formatting for this thread, while the global C++ locale applies to
  // streams constructed afterwards. Both are needed to cover the two ways of formatting, and the
  // streams below must be built after the switch.
  locale_t previous = uselocale(comma);
  std::locale previousGlobal = std::locale::global(std::locale(found));
  TestResult result(VEK_RT_DEMOGRAPHIC_CLUSTERING);
  result.updateName("golden");
  result.setMiningSettings("<ClusSettings><Field name=\"AGE\"/></ClusSettings>");
  VEKArray<long> usages = arrayOf<long>({0, -1});
  // The status is kept and asserted after the locales are restored. An ASSERT here would return at
  // once and leave the comma locale on for the tests that follow.
  bool initialized = fields.initialize(result, &usages) == 0;
  fields.age->setOutlierTreatment(VEKNumericField::OUTLIER_AS_EXTREME);
  fields.color->setReplacementOfMissingValues("red & more");
  short rc = 1;
  std::string text = writtenDocument(result, rc);
  std::ostringstream lines;
  lines.precision(16);
  auto fractional = continuousField("X", {10, 20, 30}, {5, 12.5}, 1);
  VEKArray<VEKContinuousStatistics*> list = arrayOf<VEKContinuousStatistics*>({fractional->getContStatistics()});
  VEKDResult::writeContinuousStatisticsLines(lines, 3, list);
  std::locale::global(previousGlobal);
  // The thread has to leave the comma locale before it is freed, since freeing a locale still in
  // use is undefined.
  uselocale(previous);
  freelocale(comma);
  ASSERT_TRUE(initialized);
  // The setup repeats CommonSectionsMatchTheGoldenDocument, so the same golden file applies and a
  // single decimal comma would show.
  EXPECT_EQ(fromTag(text, "<PMML"), golden("common_sections.pmml"));
  EXPECT_EQ(lines.str().rfind("5 12.5 17.5 181.25\n", 0), 0u) << lines.str();
}

} // namespace
