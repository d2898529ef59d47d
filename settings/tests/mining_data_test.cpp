// The mining-data methods through SQL: definitions, changes and readings on null, unreadable and real
// subjects, null arguments of every kind, names with quotes and markup, and the limits of the results.
#include "settings/tests/settings_fixture.h"

namespace settings_test {
namespace {

const char* const kColumns = "<Column name=\"A\" sqlType=\"VARCHAR\"/><Column name=\"B\" alias=\"BB\"/>"
                             "<Column name=\"X\" sqlType=\"DOUBLE\"/>";

class MiningDataTest : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    if (HasFatalFailure())
      return;
    // Rows: 1 null, 2 unreadable, 3 three columns and a where clause, 4 the empty document.
    run("CREATE TABLE V (ID INTEGER, MD VEKMX.DM_MININGDATA)");
    run("INSERT INTO V VALUES (1, NULL), (2, 'not <xml'), (4, '')");
    run(("INSERT INTO V VALUES (3, VEKMX.DM_MiningData()..DM_defMiningData('T')..DM_setColumns(" +
         literal(kColumns) + ")..DM_setWhereClause('A <> ''x'''))")
            .c_str());
  }
};

TEST_F(MiningDataTest, DefinitionsChangesAndReadingsGiveTheirResultOrTheirMessage) {
  const std::string t = "<DataMining><MiningData tableName=\"CUSTOMERS\"></MiningData></DataMining>";
  const std::string columns3 = "<Column alias=\"A\" name=\"A\" sqlType=\"VARCHAR\"></Column>"
                               "<Column alias=\"BB\" name=\"B\"></Column>"
                               "<Column alias=\"X\" name=\"X\" sqlType=\"DOUBLE\"></Column>";
  check({
            // A definition gives the same document on a null, empty or readable subject.
            {1, "$..DM_defMiningData('CUSTOMERS')", t, "", ""},
            {4, "$..DM_defMiningData('CUSTOMERS')", t, "", ""},
            {3, "$..DM_defMiningData('CUSTOMERS')..DM_getNumColumns()", "0", "", ""},
            {1, "$..DM_defMiningData('')", "<DataMining><MiningData tableName=\"\"></MiningData></DataMining>", "", ""},
            // A null table name: a null result, nothing reported.
            {1, "$..DM_defMiningData(CAST(NULL AS VARCHAR(10)))", "-", "", ""},
            {3, "$..DM_defMiningData(CAST(NULL AS VARCHAR(10)))", "-", "", ""},
            // Quotes and markup are escaped, never taken as the document's own.
            {1, "$..DM_defMiningData('a\"<b/>&''')",
             "<DataMining><MiningData tableName=\"a&quot;&lt;b/&gt;&amp;&apos;\"></MiningData></DataMining>", "", ""},
            // Columns and their count, names and aliases.
            {1, "$..DM_getNumColumns()", "0", "", ""},
            {4, "$..DM_getNumColumns()", "0", "", ""},
            {3, "$..DM_getNumColumns()", "3", "", ""},
            {2, "$..DM_getNumColumns()", "", "38M01", reported(1180)},
            {3, "$..DM_getColumnName(1)", "A", "", ""},
            {3, "$..DM_getColumnName(3)", "X", "", ""},
            {3, "$..DM_getColumnName(0)", "", "38M01", reported(1104)},
            {3, "$..DM_getColumnName(4)", "", "38M01", reported(1103, "4", "3")},
            // The number is used without looking at its indicator: a null one reads as 0.
            {3, "$..DM_getColumnName(CAST(NULL AS INTEGER))", "", "38M01", reported(1104)},
            {3, "$..DM_getFldAlias('B')", "BB", "", ""},
            {3, "$..DM_getFldAlias('b')", "", "38M01", reported(1105, "b")},
            {3, "$..DM_getFldAlias(CAST(NULL AS VARCHAR(10)))", "-", "", ""},
            {2, "$..DM_getFldAlias(CAST(NULL AS VARCHAR(10)))", "-", "", ""},
            {3, "$..DM_setFldAlias('A', 'Z')..DM_getFldAlias('A')", "Z", "", ""},
            {3, "$..DM_setFldAlias('A', CAST(NULL AS VARCHAR(10)))..DM_getFldAlias('A')", "A", "", ""},
            {3, "$..DM_setFldAlias('A', 'BB')", "", "38M01", reported(1101, "BB", "A")},
            {3, "$..DM_setFldAlias('Q', 'Z')", "", "38M01", reported(1105, "Q")},
            // A null field name or column list returns the subject byte for byte, without reading it.
            {2, "$..DM_setFldAlias(CAST(NULL AS VARCHAR(10)), 'Z')", "not <xml", "", ""},
            {2, "$..DM_setColumns(CAST(NULL AS VARCHAR(10)))", "not <xml", "", ""},
            {4, "$..DM_setColumns(CAST(NULL AS VARCHAR(10)))", "", "", ""},
            // A null subject has no bytes to return: the result is null.
            {1, "$..DM_setColumns(CAST(NULL AS VARCHAR(10)))", "-", "", ""},
            {1, "$..DM_setFldAlias(CAST(NULL AS VARCHAR(10)), 'Z')", "-", "", ""},
            {1, "$..DM_setColumns(" + literal(kColumns) + ")",
             "<DataMining><MiningData>" + columns3 + "</MiningData></DataMining>", "", ""},
            {3, "$..DM_setColumns('<Column alias=\"A\"/>')", "", "38M01", reported(1106)},
            {2, "$..DM_setColumns(" + literal(kColumns) + ")", "", "38M01", reported(1180)},
            // The where clause: set, read, removed.
            {3, "$..DM_getWhereClause()", "A <> 'x'", "", ""},
            {1, "$..DM_getWhereClause()", "-", "", ""},
            {3, "$..DM_setWhereClause(CAST(NULL AS VARCHAR(10)))..DM_getWhereClause()", "-", "", ""},
            {3, "$..DM_setWhereClause('')..DM_getWhereClause()", "", "", ""},
            {2, "$..DM_getWhereClause()", "", "38M01", reported(1180)},
            // A logical data specification from the columns.
            {3, "$..DM_genDataSpec()",
             "<LogicalDataSpec><MiningField name=\"A\" type=\"categorical\"></MiningField>"
             "<MiningField name=\"BB\" type=\"categorical\"></MiningField>"
             "<MiningField name=\"X\" type=\"numerical\"></MiningField></LogicalDataSpec>",
             "", ""},
            {1, "$..DM_genDataSpec()", "", "38M01", reported(1102)},
        },
        "V", "MD");
}

TEST_F(MiningDataTest, NamesUpTo127BytesAreReturnedAndLongerOnesRefused) {
  const std::string n127(127, 'n'), n128(128, 'm');
  run(("INSERT INTO V VALUES (5, VEKMX.DM_MiningData()..DM_setColumns(" +
       literal("<Column name=\"" + n127 + "\" alias=\"" + n127 + "\"/><Column name=\"" + n128 + "\" alias=\"" + n128 +
               "\"/>") +
       "))")
          .c_str());
  check({{5, "$..DM_getColumnName(1)", n127, "", ""},
         {5, "$..DM_getColumnName(2)", "", "38M01", reported(5003, "128", "128")},
         {5, "$..DM_getFldAlias(" + literal(n127) + ")", n127, "", ""},
         {5, "$..DM_getFldAlias(" + literal(n128) + ")", "", "38M01", reported(5003, "128", "128")}},
        "V", "MD");
}

TEST_F(MiningDataTest, ADocumentOfExactlyTheCapacityIsReturnedAndOneByteMoreRefused) {
  // A subject near the capacity (153,600 bytes), then a where clause that makes the result just fit.
  std::string columns;
  for (int i = 0; i < 1050; ++i) {
    std::string name = "COLUMN_" + std::string(40, 'c') + std::to_string(10000 + i);
    columns += "<Column alias=\"" + name + "\" name=\"" + name + "\"></Column>";
  }
  run(("INSERT INTO V VALUES (6, " + literal("<DataMining><MiningData tableName=\"T\">" + columns +
                                             "</MiningData></DataMining>") +
       ")")
          .c_str());
  Outcome one = query("SELECT LENGTH(MD..DM_setWhereClause('w')..XMLDATA) FROM V WHERE ID = 6");
  ASSERT_EQ(one.state, "") << one.text;
  const long base = std::stol(one.value) - 1;
  ASSERT_GT(base, 153600 - 32000);
  ASSERT_LT(base, 153600);
  const std::string fits(static_cast<size_t>(153600 - base), 'w');
  Outcome exact = query("SELECT LENGTH(MD..DM_setWhereClause('" + fits + "')..XMLDATA) FROM V WHERE ID = 6");
  EXPECT_EQ(exact.value, "153600");
  EXPECT_EQ(exact.state, "") << exact.text;
  Outcome over = query("SELECT MD..DM_setWhereClause('" + fits + "w') FROM V WHERE ID = 6");
  EXPECT_EQ(over.state, "38M01");
  EXPECT_EQ(over.text, "[ORX] " + reported(5000, "153601", "153600"));
  EXPECT_EQ(over.value, "");
}

} // namespace
} // namespace settings_test

namespace settings_test {
namespace {

TEST_F(MiningDataTest, TraceLinesAtLevel4NameTheCallsInputsAndOutputs) {
  const std::string trace = traceOf("SELECT MD..DM_getNumColumns() FROM V WHERE ID = 4", [&] {
    query("SELECT MD..DM_getWhereClause() FROM V WHERE ID = 4");
    query("SELECT MD..DM_defMiningData('TT') FROM V WHERE ID = 4");
    query("SELECT MD..DM_defMiningData(CAST(NULL AS VARCHAR(10))) FROM V WHERE ID = 3");
    query("SELECT MD..DM_getNumColumns() FROM V WHERE ID = 3");
    query("SELECT MD..DM_setColumns(CAST(NULL AS VARCHAR(10))) FROM V WHERE ID = 2");
  });
  for (const char* line :
       {"udf_defMiningData returns NULL", "udf_defMiningData: xmlIn=",
        "udf_defMiningData: xmlOut=<DataMining><MiningData tableName=\"TT\"></MiningData></DataMining>",
        "udf_getNOColumns: rc after parse = 0", "udf_getNOColumns: rc=0, num=3", "udf_getNOColumns: *pOut=3",
        "udf_setColumns: NULL input, xmlOut=not <xml"})
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
}

} // namespace
} // namespace settings_test
