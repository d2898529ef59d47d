// The database input cursor on a real ORX database file: both constructors over a 10,000-row table
// (read, counted, skipped, rewound), the row-set geometry, row-by-row fetching of a release-1
// server, NULL, blank and replacement values, rejected rows, where lines and the record limit,
// names that cannot change a statement, and the partitioning-key columns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/buffer.h"
#include "common/number_text.h"
#include "db/records/orx_cursor.h"
#include "db/records/tests/orx_fixture.h"

namespace {

using db_test::sql;

// Fixture with one builder for each constructor of the cursor, by names and by stream, and with a
// bulk insert over the raw connection for the large tables.
class OrxCursorTest : public records_test::OrxTest {
protected:
  // TRAIN: ID 1..n, AGE = ID % 90, SEX 'M' for odd IDs else 'F', NAME 'n<ID>' (VARCHAR).
  void makeTrain(int n) {
    run("CREATE TABLE TRAIN (ID INTEGER, AGE DOUBLE, SEX CHAR(1), NAME VARCHAR(20))");
    // The values follow from the ID alone, so a test can work out the whole row from it: ID 95 has
    // AGE 5, SEX "M" and NAME "n95".
    insertRows("INSERT INTO TRAIN VALUES (?, ?, ?, ?)", n, [](int i, std::vector<std::string>& v) {
      v = {std::to_string(i), std::to_string(i % 90), i % 2 ? "M" : "F", "n" + std::to_string(i)};
    });
  }

  // Inserts n rows in one unit of work, each given as texts (the database converts them).
  template <class Fill>
  void insertRows(const char* text, int n, Fill fill) {
    // Without autocommit the rows are committed once at the end and not one by one, which matters
    // for 10,000 of them. A failed ASSERT in here leaves only this helper; the calling test goes
    // on.
    ASSERT_EQ(SQLSetConnectOption(raw, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    SQLHSTMT h = nullptr;
    ASSERT_EQ(SQLAllocStmt(raw, &h), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(h, sql(text), SQL_NTS), SQL_SUCCESS);
    std::vector<std::string> values;
    for (int i = 1; i <= n; ++i) {
      fill(i, values);
      // Binding stores addresses, not texts, and fill may have moved the strings, so the
      // parameters are bound again for every row. The values stay untouched until SQLExecute has
      // read them. No length is passed, so each text is taken up to its terminating null.
      for (size_t p = 0; p < values.size(); ++p)
        ASSERT_EQ(SQLBindParameter(h, static_cast<SQLUSMALLINT>(p + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                   40, 0, const_cast<char*>(values[p].c_str()), 0, nullptr),
                  SQL_SUCCESS);
      ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << i;
    }
    SQLFreeStmt(h, SQL_DROP);
    ASSERT_EQ(SQLTransact(env, raw, SQL_COMMIT), SQL_SUCCESS);
    // The connection is shared with the rest of the fixture, so autocommit goes back on, after the
    // commit has closed the unit of work.
    ASSERT_EQ(SQLSetConnectOption(raw, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
  }

  // A cursor from names; kinds in the order of the columns.
  std::unique_ptr<VEKORXDataCursorCS> byName(const char* table, std::vector<std::string> names,
                                             std::vector<VEK_FieldType> fieldKinds, short& rc) {
    // The lists are locals of this function, and so are the names passed with them, while the
    // cursor is returned and used later.
    VEKArray<VEKString> columns(VEKString(), 2);
    VEKArray<VEK_FieldType> kinds(VEK_FT_CATEGORICAL, 2);
    for (const std::string& n : names)
      columns.add(VEKString(n.c_str()));
    for (VEK_FieldType k : fieldKinds)
      kinds.add(k);
    VEKString name("CURSOR");
    VEKString schema;
    VEKString tableName(table);
    // A cursor comes back even when rc reports an error, so the caller must look at rc first.
    // Without names the column list is passed as null and not as an empty list.
    return std::make_unique<VEKORXDataCursorCS>(rc, name, db.get(), schema, tableName,
                                                names.empty() ? nullptr : &columns, &kinds, VEK_CT_1);
  }

  // A cursor from a parameter stream of the connection block and the given table block.
  static std::unique_ptr<VEKORXDataCursorCS> byStream(const std::string& block, short& rc) {
    VEKBuffer::clearAuxBuffer();
    // The connection lines are the same for each stream; the block begins with the table line and
    // should end with endofORXsettings, unless its absence is what is tested.
    std::istringstream in("dbname TESTDB\nend-of-database-setting\n" + block);
    char name[] = "STREAM";
    return std::make_unique<VEKORXDataCursorCS>(rc, in, name, VEK_CT_1);
  }

  // The field text a tool writes for a field of this kind.
  static std::string fieldText(VEK_FieldType kind) {
    // Callers put this text directly behind "single" or "multiple" and the next column name
    // directly behind it, so it has to bring its own separator in front and line end at the back.
    std::ostringstream out;
    if (kind == VEK_FT_CATEGORICAL) {
      VEKCategoricalField("F", 1, kind).writeParFormat(out, 0);
    } else {
      VEKNumericField("F", 10, kind).writeParFormat(out, 0);
    }
    return out.str();
  }

  // An argument left out is null and isn't compared, so a call can check the number alone.
  static void expectLastMessage(long number, const char* a1 = nullptr, const char* a2 = nullptr) {
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), number);
    if (a1 != nullptr) {
      EXPECT_STREQ(VEKMsg::getLastMessageArg1().c_str(), a1);
    }
    if (a2 != nullptr) {
      EXPECT_STREQ(VEKMsg::getLastMessageArg2().c_str(), a2);
    }
  }
};

double numberOf(VEKDataInput& in, const char* name) {
  // A missing value fails the test with the field's name and returns -1, so the caller's
  // arithmetic still goes on.
  double v = -1;
  EXPECT_TRUE(in.findField(name)->getValueReal(v)) << name;
  return v;
}

std::string textOf(VEKDataInput& in, const char* name) {
  // Looks only at the text and not at whether the value is valid. "<null>" appears only if no text
  // was supplied; a missing text may also come as an empty one, as the NULL cases below show.
  const char* t = nullptr;
  in.findField(name)->getValueText(t);
  return t != nullptr ? t : "<null>";
}

TEST_F(OrxCursorTest, TenThousandRowsReadCountedSkippedAndRewoundThroughBothConstructors) {
  makeTrain(10000);
  short rc = -1;
  auto named = byName("TRAIN", {"ID", "AGE", "SEX", "NAME"},
                      {VEK_FT_NUMERIC, VEK_FT_CONTINUOUS, VEK_FT_CATEGORICAL, VEK_FT_CATEGORICAL}, rc);
  ASSERT_EQ(rc, 0);
  // SQL promises no order without this clause, and the checks after the skips depend on row k
  // having ID k.
  named->setOrderByClause("ORDER BY \"ID\"");
  // The columns match those of the cursor made by name, except that NAME is declared multiple
  // here.
  std::string block = "table TRAIN\nnumberOfColumns 4\nID\nnum single" + fieldText(VEK_FT_NUMERIC) +
                      "AGE\ncont single" + fieldText(VEK_FT_CONTINUOUS) + "SEX\ncat single" +
                      fieldText(VEK_FT_CATEGORICAL) + "NAME\ncat multiple" + fieldText(VEK_FT_CATEGORICAL) +
                      "orderClause 1\nORDER BY \"ID\"\nendofORXsettings\n";
  auto streamed = byStream(block, rc);
  ASSERT_EQ(rc, 0);
  // Both cursors go through the same steps, so a difference between the constructors shows as a
  // failure under the name of one of them.
  for (VEKORXDataCursorCS* cursor : {named.get(), streamed.get()}) {
    SCOPED_TRACE(cursor->getName());
    EXPECT_EQ(cursor->getState(), VEK_CLOSED);
    EXPECT_EQ(cursor->getInputType(), VEKDataInput::VEK_IT_DATABASE);
    EXPECT_EQ(std::string(cursor->getLocator().c_str()), std::string(cursor->getTableDescr()->getSchema()) + ".TRAIN");
    // Asked before open, so the number comes from a count and not from rows already fetched.
    EXPECT_EQ(cursor->getInputSize(), 10000);
    ASSERT_EQ(cursor->open(), 0);
    long n = 0;
    double idSum = 0;
    // Collects the comparisons of 10,000 rows into one flag, so an error gives one failure instead
    // of thousands.
    bool valuesMatch = true;
    while (cursor->getNextRecord()) {
      ++n;
      double id = numberOf(*cursor, "ID");
      idSum += id;
      int i = static_cast<int>(id);
      valuesMatch = valuesMatch && numberOf(*cursor, "AGE") == i % 90 &&
                    textOf(*cursor, "SEX") == (i % 2 ? "M" : "F") && textOf(*cursor, "NAME") == "n" + std::to_string(i);
    }
    EXPECT_EQ(n, 10000);
    // 10000 * 10001 / 2 = 50,005,000. The count alone would miss one row read twice in place of
    // another.
    EXPECT_EQ(idSum, 10000.0 * 10001 / 2);
    EXPECT_TRUE(valuesMatch);
    EXPECT_EQ(cursor->getState(), VEK_END_OF_TABLE);
    expectLastMessage(2318, "10000", "0");

    ASSERT_EQ(cursor->rewind(), 0);
    // Skipping 4999 rows from the start leaves ID 5000 as the next one.
    ASSERT_TRUE(cursor->skipRecord(4999));
    ASSERT_TRUE(cursor->getNextRecord());
    EXPECT_EQ(numberOf(*cursor, "ID"), 5000);
    // From 5000 the skip passes 5001 to 8000, so the next read gives 8001.
    ASSERT_TRUE(cursor->skipRecord(3000)); // across a row-set boundary
    ASSERT_TRUE(cursor->getNextRecord());
    EXPECT_EQ(numberOf(*cursor, "ID"), 8001);
    // After 8001 only 1999 rows are left. The skip fails and uses them up, so the cursor stands at
    // the end of the table.
    EXPECT_FALSE(cursor->skipRecord(5000));
    EXPECT_EQ(cursor->getState(), VEK_END_OF_TABLE);
    cursor->close();
    EXPECT_EQ(cursor->getState(), VEK_CLOSED);
  }
  // The shared database object counts its connects; 0 means that counting, opening and closing by
  // both cursors have given back what they took.
  EXPECT_EQ(db->getConnectCount(), 0);
}

TEST_F(OrxCursorTest, RowsOf36BytesComeInSetsOf2777AndThe2778thReadFetchesAgain) {
  run("CREATE TABLE T36 (A CHAR(31))");
  insertRows("INSERT INTO T36 VALUES (?)", 3000, [](int i, std::vector<std::string>& v) { v = {std::to_string(i)}; });
  short rc = -1;
  auto cursor = byName("T36", {"A"}, {VEK_FT_CATEGORICAL}, rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(cursor->open(), 0);
  EXPECT_EQ(cursor->getRowLength(), 36);
  // 2777 rows of 36 bytes take 99,972 bytes, and one more would bring the set to 100,008.
  EXPECT_EQ(cursor->getRowSetSize(), 2777u);
  // The open itself has fetched the first set, before any record is asked for.
  EXPECT_EQ(cursor->getFetchCount(), 1);
  for (int i = 0; i < 2777; ++i)
    ASSERT_TRUE(cursor->getNextRecord());
  // The whole first set was delivered from memory: still one fetch after 2777 reads.
  EXPECT_EQ(cursor->getFetchCount(), 1);
  EXPECT_EQ(textOf(*cursor, "A"), "2777");
  ASSERT_TRUE(cursor->getNextRecord());
  EXPECT_EQ(cursor->getFetchCount(), 2);
  // The second set is only partly filled, with the 223 rows left of 3000.
  EXPECT_EQ(cursor->getRowsInSet(), 3000u - 2777u);
  EXPECT_EQ(textOf(*cursor, "A"), "2778");
}

TEST_F(OrxCursorTest, AReleaseOneServerIsReadRowByRow) {
  makeTrain(20);
  const char* old = std::getenv("ORX_DBMS_RELEASE");
  // The text is copied because setenv may make the pointer from getenv invalid. The pointer itself
  // serves only to tell later whether the variable was set.
  std::string saved = old != nullptr ? old : "";
  // Set before the cursor is made, so that whatever it learns of the server's release already
  // follows this value.
  setenv("ORX_DBMS_RELEASE", "01.02.0000", 1);
  short rc = -1;
  auto cursor = byName("TRAIN", {"ID", "SEX"}, {VEK_FT_NUMERIC, VEK_FT_CATEGORICAL}, rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(cursor->open(), 0);
  EXPECT_EQ(cursor->getRowSetSize(), 1u);
  long n = 0;
  while (cursor->getNextRecord())
    ++n;
  EXPECT_EQ(n, 20);
  EXPECT_EQ(cursor->getFetchCount(), 21); // one per row and the one that found the end
  cursor->close();
  // The environment belongs to the whole process, so later tests would see the old release. A
  // variable that was not set is removed again, which is different from setting it to an empty
  // text.
  if (old != nullptr)
    setenv("ORX_DBMS_RELEASE", saved.c_str(), 1);
  else
    unsetenv("ORX_DBMS_RELEASE");
}

TEST_F(OrxCursorTest, NullsBlanksAndReplacementValues) {
  run("CREATE TABLE NB (K INTEGER, N DOUBLE, C CHAR(5), V VARCHAR(8))");
  // Puts blanks next to NULL: row 1 has a blank CHAR and a NULL VARCHAR, row 3 a NULL CHAR and an
  // empty VARCHAR.
  run("INSERT INTO NB VALUES (1, NULL, '     ', NULL), (2, 2.5, 'ab   ', 'x  '), (3, NULL, NULL, '')");
  struct Case {
    const char* numericReplacement; // null: none
    const char* textReplacement;
    std::vector<std::string> expected; // per row: N (value or "missing"), C, V as "text/valid"
  };
  // A blank or empty text is a valid value, "/1", and only NULL is missing, "/0". Replacements
  // therefore touch NULL alone: with "?" the blank C of row 1 stays empty while its V becomes "?".
  // "abc" is no number, so in the last case N stays missing as if no replacement were given.
  const Case cases[] = {
      {nullptr, nullptr, {"missing |/1|/0", "2.5|ab/1|x/1", "missing |/0|/1"}},
      {"0", "?", {"0|/1|?/1", "2.5|ab/1|x/1", "0|?/1|/1"}},
      {"abc", nullptr, {"missing |/1|/0", "2.5|ab/1|x/1", "missing |/0|/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numericReplacement != nullptr ? c.numericReplacement : "none");
    short rc = -1;
    auto cursor = byName("NB", {"N", "C", "V"}, {VEK_FT_CONTINUOUS, VEK_FT_CATEGORICAL, VEK_FT_CATEGORICAL}, rc);
    ASSERT_EQ(rc, 0);
    // K serves only for the order and isn't among the fields read.
    cursor->setOrderByClause("ORDER BY \"K\"");
    // The replacements are set before the open, which already fetches rows.
    cursor->findField("N")->setReplacementOfMissingValues(c.numericReplacement);
    cursor->findField("C")->setReplacementOfMissingValues(c.textReplacement);
    cursor->findField("V")->setReplacementOfMissingValues(c.textReplacement);
    ASSERT_EQ(cursor->open(), 0);
    for (const std::string& expected : c.expected) {
      ASSERT_TRUE(cursor->getNextRecord());
      double n = 0;
      std::string row;
      // Builds one text per record, such as "2.5|ab/1|x/1". The word for a missing number ends in
      // a blank, and so do the expected texts.
      if (cursor->findField("N")->getValueReal(n)) {
        std::ostringstream number;
        number << n;
        row = number.str();
      } else {
        row = "missing ";
      }
      for (const char* name : {"C", "V"})
        row += "|" + textOf(*cursor, name) + "/" + std::to_string(cursor->findField(name)->isValidValue());
      EXPECT_EQ(row, expected);
    }
  }
}

TEST_F(OrxCursorTest, OnlyTrailingBlanksAreTrimmedFromTexts) {
  // Blanks before and between the characters stay, and so do tabs; a text that fills its column and
  // a number read as a category come whole.
  run("CREATE TABLE TB (K INTEGER, V VARCHAR(12))");
  run("INSERT INTO TB VALUES (1, ' a  b  '), (2, '	x 	  '), (3, 'abcdefghijkl'), (4, '            '), "
      "(5, 'z'), (-60, ' ')");
  short rc = -1;
  auto cursor = byName("TB", {"K", "V"}, {VEK_FT_CATEGORICAL, VEK_FT_CATEGORICAL}, rc);
  ASSERT_EQ(rc, 0);
  cursor->setOrderByClause("ORDER BY \"K\" DESC");
  ASSERT_EQ(cursor->open(), 0);
  std::vector<std::string> rows;
  // The closing bar makes blanks at the end of V visible in the comparison.
  while (cursor->getNextRecord())
    rows.push_back(textOf(*cursor, "K") + "|" + textOf(*cursor, "V") + "|");
  // In row 2 the trimming stops at the last tab, so the blank before it stays. Row 4 holds twelve
  // blanks, the full width of the column, and comes out empty.
  EXPECT_EQ(rows, (std::vector<std::string>{"5|z|", "4||", "3|abcdefghijkl|", "2|\tx \t|", "1| a  b|", "-60||"}));
}

TEST_F(OrxCursorTest, AnEmptyTableFailsTheOpenAndRejectedRowsAreCounted) {
  run("CREATE TABLE EMPTY (A DOUBLE)");
  short rc = -1;
  auto empty = byName("EMPTY", {"A"}, {VEK_FT_CONTINUOUS}, rc);
  ASSERT_EQ(rc, 0);
  // An empty table is reported by the open itself, not by the first read, and the message carries
  // schema and table.
  EXPECT_EQ(empty->open(), -2);
  EXPECT_EQ(empty->getState(), VEK_FAIL);
  expectLastMessage(2320, empty->getTableDescr()->getSchema(), "EMPTY");
  // The failed open has also given back its connection.
  EXPECT_EQ(db->getConnectCount(), 0);

  run("CREATE TABLE BAD (K INTEGER, V VARCHAR(10))");
  // "abc" and "x" are no numbers, and 1e999 is far beyond the largest double, about 1.8e308, so
  // none of the three texts can become a value.
  run("INSERT INTO BAD VALUES (1, 'abc'), (2, '1e999'), (3, 'x')");
  auto bad = byName("BAD", {"V"}, {VEK_FT_CONTINUOUS}, rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(bad->open(), 0);
  // One call goes past all three rejected rows and then finds the end. The result is the end of
  // the table and not a failure; only the counters tell that rows were dropped.
  EXPECT_FALSE(bad->getNextRecord());
  EXPECT_EQ(bad->getState(), VEK_END_OF_TABLE);
  EXPECT_EQ(bad->getRowsFetched(), 3);
  EXPECT_EQ(bad->getRowsRejected(), 3);
  bad->close();

  run("INSERT INTO BAD VALUES (4, '4.5'), (5, '7')");
  auto mixed = byName("BAD", {"V"}, {VEK_FT_CONTINUOUS}, rc);
  mixed->setOrderByClause("ORDER BY \"K\"");
  ASSERT_EQ(mixed->open(), 0);
  std::vector<double> read;
  // The rejected rows lie before the good ones in the order of K and are passed over without
  // ending the loop.
  while (mixed->getNextRecord())
    read.push_back(numberOf(*mixed, "V"));
  EXPECT_EQ(read, (std::vector<double>{4.5, 7}));
  EXPECT_EQ(mixed->getRowsRejected(), 3);
}

TEST_F(OrxCursorTest, WhereLinesAreJoinedWithBlanksAndTheRecordLimitCapsTheCount) {
  makeTrain(100);
  short rc = -1;
  std::string block = "table TRAIN\nnumberOfColumns 2\nAGE\ncont single" + fieldText(VEK_FT_CONTINUOUS) +
                      "SEX\ncat single" + fieldText(VEK_FT_CATEGORICAL) +
                      "whereClause 2\nAGE > 30\nAND SEX = 'M'\nendofORXsettings\n";
  auto cursor = byStream(block, rc);
  ASSERT_EQ(rc, 0);
  // A blank follows each line, the last one included. It keeps "30" and "AND" apart, and is the
  // reason for the one at the end.
  EXPECT_STREQ(cursor->getWhereClause(), "AGE > 30 AND SEX = 'M' ");
  EXPECT_EQ(cursor->getOrderClause(), nullptr);
  // (89 - 31) / 2 + 1 = 30. From ID 90 on the AGE starts again at 0 and reaches only 10 at ID 100,
  // so no later row qualifies.
  EXPECT_EQ(cursor->getInputSize(), 30); // odd IDs 31..89
  ASSERT_EQ(cursor->open(), 0);
  long n = 0;
  while (cursor->getNextRecord()) {
    ++n;
    EXPECT_GT(numberOf(*cursor, "AGE"), 30);
    EXPECT_EQ(textOf(*cursor, "SEX"), "M");
  }
  EXPECT_EQ(n, 30);
  EXPECT_EQ(cursor->getInputSize(), 30); // the rows fetched, now that the end was reached
  cursor->close();

  auto limited = byName("TRAIN", {}, {}, rc);
  ASSERT_EQ(rc, 0);
  limited->setRecordLimit(10);
  // The table has 100 rows; the limit holds for the number reported before the open as well as for
  // the rows delivered below.
  EXPECT_EQ(limited->getInputSize(), 10);
  ASSERT_EQ(limited->open(), 0);
  n = 0;
  while (limited->getNextRecord())
    ++n;
  EXPECT_EQ(n, 10);
}

TEST_F(OrxCursorTest, BadBlocksAndNamesAreRefusedWithTheirMessages) {
  makeTrain(3);
  struct Case {
    const char* block;
    long message;
  };
  // The blocks fail at different stages: wrong keywords and kinds while reading, unknown tables
  // and columns when they are looked up. A block without its end line gets 2001 like a wrong
  // keyword. In the last case the semicolon makes the two lines more than one clause, and 2362 is
  // the answer.
  const Case cases[] = {
      {"tabel TRAIN\nallcolumns\nendofORXsettings\n", 2001},
      {"table NOSUCH\nallcolumns\nendofORXsettings\n", 2305},
      {"table TRAIN\nnumberOfColumns 1\nNOSUCH\ncont single\n precision 10\nendofORXsettings\n", 2308},
      {"table TRAIN\nnumberOfColumns 1\nAGE\nreal single\n precision 10\nendofORXsettings\n", 2002},
      {"table TRAIN\nnumberOfColumns 1\nAGE\ncont some\n precision 10\nendofORXsettings\n", 2002},
      // A count far beyond the columns given: nothing is reserved for it, the end line is no column.
      {"table TRAIN\nnumberOfColumns 2147483647\nAGE\ncont single\n precision 10\nendofORXsettings\n", 2308},
      {"table TRAIN\nallcolumns\nwhereClause 1\nAGE > 3\n", 2001},
      {"table TRAIN\nallcolumns\nwhereClause 2\nAGE > 3;\nDELETE FROM TRAIN\nendofORXsettings\n", 2362},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    VEKMsg::resetMessage();
    short rc = 0;
    auto cursor = byStream(c.block, rc);
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(VEKMsg::getLastMessageNumber(), c.message);
    // A refused cursor exists but is closed, not in the failure state that a failed open leaves.
    EXPECT_EQ(cursor->getState(), VEK_CLOSED);
  }
  // Names from outside reach the statements only as identifiers or literals.
  short rc = 0;
  VEKMsg::resetMessage();
  // If the name were simply put between quotes, its own quote would end the identifier and the
  // rest would run as a statement. It is looked up as one odd name and gets the same message as a
  // table that doesn't exist.
  auto hostile = byName("TRAIN\"; DROP TABLE \"TRAIN", {}, {}, rc);
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2305);
  // The same for a column: the text is compared with the names of the table as a whole and refused
  // like an unknown column.
  auto column = byName("TRAIN", {"AGE\" FROM \"TRAIN\" --"}, {VEK_FT_CONTINUOUS}, rc);
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2308);
  // Counts over the fixture's own connection that TRAIN still has its three rows.
  EXPECT_EQ(count("SELECT COUNT(*) FROM TRAIN"), 3);
  auto cursor = byName("TRAIN", {"AGE"}, {VEK_FT_CONTINUOUS}, rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(db->getConnectCount(), 0);
  // A where or order text stays one clause of the SELECT.
  struct Clause {
    const char* text;
    short rc;
  };
  // Semicolons and comment signs are refused only outside quotes: 'a;b', 'x--y' and "A--B" pass. A
  // literal left open is refused, and so is a closing parenthesis without its opening one. UNION
  // counts only as a whole word, so REUNION_ID passes. Null is accepted as no clause.
  const Clause clauses[] = {
      {"\"SEX\" = 'a;b' AND \"NAME\" <> 'x--y'", 0}, {"\"A--B\" > 1", 0}, {"\"AGE\" > 3; DELETE FROM TRAIN", -2},
      {"\"AGE\" > 3 --", -2}, {"1 = 1 /* rest */", -2}, {"\"NAME\" = 'open", -2}, {nullptr, 0},
      // A set operation outside parentheses joins a second query to the cursor's; inside a
      // subquery, a literal or a name it is part of the clause.
      {"\"AGE\" > 3 UNION SELECT \"AGE\" FROM TRAIN", -2}, {"1 = 1 union all select 1 from TRAIN", -2},
      {"\"AGE\" > 3 INTERSECT SELECT 1", -2}, {"\"AGE\" > 3\nExcept SELECT 1", -2}, {"\"AGE\" > 3) UNION (SELECT 1", -2},
      {"\"AGE\" IN (SELECT \"AGE\" FROM TRAIN UNION SELECT 1)", 0}, {"\"SEX\" <> 'UNION'", 0},
      {"\"UNION\" = 1 OR REUNION_ID = 2", 0},
  };
  for (const Clause& c : clauses) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "null");
    // Both setters apply the same check, and they judge the form of the text only: "A--B" is
    // accepted although TRAIN has no such column.
    EXPECT_EQ(cursor->setWhereClause(c.text), c.rc);
    EXPECT_EQ(cursor->setOrderByClause(c.text), c.rc);
  }
  ASSERT_EQ(cursor->setWhereClause("\"AGE\" > 1"), 0);
  ASSERT_EQ(cursor->setWhereClause("\"AGE\" > 1; DROP TABLE TRAIN"), -2);
  EXPECT_EQ(VEKMsg::getLastMessageNumber(), 2362);
  // A refused text leaves the clause set before it in force.
  EXPECT_STREQ(cursor->getWhereClause(), "\"AGE\" > 1");
  // The AGE values are 1, 2 and 3, so the clause that was kept leaves two rows.
  EXPECT_EQ(cursor->getInputSize(), 2);
}

TEST_F(OrxCursorTest, PartitioningKeyColumnsAreReadAndCarriedIntoResults) {
  run("CREATE TABLE PT (A INTEGER, B INTEGER, C VARCHAR(5), V DOUBLE) PARTITIONING KEY (B, C)");
  run("INSERT INTO PT VALUES (1, 10, 'x', 0.5), (2, 20, 'y', 1.5)");
  short rc = -1;
  // Only A and V are asked for, so both columns of the partitioning key (B, C) are absent from the
  // block.
  std::string block = "table PT\nnumberOfColumns 2\nA\nnum single" + fieldText(VEK_FT_NUMERIC) +
                      "V\ncont single" + fieldText(VEK_FT_CONTINUOUS) + "endofORXsettings\n";
  auto cursor = byStream(block, rc);
  ASSERT_EQ(rc, 0);
  // The key columns B (an integer: categorical) and C were added as input fields.
  ASSERT_NE(cursor->findCategoricalField("B"), nullptr);
  ASSERT_NE(cursor->findCategoricalField("C"), nullptr);
  ASSERT_EQ(cursor->open(), 0);
  ASSERT_TRUE(cursor->getNextRecord());
  // B is an integer in the table but a categorical field here, so its value is read as the text
  // "10".
  EXPECT_EQ(textOf(*cursor, "B"), "10");
  EXPECT_EQ(textOf(*cursor, "C"), "x");
  cursor->close();

  VEKArray<char*> names(nullptr, 2);
  // The list holds strings made on the heap, which the test has to free itself at the end, the
  // appended one included.
  names.add(vekNewStr("A"));
  names.add(vekNewStr("B"));
  // B is already in the list, so only C is missing and gets appended as the third name.
  EXPECT_EQ(cursor->appendPartitioningKey(&names), 1);
  ASSERT_EQ(names.getCount(), 3);
  EXPECT_STREQ(names.get(2), "C");
  VEKArray<char*> empty(nullptr, 2);
  // An empty list is left empty instead of receiving the key, and further down it also passes as
  // containing the key.
  cursor->appendPartitioningKey(&empty);
  EXPECT_EQ(empty.getCount(), 2);
  VEKORXTableDescrCS* descr = cursor->getTableDescr();
  ASSERT_TRUE(db->DbConnect());
  ASSERT_TRUE(descr->initPDbManager(db.get())); // a manager lives on the handles of one connection
  EXPECT_EQ(descr->outPartKeyInFieldNames(&names), 1);
  EXPECT_EQ(descr->outPartKeyInFieldNames(&empty), 1);
  // remove hands the string back, so it is deleted here. With C gone the key is no longer complete
  // and the answer turns to 0.
  delete[] names.remove(2);
  EXPECT_EQ(descr->outPartKeyInFieldNames(&names), 0);
  EXPECT_EQ(descr->outPartKeyInInputTable(descr->getColumns()), 1);
  // Ends the connect made above for the manager, which must not be used beyond this point.
  db->DbTerminate();
  // Frees what is left in both lists, A and B; the third name was deleted when it was removed.
  for (VEKArray<char*>* list : {&names, &empty})
    for (long i = 0; i < list->getCount(); ++i)
      delete[] list->get(i);

  makeTrain(1);
  // TRAIN is created without a partitioning key, so the same question about its own columns is
  // answered with 0.
  auto plain = byName("TRAIN", {"ID"}, {VEK_FT_NUMERIC}, rc);
  ASSERT_EQ(rc, 0);
  ASSERT_TRUE(db->DbConnect());
  ASSERT_TRUE(plain->getTableDescr()->initPDbManager(db.get()));
  EXPECT_EQ(plain->getTableDescr()->outPartKeyInInputTable(plain->getTableDescr()->getColumns()), 0);
  db->DbTerminate();
}

} // namespace
