// The classification and rule settings through SQL: each property set, read and removed, the tree
// parameter keywords, the cost matrix, the item constraints, the text limits of the getters, and a
// classification task and a rule task built by these methods alone that the build procedures turn into
// models.
#include "settings/tests/settings_documents.h"
#include "settings/tests/settings_fixture.h"

namespace settings_test {
namespace {

class ClasSettingsTest : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    if (HasFatalFailure())
      return;
    // Rows: 1 null, 2 unreadable, 3 every property set, 4 a specification only, 5 a cost table name of
    // 299 bytes and a column name of 128 bytes, 6 one byte shorter and longer.
    const std::string t299(299, 't'), t300(300, 'u'), c127(127, 'c'), c128(128, 'd');
    run("CREATE TABLE CS (ID INTEGER, CLAS VEKMX.DM_CLASSETTINGS)");
    run(("INSERT INTO CS VALUES (1, NULL), (2, 'not <xml'), (3, " +
         literal(settings("<CategoryMatrix name=\"costs\"><CategoryTable actualValueCol=\"ACT\" "
                          "predictedValueCol=\"PRED\" tableName=\"M.COSTS\" weightCol=\"COST\"/></CategoryMatrix>"
                          "<ClasSettings costMatrix=\"costs\" costRate=\"0.5\"><TreeClasSettings maxPurity=\"90\" "
                          "maxTreeDepth=\"5\" minRecords=\"3\"/></ClasSettings>"
                          "<FieldUsageEntry field=\"A\" usageType=\"target\"/>")) +
         "), (4, " + literal(settings("")) + ")")
            .c_str());
    const auto costs = [](const std::string& table, const std::string& column) {
      return literal(settings("<CategoryMatrix name=\"c\"><CategoryTable actualValueCol=\"" + column +
                              "\" predictedValueCol=\"P\" tableName=\"" + table +
                              "\" weightCol=\"W\"/></CategoryMatrix><ClasSettings costMatrix=\"c\"/>"));
    };
    run(("INSERT INTO CS VALUES (5, " + costs(t299, c128) + "), (6, " + costs(t300, c127) + ")").c_str());
  }
};

TEST_F(ClasSettingsTest, TreeParametersAreNamedByExactKeywordsAndDepthsAreTruncated) {
  check({
            {3, "$..DM_getTreeClasPar('MaxPur')", "90", "", ""},
            {3, "$..DM_getTreeClasPar('MaxDth')", "5", "", ""},
            {3, "$..DM_getTreeClasPar('MinRec')", "3", "", ""},
            // Depth and record count are truncated toward zero.
            {4, "$..DM_setTreeClasPar('MaxDth', 7.9)..DM_getTreeClasPar('MaxDth')", "7", "", ""},
            {4, "$..DM_setTreeClasPar('MaxDth', 7.9)",
             settings("<ClasSettings><TreeClasSettings maxTreeDepth=\"7\"></TreeClasSettings></ClasSettings>"), "",
             ""},

            {1, "$..DM_setTreeClasPar('MinRec', 3.99)..DM_getTreeClasPar('MinRec')", "3", "", ""},
            {4, "$..DM_setTreeClasPar('MaxPur', 99.5)..DM_getTreeClasPar('MaxPur')", "99.5", "", ""},
            // Values the tree build would refuse are refused at once.
            {4, "$..DM_setTreeClasPar('MaxDth', -3.9)", "", "38M01",
             reported(1236, "maxTreeDepth", ">=0", "setMaxTreeDepth")},
            {4, "$..DM_setTreeClasPar('MinRec', -1)", "", "38M01",
             reported(1236, "minRecords", ">=0", "setMinRecords")},
            {4, "$..DM_setTreeClasPar('MaxPur', 100.5)", "", "38M01",
             reported(1236, "maxPurity", "0..100", "setMaxPurity")},
            {4, "$..DM_setTreeClasPar('MaxDth', 2147483647.5)..DM_getTreeClasPar('MaxDth')", "2147483647", "", ""},
            // A value with no 32-bit form is refused, not stored as the largest count.
            {4, "$..DM_setTreeClasPar('MaxDth', 2147483648)", "", "38M01",
             reported(1236, "maxTreeDepth", ">=0", "setMaxTreeDepth")},
            {4, "$..DM_setTreeClasPar('MaxDth', 1e300)", "", "38M01",
             reported(1236, "maxTreeDepth", ">=0", "setMaxTreeDepth")},
            {4, "$..DM_setTreeClasPar('MinRec', 1e300)", "", "38M01",
             reported(1236, "minRecords", ">=0", "setMinRecords")},
            // Keywords are exact: another case, a trailing blank or an unknown name is refused before the
            // subject is read.
            {4, "$..DM_setTreeClasPar('maxdth', 7)", "", "38M01", reported(5001, "maxdth")},
            {4, "$..DM_setTreeClasPar('MaxDth ', 7)", "", "38M01", reported(5001, "MaxDth ")},
            {2, "$..DM_setTreeClasPar('Depth', 7)", "", "38M01", reported(5001, "Depth")},
            {2, "$..DM_getTreeClasPar('MinRecords')", "", "38M01", reported(5001, "MinRecords")},
            {2, "$..DM_getTreeClasPar('MaxDth')", "", "38M01", reported(1180)},
            // A null keyword returns the subject unread; a null keyword to read gives null.
            {2, "$..DM_setTreeClasPar(" + kNull + ", 7)", "not <xml", "", ""},
            {1, "$..DM_setTreeClasPar(" + kNull + ", 7)", "-", "", ""},
            {3, "$..DM_getTreeClasPar(" + kNull + ")", "-", "", ""},
            // A null value removes the parameter.
            {3, "$..DM_setTreeClasPar('MaxDth', CAST(NULL AS DOUBLE))..DM_getTreeClasPar('MaxDth')", "-", "", ""},
            {3, "$..DM_setTreeClasPar('MaxPur', CAST(NULL AS DOUBLE))..DM_getTreeClasPar('MinRec')", "3", "", ""},
            {4, "$..DM_setTreeClasPar('MinRec', CAST(NULL AS DOUBLE))", settings(""), "", ""},
            {4, "$..DM_getTreeClasPar('MaxPur')", "-", "", ""},
        },
        "CS", "CLAS");
}

TEST_F(ClasSettingsTest, TargetCostRateAndDataSpecificationAreSetReadAndRemoved) {
  check({
            {3, "$..DM_getClasTarget()", "A", "", ""},
            {4, "$..DM_getClasTarget()", "-", "", ""},
            {3, "$..DM_setClasTarget('B')..DM_getClasTarget()", "B", "", ""},
            {4, "$..DM_setClasTarget('B')", settings("<FieldUsageEntry field=\"B\" usageType=\"target\"></FieldUsageEntry>"),
             "", ""},
            {3, "$..DM_setClasTarget(" + kNull + ")..DM_getClasTarget()", "-", "", ""},
            // The target is a categorical field of the data specification; names are compared byte for byte.
            {3, "$..DM_setClasTarget('X')", "", "38M01", reported(1243, "X")},
            {3, "$..DM_setClasTarget('a')", "", "38M01", reported(1234, "MiningField", "a", "setTarget")},
            {1, "$..DM_setClasTarget('A')", "", "38M01", reported(1241, "setTarget")},
            // Cost rate: any number; the build only warns outside 0 to 100.
            {3, "$..DM_getClasCostRate()", "0.5", "", ""},
            {4, "$..DM_setClasCostRate(150)..DM_getClasCostRate()", "150", "", ""},
            {3, "$..DM_setClasCostRate(CAST(NULL AS DOUBLE))..DM_getClasCostRate()", "-", "", ""},
            {4, "$..DM_getClasCostRate()", "-", "", ""},
            // The logical data specification.
            {3, "$..DM_getDataSpec()", kSpec, "", ""},
            {1, "$..DM_getDataSpec()", "-", "", ""},
            {3, "$..DM_useDataSpec(CAST(NULL AS VEKMX.DM_LOGICALDATASPEC))..DM_getDataSpec()", "-", "", ""},
            {3, "$..DM_useDataSpec(CAST(NULL AS VEKMX.DM_LOGICALDATASPEC))..DM_getClasCostRate()", "0.5", "", ""},
            // An unreadable subject is refused by every method.
            {2, "$..DM_getClasTarget()", "", "38M01", reported(1180)},
            {2, "$..DM_setClasCostRate(1)", "", "38M01", reported(1180)},
            {2, "$..DM_getDataSpec()", "", "38M01", reported(1180)},
        },
        "CS", "CLAS");
}

TEST_F(ClasSettingsTest, TheCostMatrixNamesATableAndItsColumns) {
  const std::string t299(299, 't'), c128(128, 'd'), c127(127, 'c');
  const std::string set = "$..DM_setCostMatrix('T.C', 'AV', 'PV', 'W')";
  check({
            {3, "$..DM_getCostMatTable()", "M.COSTS", "", ""},
            {3, "$..DM_getCostMatActCol()", "ACT", "", ""},
            {3, "$..DM_getCostMatPredCol()", "PRED", "", ""},
            {3, "$..DM_getCostMatWeightCol()", "COST", "", ""},
            {4, "$..DM_getCostMatTable()", "-", "", ""},
            // A new matrix is added under a name of its own; the one in use takes the new table in place.
            {4, set, settings("<CategoryMatrix name=\"costMatrix\"><CategoryTable actualValueCol=\"AV\" "
                              "predictedValueCol=\"PV\" tableName=\"T.C\" weightCol=\"W\"></CategoryTable>"
                              "</CategoryMatrix><ClasSettings costMatrix=\"costMatrix\"></ClasSettings>"),
             "", ""},
            {3, set + "..DM_getCostMatWeightCol()", "W", "", ""},
            {3, set, settings("<CategoryMatrix name=\"costs\"><CategoryTable actualValueCol=\"AV\" "
                              "predictedValueCol=\"PV\" tableName=\"T.C\" weightCol=\"W\"></CategoryTable>"
                              "</CategoryMatrix><ClasSettings costMatrix=\"costs\" costRate=\"0.5\">"
                              "<TreeClasSettings maxPurity=\"90\" maxTreeDepth=\"5\" minRecords=\"3\">"
                              "</TreeClasSettings></ClasSettings><FieldUsageEntry field=\"A\" usageType=\"target\">"
                              "</FieldUsageEntry>"),
             "", ""},
            // All four null remove the cost matrix; some of them null are refused.
            {3, "$..DM_setCostMatrix(" + kNull + ", " + kNull + ", " + kNull + ", " + kNull + ")..DM_getCostMatTable()",
             "-", "", ""},
            {3, "$..DM_setCostMatrix('T', 'A', 'P', " + kNull + ")", "", "38M01", reported(1239)},
            // Text limits: 300 bytes for the table, 128 for a column.
            {5, "$..DM_getCostMatTable()", t299, "", ""},
            {6, "$..DM_getCostMatTable()", "", "38M01", reported(5003, "300", "300")},
            {6, "$..DM_getCostMatActCol()", c127, "", ""},
            {5, "$..DM_getCostMatActCol()", "", "38M01", reported(5003, "128", "128")},
        },
        "CS", "CLAS");
}

class RuleSettingsTest : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    if (HasFatalFailure())
      return;
    // Rows: 1 null, 2 unreadable, 3 every property set, 4 a specification only, 5 a group field of 127
    // bytes and an item field of 128 bytes.
    run("CREATE TABLE RS (ID INTEGER, RULE VEKMX.DM_RULESETTINGS)");
    run(("INSERT INTO RS VALUES (1, NULL), (2, 'not <xml'), (3, " +
         literal(settings("<RuleSettings maxRuleLength=\"3\" minConfidence=\"50\" minSupport=\"10\">"
                          "<ItemConstraints type=\"excluding\"><Item name=\"i1\"/><Item name=\"i2\"/></ItemConstraints>"
                          "</RuleSettings><FieldUsageEntry field=\"A\" usageType=\"group\"/>"
                          "<FieldUsageEntry field=\"B\" usageType=\"item\"/>")) +
         "), (4, " + literal(settings("")) + ")")
            .c_str());
    const std::string g127(127, 'g'), i128(128, 'i');
    run(("INSERT INTO RS VALUES (5, '<DataMining><MiningSettings><LogicalDataSpec><MiningField name=\"" + g127 +
         "\" type=\"categorical\"/><MiningField name=\"" + i128 + "\" type=\"categorical\"/></LogicalDataSpec>"
         "<FieldUsageEntry field=\"" + g127 + "\" usageType=\"group\"/><FieldUsageEntry field=\"" + i128 +
         "\" usageType=\"item\"/></MiningSettings></DataMining>')")
            .c_str());
  }
};

TEST_F(RuleSettingsTest, ThresholdsAndFieldsAreSetReadAndRemoved) {
  check({
            {3, "$..DM_getMinSupport()", "10", "", ""},
            {3, "$..DM_getMinConf()", "50", "", ""},
            {3, "$..DM_getMaxRuleLen()", "3", "", ""},
            {4, "$..DM_setMinSupport(2.5)..DM_setMinConf(80)..DM_setMaxRuleLen(4)",
             settings("<RuleSettings maxRuleLength=\"4\" minConfidence=\"80\" minSupport=\"2.5\"></RuleSettings>"), "",
             ""},
            // Support and confidence are percentages; the rule length is not negative.
            {4, "$..DM_setMinSupport(0)..DM_setMinConf(100)..DM_getMinConf()", "100", "", ""},
            {4, "$..DM_setMinSupport(100.5)", "", "38M01", reported(1236, "minSupport", "0..100", "setMinSupport")},
            {4, "$..DM_setMinConf(-1)", "", "38M01", reported(1236, "minConfidence", "0..100", "setMinConf")},
            {4, "$..DM_setMaxRuleLen(-1)", "", "38M01", reported(1236, "maxRuleLength", ">=0", "setMaxRuleLen")},
            // A null value removes the property, which then reads as null.
            {3, "$..DM_setMinSupport(CAST(NULL AS DOUBLE))..DM_getMinSupport()", "-", "", ""},
            {3, "$..DM_setMinConf(CAST(NULL AS DOUBLE))..DM_getMinConf()", "-", "", ""},
            {3, "$..DM_setMaxRuleLen(CAST(NULL AS INTEGER))..DM_getMaxRuleLen()", "-", "", ""},
            {4, "$..DM_getMinSupport()", "-", "", ""},
            {1, "$..DM_getMaxRuleLen()", "-", "", ""},
            // Group and item fields: categorical fields of the data specification, one of each.
            {3, "$..DM_getGroup()", "A", "", ""},
            {3, "$..DM_getItemFld()", "B", "", ""},
            {4, "$..DM_setGroup('A')..DM_setItemFld('B')..DM_getItemFld()", "B", "", ""},
            {3, "$..DM_setGroup(" + kNull + ")..DM_getGroup()", "-", "", ""},
            {3, "$..DM_setItemFld(" + kNull + ")..DM_getGroup()", "A", "", ""},
            // A field takes one role: the item field made the group field is no longer the item field.
            {3, "$..DM_setGroup('B')..DM_getItemFld()", "-", "", ""},
            {3, "$..DM_setGroup('X')", "", "38M01", reported(1243, "X")},
            {3, "$..DM_setItemFld('Q')", "", "38M01", reported(1234, "MiningField", "Q", "setItemFld")},
            // Text limit of the field names.
            {5, "$..DM_getGroup()", std::string(127, 'g'), "", ""},
            {5, "$..DM_getItemFld()", "", "38M01", reported(5003, "128", "128")},
            // The logical data specification.
            {3, "$..DM_getDataSpec()", kSpec, "", ""},
            {1, "$..DM_getDataSpec()", "-", "", ""},
            {3, "$..DM_useDataSpec(CAST(NULL AS VEKMX.DM_LOGICALDATASPEC))..DM_getDataSpec()", "-", "", ""},
            {2, "$..DM_getMinSupport()", "", "38M01", reported(1180)},
        },
        "RS", "RULE");
}

TEST_F(RuleSettingsTest, ItemConstraintsHoldAKindAndDistinctItems) {
  check({
            {3, "$..DM_getConstrType()", "1", "", ""},
            {3, "$..DM_getNumConstrItems()", "2", "", ""},
            {3, "$..DM_getConstrItem(2)", "i2", "", ""},
            {4, "$..DM_getConstrType()", "-", "", ""},
            {4, "$..DM_getNumConstrItems()", "0", "", ""},
            {4, "$..DM_setConstrType(1)..DM_addConstrItem('x')",
             settings("<RuleSettings><ItemConstraints type=\"excluding\"><Item name=\"x\"></Item></ItemConstraints>"
                      "</RuleSettings>"),
             "", ""},
            {4, "$..DM_addConstrItem('x')..DM_getConstrType()", "0", "", ""},
            {3, "$..DM_setConstrType(2)", "", "38M01", reported(1236, "constraint type", "0, 1", "setConstrType")},
            // A null kind is the kind the build reads when none is given; constraints without items go.
            {3, "$..DM_setConstrType(CAST(NULL AS INTEGER))..DM_getConstrType()", "0", "", ""},
            {4, "$..DM_setConstrType(1)..DM_setConstrType(CAST(NULL AS INTEGER))..DM_getConstrType()", "-", "", ""},
            // Items: added at the end, removed by name, counted from 1; names are exact.
            {3, "$..DM_addConstrItem('I1')..DM_getConstrItem(3)", "I1", "", ""},
            {3, "$..DM_remConstrItem('i1')..DM_getConstrItem(1)", "i2", "", ""},
            {3, "$..DM_remConstrItem('i1')..DM_remConstrItem('i2')..DM_getNumConstrItems()", "0", "", ""},
            {3, "$..DM_remConstrItem('i1')..DM_remConstrItem('i2')..DM_getConstrType()", "1", "", ""},
            {3, "$..DM_addConstrItem('i1')", "", "38M01", reported(1246, "i1")},
            {3, "$..DM_remConstrItem('i3')", "", "38M01", reported(1247, "i3")},
            {3, "$..DM_getConstrItem(0)", "", "38M01", reported(1248, "0", "2")},
            {3, "$..DM_getConstrItem(3)", "", "38M01", reported(1248, "3", "2")},
            {4, "$..DM_addConstrItem(" + literal(std::string(128, 'j')) + ")..DM_getConstrItem(1)", "", "38M01",
             reported(5003, "128", "128")},
            // A null item returns the subject unread.
            {2, "$..DM_addConstrItem(" + kNull + ")", "not <xml", "", ""},
            {2, "$..DM_remConstrItem(" + kNull + ")", "not <xml", "", ""},
            {2, "$..DM_addConstrItem('x')", "", "38M01", reported(1180)},
            {2, "$..DM_getNumConstrItems()", "", "38M01", reported(1180)},
        },
        "RS", "RULE");
}

// A number argument given as text converts by the rule of a cast: text that is no number (hexadecimal,
// infinity, trailing letters) is refused with 22018 before any settings function sees it.
TEST_F(SettingsTest, NumberArgumentsGivenAsTextConvertAsACastDoes) {
  const struct {
    const char* expression;
    const char* value;  // the number read back, or null: refused with 22018
  } cases[] = {
      {"VEKMX.DM_RuleSettings()..DM_setMinSupport('0x10')..DM_getMinSupport()", nullptr},
      {"VEKMX.DM_RuleSettings()..DM_setMinSupport('inf')..DM_getMinSupport()", nullptr},
      {"VEKMX.DM_RuleSettings()..DM_setMinSupport(' 16 ')..DM_getMinSupport()", "16"},
      {"VEKMX.DM_ClasSettings()..DM_setTreeClasPar('MaxDth', '0x10')..DM_getTreeClasPar('MaxDth')", nullptr},
      {"VEKMX.DM_ClasSettings()..DM_setTreeClasPar('MaxDth', '16')..DM_getTreeClasPar('MaxDth')", "16"},
      {"VEKMX.DM_ClusSettings()..DM_setMaxNumClus('0x10')..DM_getMaxNumClus()", nullptr},
      {"VEKMX.DM_ClusSettings()..DM_setMaxNumClus('16x')..DM_getMaxNumClus()", nullptr},
      {"VEKMX.DM_ClusSettings()..DM_setMaxNumClus('16')..DM_getMaxNumClus()", "16"},
  };
  for (const auto& c : cases) {
    Outcome o = eval(c.expression);
    EXPECT_EQ(o.state, c.value ? "" : "22018") << c.expression << ": " << o.text;
    if (c.value) {
      EXPECT_EQ(o.value, c.value) << c.expression;
    }
  }
}

// No number argument turns into "no limit" or "automatic" by rounding, and a negative zero is
// written as 0: a depth or record count that truncates to 0 without being 0 is refused.
TEST_F(SettingsTest, TinyAndSignedNumberArgumentsKeepTheirMeaning) {
  const struct {
    const char* expression;
    const char* value;     // the text read back, or null: refused with 1236
    const char* notInText; // a text the result must not hold (null: none)
  } cases[] = {
      {"VEKMX.DM_ClasSettings()..DM_setTreeClasPar('MaxDth', 4.9e-324)..DM_getTreeClasPar('MaxDth')", nullptr, nullptr},
      {"VEKMX.DM_ClasSettings()..DM_setTreeClasPar('MaxDth', 0.5)..DM_getTreeClasPar('MaxDth')", nullptr, nullptr},
      {"VEKMX.DM_ClasSettings()..DM_setTreeClasPar('MaxDth', -0.9)..DM_getTreeClasPar('MaxDth')", nullptr, nullptr},
      {"VEKMX.DM_ClasSettings()..DM_setTreeClasPar('MinRec', 1e-300)..DM_getTreeClasPar('MinRec')", nullptr, nullptr},
      {"VEKMX.DM_ClasSettings()..DM_setTreeClasPar('MinRec', '0.25')..DM_getTreeClasPar('MinRec')", nullptr, nullptr},
      {"VEKMX.DM_ClasSettings()..DM_setTreeClasPar('MaxDth', 0)..DM_getTreeClasPar('MaxDth')", "0", nullptr},
      {"VEKMX.DM_ClasSettings()..DM_setTreeClasPar('MaxDth', 1.5)..DM_getTreeClasPar('MaxDth')", "1", nullptr},
      {"VEKMX.DM_ClasSettings()..DM_setTreeClasPar('MaxDth', '-0')", "", "\"-0\""},
      {"VEKMX.DM_ClasSettings()..DM_setTreeClasPar('MaxPur', '-0')", "", "\"-0\""},
      {"VEKMX.DM_RuleSettings()..DM_setMinSupport('-0')", "", "\"-0\""},
      {"VEKMX.DM_RuleSettings()..DM_setMinConf(-0e0)", "", "\"-0\""},
      {"VEKMX.DM_ClasSettings()..DM_setClasCostRate('-0')", "", "\"-0\""},
  };
  for (const auto& c : cases) {
    Outcome o = eval(c.expression);
    if (!c.value) {
      EXPECT_EQ(o.state, "38M01") << c.expression << ": " << o.text;
      EXPECT_NE(o.text.find("1236"), std::string::npos) << c.expression << ": " << o.text;
      continue;
    }
    EXPECT_EQ(o.state, "") << c.expression << ": " << o.text;
    if (*c.value) {
      EXPECT_EQ(o.value, c.value) << c.expression;
    }
    if (c.notInText) {
      EXPECT_EQ(o.value.find(c.notInText), std::string::npos) << c.expression << ": " << o.value;
      EXPECT_NE(o.value.find("=\"0\""), std::string::npos) << c.expression << ": " << o.value;
    }
  }
}

// A number too small to keep its meaning on the way to the settings (an integer parameter cuts 0.5 and
// 4.9e-324 to 0, a double cannot hold 1e-400) is refused with 22003 before any settings function sees
// it, rather than passed as 0, which would ask for "automatic" or "no limit". A real zero, signed or
// written with an exponent, still passes as 0; a denormal reaches a double parameter as it is.
TEST_F(SettingsTest, NumbersTooSmallForTheirParameterAreRefusedNotPassedAsZero) {
  const struct {
    const char* expression;
    const char* state;     // the SQLSTATE expected, "" when none
    const char* inText;    // a text the result holds (null: not looked at)
    const char* notInText; // a text the result must not hold (null: none)
  } cases[] = {
      {"VEKMX.DM_ClusSettings()..DM_setMaxNumClus(4.9e-324)", "22003", nullptr, nullptr},
      {"VEKMX.DM_ClusSettings()..DM_setMaxNumClus(0.5)", "22003", nullptr, nullptr},
      {"VEKMX.DM_ClusSettings()..DM_setMaxNumClus(-0.5)", "22003", nullptr, nullptr},
      {"VEKMX.DM_ClusSettings()..DM_setMaxNumClus('0.25')", "22003", nullptr, nullptr},
      {"VEKMX.DM_ClusSettings()..DM_setMaxNumClus('1e-400')", "22003", nullptr, nullptr},
      {"VEKMX.DM_ClusSettings()..DM_setMaxNumClus(0)", "", "maxNumberOfClusters=\"0\"", nullptr},
      {"VEKMX.DM_ClusSettings()..DM_setMaxNumClus(-0e0)", "", "maxNumberOfClusters=\"0\"", nullptr},
      {"VEKMX.DM_ClusSettings()..DM_setMaxNumClus(2.5)", "", "maxNumberOfClusters=\"2\"", nullptr},
      {"VEKMX.DM_RuleSettings()..DM_setMinSupport('1e-400')", "22003", nullptr, nullptr},
      {"VEKMX.DM_RuleSettings()..DM_setMinSupport('-2.5e-999')", "22003", nullptr, nullptr},
      {"VEKMX.DM_RuleSettings()..DM_setMinConf('1e-400')", "22003", nullptr, nullptr},
      {"VEKMX.DM_ClasSettings()..DM_setTreeClasPar('MaxDth', '1e-400')", "22003", nullptr, nullptr},
      {"VEKMX.DM_RuleSettings()..DM_setMinSupport(4.9e-324)", "", "minSupport=\"", "minSupport=\"0\""},
      {"VEKMX.DM_RuleSettings()..DM_setMinSupport('0e-400')", "", "minSupport=\"0\"", nullptr},
      {"VEKMX.DM_RuleSettings()..DM_setMinSupport('-0.0e-400')", "", "minSupport=\"0\"", nullptr},
  };
  for (const auto& c : cases) {
    Outcome o = eval(c.expression);
    EXPECT_EQ(o.state, c.state) << c.expression << ": " << o.text;
    if (c.inText) {
      EXPECT_NE(o.value.find(c.inText), std::string::npos) << c.expression << ": " << o.value;
    }
    if (c.notInText) {
      EXPECT_EQ(o.value.find(c.notInText), std::string::npos) << c.expression << ": " << o.value;
    }
  }
}

TEST_F(SettingsTest, ClassificationAndRuleTasksBuiltBySettingsMethodsBuildModels) {
  run("CREATE TABLE MINING.APPLICANTS (AGE INTEGER, INCOME DOUBLE, REGION VARCHAR(10), RISK VARCHAR(10))");
  run("CREATE TABLE MINING.BASKETS (TID VARCHAR(10), ITEM VARCHAR(10))");
  std::string applicants, baskets;
  for (int i = 0; i < 200; ++i) {
    const int age = 20 + (i * 7) % 50, income = 20000 + (i * 3137) % 60000;
    const char* region = i % 3 == 0 ? "west" : i % 3 == 1 ? "east" : "north";
    const char* risk = (age < 30 && income < 35000) || (i % 3 == 0 && income < 45000) ? "high" : "low";
    applicants += std::string(applicants.empty() ? "" : ", ") + "(" + std::to_string(age) + ", " +
                  std::to_string(income) + ", '" + region + "', '" + risk + "')";
    // Every basket holds bread; most hold milk as well, some butter.
    const std::string tid = "'t" + std::to_string(i) + "'";
    baskets += std::string(baskets.empty() ? "" : ", ") + "(" + tid + ", 'bread')";
    if (i % 5 != 0)
      baskets += ", (" + tid + ", 'milk')";
    if (i % 4 == 0)
      baskets += ", (" + tid + ", 'butter')";
  }
  run(("INSERT INTO MINING.APPLICANTS VALUES " + applicants).c_str());
  run(("INSERT INTO MINING.BASKETS VALUES " + baskets).c_str());
  run("CREATE TABLE MINING.TREEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)");
  run("CREATE TABLE MINING.RULEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");

  const std::string applicantData =
      "VEKMX.DM_MiningData()..DM_defMiningData('MINING.APPLICANTS')..DM_setColumns('<Column name=\"AGE\" "
      "sqlType=\"INTEGER\"/><Column name=\"INCOME\" sqlType=\"DOUBLE\"/><Column name=\"REGION\" sqlType=\"VARCHAR\"/>"
      "<Column name=\"RISK\" sqlType=\"VARCHAR\"/>')";
  const std::string clas = "VEKMX.DM_ClasBldTask()..DM_defClasTask(" + applicantData +
                           ", CAST(NULL AS VEKMX.DM_MININGDATA), VEKMX.DM_ClasSettings()..DM_useDataSpec(" +
                           applicantData + "..DM_genDataSpec())..DM_setClasTarget('RISK')..DM_setTreeClasPar("
                           "'MaxDth', 7.9)..DM_setTreeClasPar('MinRec', 5))";
  Outcome clasTask = eval(clas);
  ASSERT_EQ(clasTask.state, "") << clasTask.text;
  EXPECT_NE(clasTask.value.find("<TreeClasSettings maxTreeDepth=\"7\" minRecords=\"5\">"), std::string::npos)
      << clasTask.value;
  EXPECT_EQ(callWithTask("CALL VEKMX.DM_BUILDCLASMODEL(?, NULL, 'MINING.TREEMODELS', 'MODEL', 'ID', 'tree')",
                         clasTask.value), "");
  EXPECT_EQ(query("SELECT COUNT(*) FROM MINING.TREEMODELS WHERE ID = 'tree' AND MODEL IS NOT NULL").value, "1");

  const std::string basketData = "VEKMX.DM_MiningData()..DM_defMiningData('MINING.BASKETS')..DM_setColumns('<Column "
                                 "name=\"TID\" sqlType=\"VARCHAR\"/><Column name=\"ITEM\" sqlType=\"VARCHAR\"/>')";
  const std::string rule = "VEKMX.DM_RuleBldTask()..DM_defRuleTask(" + basketData +
                           ", VEKMX.DM_RuleSettings()..DM_useDataSpec(" + basketData +
                           "..DM_genDataSpec())..DM_setGroup('TID')..DM_setItemFld('ITEM')..DM_setMinSupport(20)"
                           "..DM_setMinConf(60)..DM_setMaxRuleLen(3)..DM_setConstrType(1)..DM_addConstrItem('butter'))";
  Outcome ruleTask = eval(rule);
  ASSERT_EQ(ruleTask.state, "") << ruleTask.text;
  EXPECT_NE(ruleTask.value.find("<RuleSettings maxRuleLength=\"3\" minConfidence=\"60\" minSupport=\"20\">"),
            std::string::npos)
      << ruleTask.value;
  EXPECT_EQ(callWithTask("CALL VEKMX.DM_BUILDRULEMODEL(?, NULL, 'MINING.RULEMODELS', 'MODEL', 'ID', 'rules')",
                         ruleTask.value), "");
  EXPECT_EQ(query("SELECT COUNT(*) FROM MINING.RULEMODELS WHERE ID = 'rules' AND MODEL IS NOT NULL").value, "1");
}

} // namespace
} // namespace settings_test
