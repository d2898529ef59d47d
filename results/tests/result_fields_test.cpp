// The fields of a result: initialize with its refusals (no fields, a second call, statistics
// missing or incomplete, all fields checked before the status counts), lookups by name and by
// indicator, indicators set by name, the result file name, and fields the result owns.
#include "results/tests/result_test_support.h"

namespace {

class ResultFieldsTest : public MessageInstanceTest {
protected:
  // Results keep pointers to these fields and not copies of them. As a member the fields outlive
  // the results that are local to a test.
  GoldenFields fields;
};

TEST_F(ResultFieldsTest, InitializeTakesCopiesAndDefaultsToActive) {
  TestResult result;
  result.updateName("r");
  // The null entry is dropped, so three entries become two and SIZE moves from index 2 to 1.
  // Indicators are looked up by the new position.
  VEKArray<VEKField*> categorical = arrayOf<VEKField*>({fields.color.get(), nullptr, fields.size.get()});
  VEKArray<VEKNumericField*> numeric = arrayOf<VEKNumericField*>({fields.age.get()});
  VEKArray<long> numericUsage = arrayOf<long>({-2});
  // The numeric list comes before the categorical one, and the indicators follow in the same
  // order. The missing categorical indicators are filled with 0.
  ASSERT_EQ(result.initialize(&numeric, &categorical, &numericUsage, nullptr), 0);
  categorical.count = 0; // the result keeps its own copies
  EXPECT_EQ(result.getCategoricalFields()->count, 2);
  EXPECT_EQ(result.getCategoricalIndicators()->count, 2);
  EXPECT_EQ(result.getCategoricalIndicators()->get(1), 0);
  EXPECT_EQ(result.getNumericIndicators()->get(0), -2);
  EXPECT_EQ(result.isInitialized(), 1);

  // A second call is refused before it changes anything, and the fields of the first call stay.
  EXPECT_EQ(result.initialize(&numeric, &categorical, nullptr, nullptr), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2115);
  EXPECT_EQ(result.getCategoricalFields()->count, 2);
}

// Each field is built to miss one thing: NOSTATS and NOCONT have no statistics at all, OPEN has
// discrete statistics that were started but not completed, and NOTREADY has continuous ones that
// are empty.
TEST_F(ResultFieldsTest, InitializeRefusals) {
  auto unstated = std::make_unique<VEKCategoricalField>("NOSTATS", 10, VEK_FT_CATEGORICAL);
  auto open = std::make_unique<VEKNumericField>("OPEN", 12, VEK_FT_NUMERIC);
  open->initStatistics();
  auto noCont = std::make_unique<VEKNumericField>("NOCONT", 12, VEK_FT_CONTINUOUS);
  auto notReady = std::make_unique<VEKNumericField>("NOTREADY", 12, VEK_FT_CONTINUOUS);
  VEKContinuousStatistics plain;
  notReady->setStatistics(plain);
  struct Case {
    const char* what;
    std::vector<VEKField*> categorical;
    std::vector<VEKNumericField*> numeric;
    long message;
    const char* field;
  };
  const Case cases[] = {
      {"no fields", {}, {}, 2068, nullptr},
      {"only null fields", {nullptr}, {nullptr}, 2068, nullptr},
      {"no discrete statistics", {unstated.get()}, {}, 2111, "NOSTATS"},
      {"kind 4 with incomplete statistics", {open.get()}, {}, 2114, "OPEN"},
      {"no continuous statistics", {}, {noCont.get()}, 2112, "NOCONT"},
      {"neither complete nor histogram", {}, {notReady.get()}, 2113, "NOTREADY"},
      // Both categorical fields fail; the last report is the one kept as the latest message.
      {"every field checked", {unstated.get(), open.get()}, {fields.age.get()}, 2114, "OPEN"},
  };
  for (const Case& c : cases) {
    TestResult result;
    result.updateName("r");
    VEKArray<VEKField*> categorical(nullptr, 2);
    for (VEKField* f : c.categorical)
      categorical.add(f);
    VEKArray<VEKNumericField*> numeric(nullptr, 2);
    for (VEKNumericField* f : c.numeric)
      numeric.add(f);
    VEKMsg::resetMessage();
    // An empty numeric list is passed as a null pointer but an empty categorical list as an array
    // without items, so "no fields" covers both forms.
    EXPECT_EQ(result.initialize(c.numeric.empty() ? nullptr : &numeric, &categorical, nullptr, nullptr), -2)
        << c.what;
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message) << c.what;
    // The first argument of these messages is the name of the result, the second the name of the
    // field at fault.
    EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), "r") << c.what;
    if (c.field) {
      EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), c.field) << c.what;
    }
    EXPECT_EQ(result.isInitialized(), 0) << c.what;
    // A refused call leaves no trace: the field lists are still null, not empty.
    EXPECT_EQ(result.getCategoricalFields(), nullptr) << c.what;
  }
}

TEST_F(ResultFieldsTest, LookupsByNameAndIndicator) {
  // The numeric twin shares its name with the categorical COLOR. This shows which list a lookup
  // searches first.
  auto twin = continuousField("COLOR", {1, 2}, {1}, 0);
  TestResult result;
  VEKArray<VEKField*> categorical = arrayOf<VEKField*>({fields.color.get(), fields.size.get()});
  VEKArray<VEKNumericField*> numeric = arrayOf<VEKNumericField*>({twin.get(), fields.age.get()});
  ASSERT_EQ(result.initialize(&numeric, &categorical, nullptr, nullptr), 0);
  // By name the categorical field wins over its numeric twin. Setting an indicator by the same
  // name, below, reaches the numeric one instead.
  EXPECT_EQ(result.findFieldByName("COLOR"), fields.color.get());
  EXPECT_EQ(result.findFieldByName("AGE"), fields.age.get());
  EXPECT_EQ(result.findFieldByName("age"), nullptr);
  EXPECT_EQ(result.findFieldByName(nullptr), nullptr);
  EXPECT_EQ(VEKDResult::indexOfNumericField(result.getNumericFields(), "AGE"), 1);

  // Numeric fields are looked up first, both for setting and for finding.
  EXPECT_EQ(result.setFieldIndicator("COLOR", -2), 0);
  EXPECT_EQ(result.getNumericIndicators()->get(0), -2);
  EXPECT_EQ(result.getCategoricalIndicators()->get(0), 0);
  EXPECT_EQ(result.setFieldIndicator("SIZE", -2), 0);
  // SIZE carries -2 as well by now, but the numeric twin is found first.
  EXPECT_EQ(result.findFieldByIndicator(-2), twin.get());
  EXPECT_EQ(result.findFieldByIndicator(7), nullptr);

  VEKArray<char*> names = arrayOf<char*>({const_cast<char*>("AGE"), const_cast<char*>("NONE"),
                                          const_cast<char*>("SIZE")});
  // The unknown name gives -2 and a message but does not stop the loop: AGE before it and SIZE
  // after it both get their indicator. A failed call has therefore still changed the result.
  EXPECT_EQ(result.setFieldIndicators(&names, -1), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2118);
  EXPECT_EQ(VEKMsg::getLastComponent(), VEK_COMP_RESULT);
  EXPECT_EQ(result.getNumericIndicators()->get(1), -1);
  EXPECT_EQ(result.getCategoricalIndicators()->get(1), -1);
}

TEST_F(ResultFieldsTest, IndicatorArraysAreCreatedWhenMissing) {
  TestResult result;
  VEKArray<VEKNumericField*> numeric = arrayOf<VEKNumericField*>({fields.age.get()});
  ASSERT_EQ(result.initialize(&numeric, nullptr, nullptr, nullptr), 0);
  // A list that was not passed leads to an empty indicator array, not a null pointer, so callers
  // can read its count.
  EXPECT_EQ(result.getCategoricalIndicators()->count, 0);
  EXPECT_EQ(result.setFieldIndicator("AGE", -3), 0);
  EXPECT_EQ(result.findFieldByIndicator(-3), fields.age.get());
}

TEST_F(ResultFieldsTest, ResultFileNameAndStatistics) {
  TestResult result;
  EXPECT_EQ(result.updateResultFile("a.res"), 0);
  // The cast gives both entries the type const char*; a plain nullptr next to "" would leave the
  // list without a common type. A refused name must not disturb the one already stored.
  for (const char* bad : {static_cast<const char*>(nullptr), ""}) {
    VEKMsg::resetMessage();
    EXPECT_EQ(result.updateResultFile(bad), -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2024);
    EXPECT_STREQ(result.getResultFile(), "a.res");
  }
  ASSERT_EQ(fields.initialize(result), 0);
  EXPECT_EQ(result.hasAllStatistics(1), 1);
  // The change is made through the test's own pointer and the result sees it, because both refer
  // to the same field.
  fields.age->getContStatistics()->setBasicComplete(0);
  VEKMsg::resetMessage();
  // With argument 0 the check only answers, with 1 it also reports message 2025. The reset before
  // it makes the number 0 meaningful.
  EXPECT_EQ(result.hasAllStatistics(0), 0);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 0);
  EXPECT_EQ(result.hasAllStatistics(1), 0);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2025);
}

TEST_F(ResultFieldsTest, OwnedFieldsGoWithTheResult) {
  auto result = std::make_unique<TestResult>();
  // With own() the result takes over the field and deletes it at its own end, so the test must
  // not. Null is accepted too.
  result->own(new VEKCategoricalField("A", 10, VEK_FT_CATEGORICAL));
  result->own(nullptr);
  result->own(new VEKNumericField("B", 12, VEK_FT_CONTINUOUS));
  result.reset(); // the sanitizer build sees a leak or a double free here
}

} // namespace
