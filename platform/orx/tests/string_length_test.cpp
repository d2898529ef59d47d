// Declared lengths of character and bit-data columns: a value longer than CHAR(n) or VARCHAR(n) (bytes
// of its UTF-8 text or binary value) fails with SQLSTATE 22001 and changes nothing, whichever way it is
// written: literals, bound markers, parameter arrays, UPDATE, INSERT ... SELECT, an added column.
#include "platform/orx/tests/cli_fixture.h"

#include <string>

using namespace orx_test;

namespace {

class StringLengthTest : public CliTest {
protected:
  void SetUp() override {
    CliTest::SetUp();
    run("CREATE TABLE L (V VARCHAR(5), C CHAR(3), B CHAR(4) FOR BIT DATA, N INTEGER)");
  }
  SQLINTEGER rows() { return count("SELECT COUNT(*) FROM L"); }
};

TEST_F(StringLengthTest, LiteralsLongerThanTheColumnFailAndInsertNothing) {
  struct Case {
    const char* values;
    bool fits;
  };
  const Case cases[] = {
      {"('abcde', NULL, NULL, 1)", true},                  // exactly the length
      {"('abcdef', NULL, NULL, 1)", false},                // one byte over
      {"('\xC3\xA9\xC3\xA9x', NULL, NULL, 1)", true},      // 3 characters, 5 bytes
      {"('\xC3\xA9\xC3\xA9\xC3\xA9', NULL, NULL, 1)", false}, // 3 characters, 6 bytes
      {"(NULL, NULL, NULL, 1)", true},
      {"('', 'abc', NULL, 1)", true},
      {"(NULL, 'abcd', NULL, 1)", false},
      {"(NULL, NULL, x'01020304', 1)", true},
      {"(NULL, NULL, x'0102030405', 1)", false},
      {"('a', 'b', NULL, 1), ('abcdefgh', 'c', NULL, 2)", false}, // the good row is not kept either
  };
  for (const Case& c : cases) {
    SQLINTEGER before = rows();
    std::string text = std::string("INSERT INTO L VALUES ") + c.values;
    SQLRETURN rc = exec(text.c_str());
    if (c.fits) {
      EXPECT_EQ(rc, SQL_SUCCESS) << text << ": " << last.text;
      EXPECT_EQ(rows(), before + 1) << text;
    } else {
      EXPECT_EQ(rc, SQL_ERROR) << text;
      EXPECT_EQ(last.state, "22001") << text << ": " << last.text;
      EXPECT_EQ(rows(), before) << text;
    }
  }
}

TEST_F(StringLengthTest, BoundMarkersAndParameterArrays) {
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, sql("INSERT INTO L (V, B) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
  char texts[3][8] = {"abc", "abcdef", "ab"};
  unsigned char bytes[3][5] = {{1, 2, 3, 4, 0}, {1, 2, 3, 4, 0}, {1, 2, 3, 4, 5}};
  SQLINTEGER textLengths[3] = {SQL_NTS, SQL_NTS, SQL_NTS}, byteLengths[3] = {4, 4, 5};
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 5, 0, texts, 8, textLengths);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BINARY, 4, 0, bytes, 5, byteLengths);

  // Row 2 has a 6-byte text: the whole array fails, no row is kept.
  SQLParamOptions(stmt, 3, nullptr);
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  EXPECT_EQ(firstDiag(nullptr, nullptr, stmt).state, "22001");
  EXPECT_EQ(rows(), 0);

  // Row 3 alone has a 5-byte binary value for CHAR(4) FOR BIT DATA.
  std::strcpy(texts[1], "abcde");
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  Diag diag = firstDiag(nullptr, nullptr, stmt);
  EXPECT_EQ(diag.state, "22001");
  EXPECT_NE(diag.text.find("column B"), std::string::npos) << diag.text;
  EXPECT_EQ(rows(), 0);

  SQLParamOptions(stmt, 2, nullptr);
  EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
  EXPECT_EQ(rows(), 2);
  SQLFreeStmt(stmt, SQL_DROP);
}

TEST_F(StringLengthTest, UpdatesCopiesAndAddedColumnsAreChecked) {
  run("INSERT INTO L (V, C, N) VALUES ('ab', 'x', 1), ('abcd', 'y', 2)");
  run("CREATE TABLE WIDE (V VARCHAR(40))");
  run("INSERT INTO WIDE VALUES ('short'), ('much longer than five')");

  struct Case {
    const char* statement;
    const char* sqlstate; // "" for success
  };
  const Case cases[] = {
      {"UPDATE L SET V = V || 'xy'", "22001"},            // only 'abcd' grows too long: no row changes
      {"UPDATE L SET C = 'abcd' WHERE N = 1", "22001"},
      {"INSERT INTO L (V) SELECT V FROM WIDE", "22001"},  // one of the copied rows is too long
      {"INSERT INTO L (V) SELECT V FROM WIDE WHERE V = 'short'", ""},
      {"ALTER TABLE L ADD COLUMN W VARCHAR(2)", ""},
      {"INSERT INTO L (W) VALUES ('abc')", "22001"},
      {"INSERT INTO L (W) VALUES ('ab')", ""},
  };
  for (const Case& c : cases) {
    SQLINTEGER before = rows();
    SQLRETURN rc = exec(c.statement);
    if (*c.sqlstate) {
      EXPECT_EQ(rc, SQL_ERROR) << c.statement;
      EXPECT_EQ(last.state, c.sqlstate) << c.statement << ": " << last.text;
      EXPECT_EQ(rows(), before) << c.statement;
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS) << c.statement << ": " << last.state << " " << last.text;
    }
  }
  // Every refused update left the rows as they were.
  EXPECT_EQ(count("SELECT COUNT(*) FROM L WHERE V IN ('ab', 'abcd') AND C IN ('x', 'y')"), 2);
}

} // namespace
