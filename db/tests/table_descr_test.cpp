// Tests of the table and column description against real ORX database files: catalog reads (names
// with apostrophes, quotes and trailing blanks, distinct types, full-width lengths, the current
// user), the column type table, the statement texts, and the name helpers shared with common/.
#include "db/table_descr.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "common/number_text.h"
#include "db/database_descr_cs.h"
#include "db/tests/db_fixture.h"

using db_test::DbTest;

// Fixture for tests that need a table description on a live connection. The base fixture runs
// first and prepares the database, then a second connection to TESTDB is opened for the
// descriptions. Tests create tables through the base's exec and read them back through this
// connection, so the two sides work in separate units of work. A description from describe starts
// with a name and no columns; a test fills it with addAllColumns, or with initColumns followed by
// addColumn, before it asks for statement texts.
class TableTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    short rc = 0;
    connection = std::make_unique<VEKORXDatabaseDescrCS>(rc, 0, "TESTDB");
    ASSERT_EQ(1, connection->DbConnect());
  }
  void TearDown() override {
    // The connection ends before the base fixture cleans up. Descriptions local to a test body are
    // already gone here, so none is left holding the pointer that reset invalidates.
    connection->DbTerminate();
    connection.reset();
    DbTest::TearDown();
  }
  // Lends the fixture's connection to the description and reads nothing from the catalog yet, so
  // names of tables that do not exist are accepted here and show up in later calls.
  std::unique_ptr<VEKORXTableDescrCS> describe(const char* schema, const char* table) {
    auto t = std::make_unique<VEKORXTableDescrCS>(connection.get());
    t->setSchema(vekNewStr(schema));
    t->setTable(vekNewStr(table));
    return t;
  }
  // Kind, C type and buffer length of every column, "name:kind/ctype/length" joined by blanks.
  static std::string columns(const VEKORXTableDescrCS& t) {
    // An INTEGER column B that settled on kind 4 is written as "B:4/8/23", so one string
    // comparison checks the order, kind and buffer of a whole column list.
    std::string out;
    for (long i = 0; i < t.getColumns()->getCount(); ++i) {
      const VEKORXColumnDescr* c = t.getColumns()->get(i);
      out += (out.empty() ? "" : " ") + std::string(c->ivName.c_str()) + ":" + std::to_string(c->ivKind) +
             "/" + std::to_string(c->ivCType) + "/" + std::to_string(c->ivBufferLength);
    }
    return out;
  }
  std::string deleteText(VEKORXTableDescrCS& t, const char* condition) {
    char* text = nullptr;
    if (!t.buildDeleteStmt(&text, condition))
      return "<none>";
    std::string s = text;
    delete[] text;
    return s;
  }
  std::unique_ptr<VEKORXDatabaseDescrCS> connection;
};

// Quoting and escaping both drop trailing blanks but keep leading ones, while stripping removes
// both. Quoting doubles inner double quotes and escaping doubles apostrophes: "  O'Neil  " is
// escaped to "  O''Neil" and stripped to "O'Neil".
TEST(NameHelpers, QuoteEscapeSplitAndStrip) {
  struct {
    const char* in;
    const char* quoted;
    const char* escaped;
    const char* stripped;
  } cases[] = {
      {"T", "\"T\"", "T", "T"},
      {"My \"x\"  ", "\"My \"\"x\"\"\"", "My \"x\"", "My \"x\""},
      {"  O'Neil  ", "\"  O'Neil\"", "  O''Neil", "O'Neil"},
      {"", "\"\"", "", ""},
      {"x' OR '1'='1", "\"x' OR '1'='1\"", "x'' OR ''1''=''1", "x' OR '1'='1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_STREQ(c.quoted, vekQuoteIdentifier(c.in).c_str());
    // The old content proves that the helper replaces its target instead of appending to it.
    VEKString escaped("junk");
    vekEscapeSqlText(&escaped, c.in);
    EXPECT_STREQ(c.escaped, escaped.c_str());
    EXPECT_STREQ(c.stripped, vekStripBlanks(c.in).c_str());
  }
  // The split is at the first dot, so "A.B.C" gives schema "A" and table "B.C". Without a dot the
  // whole name is the table. Either part may come out empty.
  struct {
    const char* name;
    const char* schema;
    const char* table;
  } splits[] = {{"S.T", "S", "T"}, {"T", "", "T"}, {"A.B.C", "A", "B.C"}, {".T", "", "T"}, {"S.", "S", ""}};
  for (const auto& c : splits) {
    // Both targets start filled, so a name without a schema must actively clear the old value.
    VEKString schema("old");
    VEKString table("old");
    vekSplitQualifiedName(c.name, schema, table);
    EXPECT_STREQ(c.schema, schema.c_str()) << c.name;
    EXPECT_STREQ(c.table, table.c_str()) << c.name;
    // The pointer form accepts null for a part the caller does not want.
    VEKString table2;
    vekSplitQualifiedName(c.name, nullptr, &table2);
    EXPECT_STREQ(c.table, table2.c_str()) << c.name;
  }
}

// Runs checkType with a requested kind and checks the kind it settles on, the bound types, the
// buffer length and the select expression. Kind 3 leaves the choice to the column type: CHAR
// becomes kind 0 and INTEGER kind 4. In the rows with C type 8 the buffer is 23, whatever the
// column's length.
TEST(ColumnTypeTable, KindDecidesRowBufferAndExpression) {
  struct {
    const char* type;
    long length;
    unsigned kind;
    int ok;
    int newKind;
    short cType;
    short sqlType;
    // For C type 1 the buffer holds the longest text plus a terminator: CHAR(5) needs 5 + 1 = 6, a
    // SMALLINT such as -32768 needs 6 + 1 = 7, a DATE 10 + 1 = 11, and DECIMAL with 9 digits needs
    // 9 + 3 = 12 for sign, point and terminator.
    long buffer;
    // Dates and times fetched as numbers are converted by the server: DATE of kind 1 is selected
    // through DAYS, TIME of kind 2 through MIDNIGHT_SECONDS. Fetched as text they stay plain
    // columns. A null expression marks a row that checkType refuses; lower-case "varchar" is among
    // them because type names must match exactly.
    const char* expression;
  } cases[] = {
      {"CHAR", 5, 3, 1, 0, 1, 1, 6, "\"C\""},
      {"CHAR", 5, 1, 1, 1, 8, 1, 23, "\"C\""},
      {"VARCHAR", 32767, 0, 1, 0, 1, 12, 32768, "\"C\""},
      {"LONGVAR", 32700, 3, 1, 0, 1, -1, 32701, "\"C\""},
      {"INTEGER", 4, 3, 1, 4, 8, 4, 23, "\"C\""},
      {"INTEGER", 4, 5, 1, 5, 1, 4, 12, "\"C\""},
      {"SMALLINT", 2, 0, 1, 0, 1, 5, 7, "\"C\""},
      {"BIGINT", 8, 0, 1, 0, 1, -5, 21, "\"C\""},
      {"FLOAT", 8, 0, 1, 0, 1, 6, 22, "\"C\""},
      {"DOUBLE", 8, 0, 1, 0, 1, 8, 23, "\"C\""},
      {"REAL", 4, 2, 1, 2, 8, 7, 23, "\"C\""},
      {"DECIMAL", 9, 0, 1, 0, 1, 3, 12, "\"C\""},
      {"DECIMAL", 9, 3, 1, 4, 8, 3, 23, "\"C\""},
      {"DATE", 4, 3, 1, 0, 1, 9, 11, "\"C\""},
      {"DATE", 4, 1, 1, 1, 8, 9, 23, "DAYS (\"C\")"},
      {"TIMESTMP", 10, 4, 1, 4, 8, 11, 23, "DAYS (\"C\")"},
      {"TIMESTMP", 10, 3, 1, 0, 1, 11, 27, "\"C\""},
      {"TIME", 3, 2, 1, 2, 8, 10, 23, "MIDNIGHT_SECONDS (\"C\")"},
      {"TIME", 3, 0, 1, 0, 1, 10, 9, "\"C\""},
      {"BLOB", 1048576, 3, 0, 0, 0, 0, 0, nullptr},
      {"CLOB", 1048576, 0, 0, 0, 0, 0, 0, nullptr},
      {"GRAPHIC", 1, 1, 0, 0, 0, 0, 0, nullptr},
      {"varchar", 10, 0, 0, 0, 0, 0, 0, nullptr},
  };
  // This test has no fixture, so it sets up the message instance that checkType reports through.
  // The instance is given the address of this local, which must therefore stay alive until the
  // exit loop at the end.
  VEKLocale english(new icu::Locale("en", "US"));
  VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr,
               &english);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " kind " + std::to_string(c.kind));
    // Clears the previous row's message, so the number checked below can come from this row alone.
    VEKMsg::resetMessage();
    VEKORXColumnDescr column("C", c.type, nullptr, nullptr, 'Y', c.length, 0);
    column.ivKind = static_cast<int>(c.kind);
    EXPECT_EQ(c.ok, column.checkType(c.kind));
    if (!c.ok) {
      // With kind 3 the type itself is unusable and 2307 names column and type. With a stated
      // kind, 2322 also names what was wanted, "string" for kind 0 and "real" for kind 1.
      EXPECT_EQ(c.kind == 3 ? 2307 : 2322, VEKMsg::getLastMessageNumber());
      EXPECT_STREQ("C", VEKMsg::getLastMessageArg1().c_str());
      EXPECT_STREQ(c.type, VEKMsg::getLastMessageArg2().c_str());
      if (c.kind != 3) {
        EXPECT_STREQ(c.kind == 0 ? "string" : "real", VEKMsg::getLastMessageArg3().c_str());
      }
      continue;
    }
    EXPECT_EQ(c.newKind, column.ivKind);
    EXPECT_EQ(c.cType, column.ivCType);
    EXPECT_EQ(c.sqlType, column.ivSqlType);
    EXPECT_EQ(c.buffer, column.ivBufferLength);
    // The expression is taken after checkType, because it depends on the kind that call settles.
    VEKString expression;
    vekColumnExpression(&expression, &column);
    EXPECT_STREQ(c.expression, expression.c_str());
  }
  VEKMsg::resetMessage();
  VEKORXColumnDescr column("C", "CHAR", nullptr, nullptr, 'Y', 1, 0);
  long before = VEKMsg::getLastMessageNumber();
  EXPECT_EQ(0, column.checkType(6)); // no such kind: no message
  EXPECT_EQ(before, VEKMsg::getLastMessageNumber());
  VEKORXColumnDescr quoted("a\"b ", "INTEGER", nullptr, nullptr, 'N', 4, 0);
  VEKString expression;
  vekColumnExpression(&expression, &quoted);
  EXPECT_STREQ("\"a\"\"b \"", expression.c_str()); // a catalog name is used as it is
  // Removes every message instance, so that none set up with this test's locale outlives it.
  while (VEKMsg::instanceExists())
    VEKMsg::exit();
}

TEST_F(TableTest, ColumnsFromTheCatalogGiveTheStatementTexts) {
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE S.T (A CHAR(5), B INTEGER, C DATE)"));
  auto t = describe("S", "T");
  ASSERT_EQ(1, t->addAllColumns());
  // Kind 4 for B and kind 0 for A and C are what these types settle on when no kind is requested;
  // A's buffer is 5 + 1 = 6.
  EXPECT_EQ("A:0/1/6 B:4/8/23 C:0/1/11", columns(*t));

  char* select = nullptr;
  ASSERT_EQ(1, t->buildSelectStmt(&select, nullptr, nullptr));
  // The select list is not in catalog order: B, of kind 4, comes before the kind 0 columns A and
  // C. Code that binds fetched columns must follow this order, while the insert text below keeps
  // A, B, C.
  EXPECT_STREQ("SELECT \"B\", \"A\", \"C\" FROM \"S\".\"T\"  FOR FETCH ONLY", select);
  char* again = nullptr;
  // The condition and order given here have no effect, because the first text is returned again.
  // The same pointer comes back, so the caller must not free it.
  ASSERT_EQ(1, t->buildSelectStmt(&again, "B > 1", "ORDER BY B")); // built once and kept
  EXPECT_EQ(select, again);
  EXPECT_EQ(SQL_SUCCESS, exec(select));

  char* countText = nullptr;
  ASSERT_EQ(1, t->buildCountStmt(&countText, "B > 1"));
  EXPECT_STREQ("SELECT COUNT(*) FROM \"S\".\"T\"  WHERE B > 1 ", countText);
  // Running the text shows that the server accepts it; the table is empty, hence 0.
  EXPECT_EQ(0, count(countText));

  char* insert = nullptr;
  ASSERT_EQ(1, t->buildInsertStmt(&insert));
  EXPECT_STREQ("INSERT INTO \"S\".\"T\"  (\"A\", \"B\", \"C\"  ) VALUES ( ?, ?, ? )", insert);
  // Unlike the select text, the insert text is handed over to the caller.
  delete[] insert;

  EXPECT_EQ("DELETE FROM \"S\".\"T\"  WHERE CALLID = ?", deleteText(*t, "CALLID = ?"));
  EXPECT_EQ("DELETE FROM \"S\".\"T\" ", deleteText(*t, nullptr));
  EXPECT_STREQ("DATE", t->getLastColumnTypeName());
}

TEST_F(TableTest, SelectWithWhereAndOrderAndNumericDate) {
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE S.T (A CHAR(5), C DATE)"));
  auto t = describe("S", "T");
  // A stated count reserves no room beyond what the columns added need.
  ASSERT_EQ(1, t->initColumns(INT32_MAX));
  // INT32_MAX is accepted as a count but must not turn into an allocation of that size.
  EXPECT_LE(t->getColumns()->capacity, 1024);
  // Starting over with a count of 0 still lets columns be added, so the count is no upper limit.
  ASSERT_EQ(1, t->initColumns(0));
  ASSERT_EQ(1, t->addColumn("A"));
  ASSERT_EQ(1, t->getColumns()->get(0)->checkType(0));
  ASSERT_EQ(1, t->addColumn("C"));
  // Kind 1 asks for the date as a number. This puts C ahead of A in the select list and wraps it
  // in DAYS.
  ASSERT_EQ(1, t->getColumns()->get(1)->checkType(1));
  char* select = nullptr;
  ASSERT_EQ(1, t->buildSelectStmt(&select, "A = 'x'", "ORDER BY A"));
  EXPECT_STREQ("SELECT DAYS (\"C\"), \"A\" FROM \"S\".\"T\"  WHERE A = 'x' ORDER BY A FOR FETCH ONLY", select);
  EXPECT_EQ(SQL_SUCCESS, exec(select));
  // The insert text uses the plain column name even for C, since DAYS applies to fetching alone.
  EXPECT_EQ("INSERT INTO \"S\".\"T\"  (\"A\", \"C\"  ) VALUES ( ?, ? )", [&] {
    char* insert = nullptr;
    t->buildInsertStmt(&insert);
    std::string s = insert;
    delete[] insert;
    return s;
  }());
}

TEST_F(TableTest, NamesWithQuotesApostrophesAndBlanksAreExactAndInert) {
  // Inside quoted identifiers a doubled quote stands for one, so the table is named T"Q and its
  // second column say "hi".
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE \"O'S\".\"T\"\"Q\" (\"it's\" INTEGER, \"say \"\"hi\"\"\" VARCHAR(10))"));
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE S.OTHER (X INTEGER)"));
  auto t = describe("O'S  ", "T\"Q  "); // trailing blanks are not part of the name
  int exists = -1;
  ASSERT_EQ(1, t->tableExists(exists));
  EXPECT_EQ(1, exists);
  ASSERT_EQ(1, t->addAllColumns());
  EXPECT_EQ("it's:4/8/23 say \"hi\":0/1/11", columns(*t));
  EXPECT_EQ("DELETE FROM \"O'S\".\"T\"\"Q\"  WHERE 1 = 0", deleteText(*t, "1 = 0"));
  // The condition 1 = 0 matches no row, and a delete that touches none may be reported either way.
  SQLRETURN deleted = exec(deleteText(*t, "1 = 0").c_str());
  EXPECT_TRUE(deleted == SQL_SUCCESS || deleted == SQL_NO_DATA_FOUND) << deleted;
  char* select = nullptr;
  ASSERT_EQ(1, t->buildSelectStmt(&select, nullptr, nullptr));
  EXPECT_STREQ("SELECT \"it's\", \"say \"\"hi\"\"\" FROM \"O'S\".\"T\"\"Q\"  FOR FETCH ONLY", select);
  EXPECT_EQ(SQL_SUCCESS, exec(select));

  // These names would match S.OTHER, or rows in general, if an apostrophe in them could end the
  // literal in the catalog query. Each must be looked up as a literal name, and no such table
  // exists.
  struct {
    const char* schema;
    const char* table;
  } hostile[] = {
      {"S", "x' OR '1'='1"},
      {"S' OR 'a'='a", "OTHER"},
      {"S", "OTHER' --"},
  };
  for (const auto& h : hostile) {
    SCOPED_TRACE(std::string(h.schema) + "." + h.table);
    auto other = describe(h.schema, h.table);
    // Starting from -1 shows that the call itself writes 0. A table that does not exist is a
    // successful answer, not a failure.
    exists = -1;
    ASSERT_EQ(1, other->tableExists(exists));
    EXPECT_EQ(0, exists);
  }
}

TEST_F(TableTest, CatalogFailuresRaiseTheirMessages) {
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE S.T (A INTEGER, B BLOB(1K))"));
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE S.ONLYBLOB (B BLOB(1K))"));

  auto missing = describe("S", "NOSUCH");
  VEKMsg::resetMessage();
  EXPECT_EQ(0, missing->addAllColumns());
  EXPECT_EQ(2305, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("S", VEKMsg::getLastMessageArg1().c_str());
  EXPECT_STREQ("NOSUCH", VEKMsg::getLastMessageArg2().c_str());

  auto t = describe("S", "T");
  ASSERT_EQ(1, t->initColumns(2));
  VEKMsg::resetMessage();
  EXPECT_EQ(0, t->addColumn("NOPE"));
  EXPECT_EQ(2308, VEKMsg::getLastMessageNumber());
  EXPECT_STREQ("NOPE", VEKMsg::getLastMessageArg3().c_str());
  EXPECT_EQ(0, t->getColumns()->getCount());

  // Each name takes a slot of 129 bytes, so the second one starts at names + 129. The BLOB column
  // B counts here, although it cannot be fetched.
  char names[3 * 129];
  VEKMsg::resetMessage();
  EXPECT_EQ(0, t->getAllColumnNames(names, 3)); // the table has only two
  EXPECT_EQ(2305, VEKMsg::getLastMessageNumber());
  ASSERT_EQ(1, t->getAllColumnNames(names, 2));
  EXPECT_STREQ("A", names);
  EXPECT_STREQ("B", names + 129);

  auto blobs = describe("S", "ONLYBLOB");
  VEKMsg::resetMessage();
  // Success is returned even though message 2307 is set and no column remains, so a caller must
  // check the column count as well as the return value.
  EXPECT_EQ(1, blobs->addAllColumns()); // the unfetchable column is left out
  EXPECT_EQ(2307, VEKMsg::getLastMessageNumber());
  EXPECT_EQ(0, blobs->getColumns()->getCount());

  // Without a connection the catalog cannot be asked, and without initColumns there is no column
  // list; both calls return 0 and the output pointer stays null.
  VEKORXTableDescrCS unbound;
  unbound.setTable(vekNewStr("T"));
  int n = -1;
  EXPECT_EQ(0, unbound.getNumberOfColumns(n));
  char* text = nullptr;
  EXPECT_EQ(0, unbound.buildDeleteStmt(&text, nullptr)); // no column list
  EXPECT_EQ(nullptr, text);
  // A null output pointer is refused even for a description that has its column list.
  EXPECT_EQ(0, t->buildDeleteStmt(nullptr, nullptr));
}

// The columns of a table are read from the catalog once and kept with the description: a new table
// name reads again, and a column that is not among those read is looked for again before it counts
// as missing.
TEST_F(TableTest, KeptColumnDefinitionsFollowTheTableAndItsLaterColumns) {
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE S.T1 (A INTEGER, B SMALLINT)"));
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE S.T2 (A VARCHAR(7))"));
  auto t = describe("S", "T1");
  ASSERT_EQ(1, t->initColumns(2));
  ASSERT_EQ(1, t->addColumn("A"));
  EXPECT_STREQ("INTEGER", t->getLastColumnTypeName());
  ASSERT_EQ(1, t->addColumn("B"));
  EXPECT_STREQ("SMALLINT", t->getLastColumnTypeName());

  // Both tables have a column A, so a definition kept from T1 would show here as INTEGER instead
  // of VARCHAR(7).
  t->setTable(vekNewStr("T2"));
  ASSERT_EQ(1, t->initColumns(1));
  ASSERT_EQ(1, t->addColumn("A"));
  EXPECT_STREQ("VARCHAR", t->getLastColumnTypeName());
  EXPECT_EQ(7, t->getLastColumnLength());

  auto later = describe("S", "T3");
  ASSERT_EQ(1, later->initColumns(1));
  VEKMsg::resetMessage();
  // T3 does not exist yet, so this lookup finds nothing. That empty result must not be kept as
  // final, or the addColumn after the commit would fail too.
  EXPECT_EQ(0, later->addColumn("C"));
  EXPECT_EQ(2308, VEKMsg::getLastMessageNumber());
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE S.T3 (C CHAR(3))"));
  ASSERT_EQ(1, connection->commit(0)); // the description's unit of work began before the table came
  ASSERT_EQ(1, later->addColumn("C"));
  EXPECT_STREQ("CHAR", later->getLastColumnTypeName());
  EXPECT_EQ(3, later->getLastColumnLength());
  // A column that is still missing after the second look fails and leaves the list as it was, with
  // C alone.
  EXPECT_EQ(0, later->addColumn("D"));
  EXPECT_EQ(1, later->getColumns()->getCount());
}

// The lengths are chosen to go wrong in 16 bits: 32768 would turn into -32768, while 65536 and
// 1048576, which is 16 * 65536, would both turn into 0. addColumn takes CLOB columns, although
// checkType refuses to fetch them as strings.
TEST_F(TableTest, LengthsAreReadAtFullWidth) {
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE S.P (K CLOB(32768), L CLOB(1M), M VARCHAR(100), N CLOB(65536))"));
  auto t = describe("S", "P");
  ASSERT_EQ(1, t->initColumns(4));
  struct {
    const char* column;
    const char* type;
    long length;
  } cases[] = {{"K", "CLOB", 32768}, {"L", "CLOB", 1048576}, {"M", "VARCHAR", 100}, {"N", "CLOB", 65536}};
  for (const auto& c : cases) {
    ASSERT_EQ(1, t->addColumn(c.column)) << c.column;
    EXPECT_STREQ(c.type, t->getLastColumnTypeName()) << c.column;
    EXPECT_EQ(c.length, t->getLastColumnLength()) << c.column;
  }
}

TEST_F(TableTest, DistinctTypesShowTheirSourceUnlessTheReleaseIsOld) {
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE DISTINCT TYPE U.MONEY AS DECIMAL(9,2) WITH COMPARISONS"));
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE S.D (M U.MONEY, I INTEGER)"));
  auto t = describe("S", "D");
  ASSERT_EQ(1, t->initColumns(2));
  ASSERT_EQ(1, t->addColumn("M"));
  ASSERT_EQ(1, t->addColumn("I"));
  const VEKORXColumnDescr* m = t->getColumns()->get(0);
  const VEKORXColumnDescr* i = t->getColumns()->get(1);
  // The type name is that of the source type, so the rest of the code can treat the column as
  // DECIMAL(9,2); the distinct type and its schema are kept beside it. For an ordinary column the
  // distinct type is empty, not null.
  EXPECT_STREQ("DECIMAL", m->ivTypeName.c_str());
  EXPECT_STREQ("MONEY", m->ivDistinctType.c_str());
  EXPECT_STREQ("U", m->ivDistinctSchema.c_str());
  EXPECT_EQ(9, m->ivLength);
  EXPECT_EQ(2, m->ivScale);
  EXPECT_STREQ("INTEGER", i->ivTypeName.c_str());
  EXPECT_STREQ("", i->ivDistinctType.c_str());

  // A server below release 02.01.0000 has no distinct-type information.
  const char* oldRelease = std::getenv("ORX_DBMS_RELEASE");
  // Copied because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  std::string saved = oldRelease != nullptr ? oldRelease : "";
  setenv("ORX_DBMS_RELEASE", "01.05.0000", 1);
  short rc = 0;
  // A connection of its own, opened while the variable is set, reports the old release; the
  // fixture's connection was opened earlier.
  VEKORXDatabaseDescrCS old(rc, 0, "TESTDB");
  int connected = old.DbConnect();
  // The environment is restored before the connect result is asserted, because a failing ASSERT
  // leaves the test at once and would pass the old release on to later tests. A variable that was
  // unset is removed again, not set to an empty string.
  if (oldRelease != nullptr)
    setenv("ORX_DBMS_RELEASE", saved.c_str(), 1);
  else
    unsetenv("ORX_DBMS_RELEASE");
  ASSERT_EQ(1, connected);
  EXPECT_STREQ("01.05.0000", old.getDbmsVersion());
  VEKORXTableDescrCS onOld(&old);
  onOld.setSchema(vekNewStr("S"));
  onOld.setTable(vekNewStr("D"));
  ASSERT_EQ(1, onOld.initColumns(1));
  ASSERT_EQ(1, onOld.addColumn("M"));
  EXPECT_STREQ("DECIMAL", onOld.getLastColumnTypeName());
  EXPECT_STREQ("", onOld.getColumns()->get(0)->ivDistinctType.c_str());
  EXPECT_EQ(1, old.DbTerminate());
}

TEST_F(TableTest, UnqualifiedNamesTakeTheCurrentUser) {
  char user[129] = {0};
  SQLSMALLINT length = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(connection->getHdbc(), SQL_USER_NAME, user, sizeof user, &length));
  char* create = vekNewStr("CREATE TABLE MINE (X INTEGER)");
  // Created over the description's own connection, so the unqualified name lands in the schema of
  // that connection's user.
  ASSERT_EQ(1, connection->executeStmt(create));

  VEKORXTableDescrCS t(connection.get());
  t.setTable(vekNewStr("MINE"));
  ASSERT_EQ(1, t.getCurrentUser());
  // The schema taken from the user name is cut to 30 characters.
  EXPECT_STREQ(std::string(user).substr(0, 30).c_str(), t.getSchema());
  int exists = 0;
  ASSERT_EQ(1, t.tableExists(exists));
  // With a user name longer than 30 characters the cut schema is no longer the one that holds
  // MINE, so the table is then expected not to be found.
  EXPECT_EQ(std::strlen(user) <= 30 ? 1 : 0, exists);
  EXPECT_EQ("DELETE FROM \"" + std::string(t.getSchema()) + "\".\"MINE\" ",
            [&] {
              // Needed even though no column is added: buildDeleteStmt fails while there is no
              // column list.
              t.initColumns(0);
              char* text = nullptr;
              t.buildDeleteStmt(&text, nullptr);
              std::string s = text;
              delete[] text;
              return s;
            }());

  t.setSchema(vekNewStr("KEPT"));
  ASSERT_EQ(1, t.getCurrentUser()); // a schema that is set stays
  EXPECT_STREQ("KEPT", t.getSchema());

  // The descriptor's user id is the schema, folded to upper case as the server folds it.
  short rc = 0;
  std::unique_ptr<char[]> password(vekScramblePassword("pw"));
  VEKORXDatabaseDescrCS alice(rc, 0, "TESTDB", "alice", password.get());
  ASSERT_EQ(1, alice.DbConnect());
  VEKORXTableDescrCS mine(&alice);
  mine.setTable(vekNewStr("MINE"));
  ASSERT_EQ(1, mine.getCurrentUser());
  EXPECT_STREQ("ALICE", mine.getSchema());
  EXPECT_EQ(1, alice.DbTerminate());

  // The caller owns the description from newTableDescr, which starts with neither schema nor table
  // set.
  std::unique_ptr<VEKORXTableDescr> fromFactory(connection->newTableDescr());
  ASSERT_NE(nullptr, fromFactory);
  EXPECT_EQ(nullptr, fromFactory->getSchema());
  EXPECT_EQ(nullptr, fromFactory->getTable());
}

TEST_F(TableTest, TableInfoTellsTablesFromViews) {
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE TABLE S.T (A INTEGER)"));
  ASSERT_EQ(SQL_SUCCESS, exec("CREATE VIEW S.V AS SELECT A FROM S.T"));
  struct {
    const char* table;
    int found;
    char type;
  } cases[] = {{"T", 1, 'T'}, {"V", 1, 'V'}, {"NONE", 0, 0}};
  // A name that is not found still makes the call succeed; found is then 0 and the table type
  // stays 0.
  for (const auto& c : cases) {
    auto t = describe("S", c.table);
    int found = -1;
    ASSERT_EQ(1, t->getTableInfo(found)) << c.table;
    EXPECT_EQ(c.found, found) << c.table;
    EXPECT_EQ(c.type, t->getTableType()) << c.table;
  }
}
