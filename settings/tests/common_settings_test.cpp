// The properties of every settings document through SQL: execution time, minimum data, power options
// and the logical data specification, with their ranges, null values that remove them, null and
// unreadable subjects, the text limit of the power options and the capacity of a specification.
#include "settings/tests/settings_fixture.h"

namespace settings_test {
namespace {

const std::string kSpec = "<LogicalDataSpec><MiningField name=\"A\" type=\"categorical\"></MiningField>"
                          "<MiningField name=\"X\" type=\"numerical\"></MiningField></LogicalDataSpec>";

class CommonSettingsTest : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    if (HasFatalFailure())
      return;
    // Rows: 1 null, 2 unreadable, 3 every property set, 4 the empty document.
    run("CREATE TABLE S (ID INTEGER, CS VEKMX.DM_CLUSSETTINGS)");
    run("INSERT INTO S VALUES (1, NULL), (2, 'not <xml'), (4, '')");
    run(("INSERT INTO S VALUES (3, '<DataMining><MiningSettings desiredExecutionTime=\"5\" minPercentData=\"20\" "
         "powerOptions=\" a  b \">" +
         kSpec + "</MiningSettings></DataMining>')")
            .c_str());
  }
};

TEST_F(CommonSettingsTest, PropertiesAreSetReadAndRemoved) {
  const std::string p32671(32671, 'p'), p32672(32672, 'q');
  check({
            // Desired execution time: above 0.
            {3, "$..DM_getExecTime()", "5", "", ""},
            {1, "$..DM_setExecTime(1)..DM_getExecTime()", "1", "", ""},
            {1, "$..DM_setExecTime(1)", "<DataMining><MiningSettings desiredExecutionTime=\"1\"></MiningSettings></DataMining>",
             "", ""},
            {1, "$..DM_setExecTime(0)", "", "38M01", reported(1236, "duration", ">0", "setExecTime")},
            {3, "$..DM_setExecTime(-7)", "", "38M01", reported(1236, "duration", ">0", "setExecTime")},
            {3, "$..DM_setExecTime(CAST(NULL AS INTEGER))..DM_getExecTime()", "-", "", ""},
            // Minimum percentage of data: above 0 and at most 100.
            {3, "$..DM_getMinData()", "20", "", ""},
            {1, "$..DM_setMinData(100)..DM_getMinData()", "100", "", ""},
            {1, "$..DM_setMinData(0.001)..DM_getMinData()", "0.001", "", ""},
            {1, "$..DM_setMinData(0)", "", "38M01", reported(1236, "percentage", "0..100", "setMinData")},
            {3, "$..DM_setMinData(100.5)", "", "38M01", reported(1236, "percentage", "0..100", "setMinData")},
            {3, "$..DM_setMinData(CAST(NULL AS DOUBLE))..DM_getMinData()", "-", "", ""},
            // Power options: stored and returned as they are, blanks, quotes and markup included.
            {3, "$..DM_getPowerOptions()", " a  b ", "", ""},
            {1, "$..DM_setPowerOptions(' \"x\" <y/> & ''z'' ')..DM_getPowerOptions()", " \"x\" <y/> & 'z' ", "", ""},
            {3, "$..DM_setPowerOptions(CAST(NULL AS VARCHAR(10)))..DM_getPowerOptions()", "-", "", ""},
            {1, "$..DM_setPowerOptions(" + literal(p32671) + ")..DM_getPowerOptions()", p32671, "", ""},
            {1, "$..DM_setPowerOptions(" + literal(p32672) + ")..DM_getPowerOptions()", "", "38M01",
             reported(5003, "32672", "32672")},
            // The default settings document has none of the properties.
            {1, "$..DM_getExecTime()", "-", "", ""},
            {4, "$..DM_getMinData()", "-", "", ""},
            {1, "$..DM_getPowerOptions()", "-", "", ""},
            {4, "$..DM_getDataSpec()", "-", "", ""},
            // An unreadable subject is refused by every method.
            {2, "$..DM_getExecTime()", "", "38M01", reported(1180)},
            {2, "$..DM_setMinData(5)", "", "38M01", reported(1180)},
            {2, "$..DM_setPowerOptions('x')", "", "38M01", reported(1180)},
            // The logical data specification.
            {3, "$..DM_getDataSpec()", kSpec, "", ""},
            {3, "$..DM_useDataSpec(CAST(NULL AS VEKMX.DM_LOGICALDATASPEC))..DM_getDataSpec()", "-", "", ""},
            {3, "$..DM_useDataSpec(CAST(NULL AS VEKMX.DM_LOGICALDATASPEC))..DM_getExecTime()", "5", "", ""},
            {3, "$..DM_useDataSpec(VEKMX.DM_LogicalDataSpec())..DM_getDataSpec()", "-", "", ""},
        },
        "S", "CS");
  // A specification taken from other settings replaces the one that was there.
  EXPECT_EQ(query("SELECT E.CS..DM_useDataSpec(F.CS..DM_getDataSpec())..DM_getDataSpec() FROM S E, S F WHERE "
                  "E.ID = 1 AND F.ID = 3")
                .value,
            kSpec);
}

TEST_F(CommonSettingsTest, AnUnreadableSpecificationAndOneTooLongForItsTypeAreRefused) {
  run("CREATE TABLE L (LID INTEGER, LDS VEKMX.DM_LOGICALDATASPEC)");
  run("INSERT INTO L VALUES (1, 'not <xml')");
  Outcome bad = query("SELECT CS..DM_useDataSpec(LDS) FROM S, L WHERE ID = 3 AND LID = 1");
  EXPECT_EQ(bad.state, "38M01");
  EXPECT_EQ(bad.text, "[ORX] " + reported(1230, "not <xml"));
  // Settings (307,200 bytes) can hold a specification longer than its own type (204,800 bytes).
  std::string fields;
  for (int i = 0; fields.size() < 210000; ++i)
    fields += "<MiningField name=\"FIELD_" + std::string(60, 'f') + std::to_string(10000 + i) +
              "\" type=\"numerical\"></MiningField>";
  const std::string spec = "<LogicalDataSpec>" + fields + "</LogicalDataSpec>";
  run(("INSERT INTO S VALUES (5, '<DataMining><MiningSettings>" + spec + "</MiningSettings></DataMining>')").c_str());
  Outcome longer = query("SELECT CS..DM_getDataSpec() FROM S WHERE ID = 5");
  EXPECT_EQ(longer.state, "38M01");
  EXPECT_EQ(longer.text, "[ORX] " + reported(5000, std::to_string(spec.size()).c_str(), "204800"));
  EXPECT_EQ(query("SELECT CS..DM_getExecTime() FROM S WHERE ID = 5").value, "-");
}

} // namespace
} // namespace settings_test
