// The describe procedure through CALL on a real database: the mining-data document of a table's or a
// view's columns, names written escaped, the qualified and the unqualified table name, the result's
// size limit, and the failures that come back as SQLSTATE and message.
#include <cstring>

#include "engine/tests/procedure_fixture.h"

namespace engine_test {
namespace {

using orx_test::firstDiag;
using orx_test::sql;

constexpr size_t kResultRoom = 153600;

class DescribeTest : public ProcedureTest {
protected:
  //! CALL VEKMX.DM_GETMININGDATA with table (null: a null parameter): the result code, the document
  //! (or "<null>"), the diagnostic in last.
  SQLRETURN describe(const char* table, std::string& document) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    std::string name = table ? table : "";
    SQLINTEGER nameIndicator = table ? SQL_NTS : SQL_NULL_DATA;
    std::vector<char> result(kResultRoom + 1);
    SQLINTEGER resultIndicator = 0;
    EXPECT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 300, 0, name.data(), 0,
                               &nameIndicator),
              SQL_SUCCESS);
    EXPECT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CLOB, kResultRoom, 0, result.data(),
                               static_cast<SQLINTEGER>(result.size()), &resultIndicator),
              SQL_SUCCESS);
    SQLRETURN rc = SQLExecDirect(stmt, sql("CALL VEKMX.DM_GETMININGDATA(?, ?)"), SQL_NTS);
    last = firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    document = resultIndicator == SQL_NULL_DATA ? "<null>" : std::string(result.data());
    return rc;
  }
};

TEST_F(DescribeTest, TheColumnsOfATableOrViewInCatalogOrder) {
  run("CREATE TABLE S.T (A CHAR(4), B INTEGER)");
  run("CREATE TABLE S.W (N INTEGER, M VARCHAR(10))");
  run("CREATE VIEW S.V AS SELECT M, N FROM S.W");
  run("CREATE TABLE PLAIN (AGE SMALLINT, NAME VARCHAR(20), BORN DATE)");
  struct Case {
    const char* table;
    const char* document;
  } cases[] = {
      {"S.T", "<DataMining type=\"DM_MiningData\"><MiningData tableName=\"S.T\"><Column name=\"A\" alias=\"A\" "
              "sqlType=\"CHAR\"/><Column name=\"B\" alias=\"B\" sqlType=\"INTEGER\"/></MiningData></DataMining>"},
      {"S.V", "<DataMining type=\"DM_MiningData\"><MiningData tableName=\"S.V\"><Column name=\"M\" alias=\"M\" "
              "sqlType=\"VARCHAR\"/><Column name=\"N\" alias=\"N\" sqlType=\"INTEGER\"/></MiningData></DataMining>"},
      // Without a schema the table is the connection user's, and the name stays as given.
      {"PLAIN", "<DataMining type=\"DM_MiningData\"><MiningData tableName=\"PLAIN\"><Column name=\"AGE\" "
                "alias=\"AGE\" sqlType=\"SMALLINT\"/><Column name=\"NAME\" alias=\"NAME\" sqlType=\"VARCHAR\"/>"
                "<Column name=\"BORN\" alias=\"BORN\" sqlType=\"DATE\"/></MiningData></DataMining>"},
  };
  for (const Case& c : cases) {
    std::string document;
    EXPECT_EQ(describe(c.table, document), SQL_SUCCESS) << c.table << ": " << last.state << " " << last.text;
    EXPECT_EQ(document, c.document) << c.table;
  }
  // The document is one the mining-data value reads: its first column, its alias.
  std::string document;
  ASSERT_EQ(describe("S.T", document), SQL_SUCCESS);
  short rc = 0;
  VEKDMMiningData data(rc, VEK_CALLTYPE_ROUTINE, VEKString("DM_test"), VEKString::getDefaultLocale(), VEKString(),
                       VEKString(document.c_str()));
  ASSERT_EQ(data.parse(), 0);
  VEKString name;
  EXPECT_EQ(data.getColumnName(2, name), 0);
  EXPECT_STREQ(name.c_str(), "B");
}

TEST_F(DescribeTest, NamesAreWrittenEscapedAndReadBackUnchanged) {
  run("CREATE TABLE \"R&D\".\"A<B\" (\"A&B\" INTEGER, \"Q\"\"X\" INTEGER, \"it's\" INTEGER, \"a&lt;b\" INTEGER)");
  std::string document;
  ASSERT_EQ(describe("R&D.A<B", document), SQL_SUCCESS) << last.state << " " << last.text;
  EXPECT_EQ(document,
            "<DataMining type=\"DM_MiningData\"><MiningData tableName=\"R&amp;D.A&lt;B\">"
            "<Column name=\"A&amp;B\" alias=\"A&amp;B\" sqlType=\"INTEGER\"/>"
            "<Column name=\"Q&quot;X\" alias=\"Q&quot;X\" sqlType=\"INTEGER\"/>"
            "<Column name=\"it&apos;s\" alias=\"it&apos;s\" sqlType=\"INTEGER\"/>"
            "<Column name=\"a&amp;lt;b\" alias=\"a&amp;lt;b\" sqlType=\"INTEGER\"/></MiningData></DataMining>");
  short rc = 0;
  VEKDMMiningData data(rc, VEK_CALLTYPE_ROUTINE, VEKString("DM_test"), VEKString::getDefaultLocale(), VEKString(),
                       VEKString(document.c_str()));
  ASSERT_EQ(data.parse(), 0);
  const char* names[] = {"A&B", "Q\"X", "it's", "a&lt;b"};
  for (long i = 0; i < 4; ++i) {
    VEKString name;
    EXPECT_EQ(data.getColumnName(i + 1, name), 0);
    EXPECT_STREQ(name.c_str(), names[i]);
  }
}

TEST_F(DescribeTest, FailuresComeBackAsSQLSTATEAndMessage) {
  run("CREATE TABLE S.BLOBS (DOC BLOB(1K))");
  struct Case {
    const char* table;
    std::string message;
  } cases[] = {
      {nullptr, fullMessage(5400)},
      {"S.NOSUCH", fullMessage(2305, "S", "NOSUCH")},
      // A name is a name: text that tries to change the catalog queries names no table.
      {"S.BLOBS' OR '1'='1", fullMessage(2305, "S", "BLOBS' OR '1'='1")},
      // No column of a type the system reads.
      {"S.BLOBS", fullMessage(2306, "0")},
  };
  for (const Case& c : cases) {
    std::string document;
    const char* shown = c.table ? c.table : "null";
    EXPECT_EQ(describe(c.table, document), SQL_ERROR) << shown;
    EXPECT_EQ(last.state, "38M01") << shown;
    EXPECT_EQ(last.text, callMessage(c.message)) << shown;
  }
}

// Columns of INTEGER and one tuning column make a table whose document has exactly total bytes.
std::string tableOfDocumentSize(const std::string& table, size_t total) {
  const std::string qualified = "S." + table;
  const size_t fixed = std::strlen("<DataMining type=\"DM_MiningData\"><MiningData tableName=\"\">") + qualified.size() +
                       std::strlen("</MiningData></DataMining>");
  const size_t element = std::strlen("<Column name=\"\" alias=\"\" sqlType=\"\"/>");
  const size_t nameLength = 90;
  const size_t full = element + std::strlen("INTEGER") + 2 * nameLength;
  // The smallest last column: "LAST" and one more character, of the longer type.
  const size_t smallest = element + std::strlen("SMALLINT") + 2 * 5;
  std::string columns;
  size_t used = fixed;
  for (int i = 0; used + full + smallest <= total; ++i) {
    std::string name = "C" + std::to_string(i);
    columns += (i ? ", " : "") + name + std::string(nameLength - name.size(), 'X') + " INTEGER";
    used += full;
  }
  // The last column: a name of n characters and a type whose name has t characters fill the rest.
  const size_t rest = total - used - element;
  for (const char* type : {"INTEGER", "SMALLINT"}) {
    const size_t t = std::strlen(type);
    if ((rest - t) % 2 == 0)
      return "CREATE TABLE " + qualified + " (" + columns + ", LAST" + std::string((rest - t) / 2 - 4, 'Y') + " " +
             type + ")";
  }
  return "";
}

TEST_F(DescribeTest, TheDocumentMustBeShorterThanTheResult) {
  run(tableOfDocumentSize("FITS", kResultRoom - 1).c_str());
  run(tableOfDocumentSize("FULL", kResultRoom).c_str());
  std::string document;
  ASSERT_EQ(describe("S.FITS", document), SQL_SUCCESS) << last.state << " " << last.text;
  EXPECT_EQ(document.size(), kResultRoom - 1);
  EXPECT_EQ(describe("S.FULL", document), SQL_ERROR);
  EXPECT_EQ(last.state, "38M01");
  EXPECT_EQ(last.text, callMessage(fullMessage(5000, "153600", "153600")));
}

} // namespace
} // namespace engine_test
