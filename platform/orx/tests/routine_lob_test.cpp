// Large objects between SQL and routines: by value (length word, capacity on entry for results) and by
// locator in both directions, every failure code of every locator function as the routine sees it, and
// the locator functions' own argument checks.
#include "platform/orx/dialect.h"
#include "platform/orx/lob_locators.h"
#include "platform/orx/tests/routine_fixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>

namespace orx_test {
namespace {

using Values = std::vector<std::string>;
using orx::LocatorFunction;

// A model of n bytes as a hexadecimal constant, its bytes different from model to model (seed).
std::string modelBytes(size_t n, unsigned seed) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "X'";
  unsigned state = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    const unsigned byte = (state >> 16) & 0xFF;
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text + "'";
}

TEST_F(RoutineTest, LargeObjectsByValueInAndOut) {
  EXPECT_EQ(column("SELECT TST.BRACKET('abc') FROM TST.T WHERE X = 1"), (Values{"[abc]"}));
  EXPECT_EQ(column("SELECT TST.BRACKET('0123456789') FROM TST.T WHERE X = 1"), (Values{"[0123456789]"}));
  EXPECT_EQ(column("SELECT TST.BRACKET('') FROM TST.T WHERE X = 1"), (Values{"[]"}));
  // Text reaches a large object or a VARCHAR as its bytes, whether SQLite holds it with a NUL after it
  // or not (a part of a text, a chained result), and stays what it was for the rest of the statement.
  const struct {
    const char* query;
    const char* value;
  } texts[] = {
      {"SELECT TST.BRACKET(SUBSTR('xabcdefx', 2, 6)) FROM TST.T WHERE X = 1", "[abcdef]"},
      {"SELECT TST.BRACKET('\xC3\xA9\xE2\x82\xAC') FROM TST.T WHERE X = 1", "[\xC3\xA9\xE2\x82\xAC]"},
      {"SELECT TST.BRACKET(TST.BRACKET(SUBSTR('xabx', 2, 2))) FROM TST.T WHERE X = 1", "[[ab]]"},
      {"SELECT V || TST.BRACKET(V) || LENGTH(V) || V FROM (SELECT SUBSTR('xabcx', 2, 3) AS V FROM TST.T WHERE X = 1) S",
       "abc[abc]3abc"},
      {"SELECT TST.TAG(TST.TAG('', SUBSTR('xnamex', 2, 4), X), '', X) FROM TST.T WHERE X = 1", "<name>1</name><>1</>"},
      {"SELECT V || TST.TAG('', V, 2) || V FROM (SELECT SUBSTR('xabx', 2, 2) AS V FROM TST.T WHERE X = 1) S",
       "ab<ab>2</ab>ab"},
  };
  for (const auto& t : texts)
    EXPECT_EQ(column(t.query), (Values{t.value})) << t.query;
  // A value longer than the parameter's registered length never reaches the routine.
  std::string longText = "SELECT TST.BRACKET('" + std::string(101, 'a') + "') FROM TST.T";
  EXPECT_EQ(exec(longText.c_str()), SQL_ERROR);
  EXPECT_EQ(last.state, "22001");
}

// A value longer than a distinct type's length is refused before the call, and the message names the
// type with its comment (which may say what sets the length).
TEST_F(RoutineTest, ALargeObjectLongerThanItsDistinctTypeNamesTheTypesComment) {
  EXPECT_EQ(exec("COMMENT ON TYPE TST.MODEL IS 'Its length is set by the option ModelSize'"), SQL_SUCCESS) << last.text;
  std::string model(1048577, 'm');
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  SQLINTEGER length = static_cast<SQLINTEGER>(model.size());
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, model.size(), 0, &model[0], length,
                             &length),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, sql("SELECT TST.MODELSIZE(TST.MODEL(CAST(? AS BLOB(2M)))) FROM TST.T"), SQL_NTS),
            SQL_ERROR);
  orx_test::Diag d = orx_test::firstDiag(nullptr, nullptr, stmt);
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(d.state, "22001");
  EXPECT_NE(d.text.find("longer than the 1048576 bytes of parameter 1 (MODEL; Its length is set by the option "
                        "ModelSize)"),
            std::string::npos)
      << d.text;
}

// A database file that keeps its texts in UTF-16 (made elsewhere, then given the catalog): routines
// still get every text as UTF-8.
TEST_F(RoutineTest, TextsOfAUtf16DatabaseReachRoutinesAsUtf8) {
  // SQLite attaches no database of another encoding: the copy is made row by row.
  sqlite3* original = nullptr;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/TESTDB.db").c_str(), &original), SQLITE_OK);
  ASSERT_EQ(sqlite3_open((dir + "/WIDEDB.db").c_str(), &db), SQLITE_OK);
  auto runOn = [db](const std::string& statement) {
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << statement << ": " << sqlite3_errmsg(db);
  };
  runOn("PRAGMA encoding = 'UTF-16le'");
  runOn("PRAGMA journal_mode = WAL");
  sqlite3_stmt* schema = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(original,
                               "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                               "ORDER BY type = 'table' DESC",
                               -1, &schema, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(original);
  runOn("BEGIN");
  while (sqlite3_step(schema) == SQLITE_ROW) {
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(schema, 0));
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(schema, 1));
    runOn(reinterpret_cast<const char*>(sqlite3_column_text(schema, 2)));
    if (type != "table")
      continue;
    std::string quoted = "\"";
    for (char c : name)
      quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    sqlite3_stmt* rows = nullptr;
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(original, ("SELECT * FROM " + quoted).c_str(), -1, &rows, nullptr), SQLITE_OK);
    std::string marks;
    for (int i = 0; i < sqlite3_column_count(rows); ++i)
      marks += i ? ", ?" : "?";
    ASSERT_EQ(sqlite3_prepare_v2(db, ("INSERT INTO " + quoted + " VALUES (" + marks + ")").c_str(), -1, &insert, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    while (sqlite3_step(rows) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(rows); ++i)
        sqlite3_bind_value(insert, i + 1, sqlite3_column_value(rows, i));
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(rows);
  }
  sqlite3_finalize(schema);
  runOn("COMMIT");
  sqlite3_close(original);
  sqlite3_close(db);
  SQLHDBC wide = nullptr;
  ASSERT_EQ(SQLAllocConnect(env, &wide), SQL_SUCCESS);
  extra.push_back(wide);
  ASSERT_EQ(SQLConnect(wide, sql("WIDEDB"), SQL_NTS, nullptr, SQL_NTS, nullptr, SQL_NTS), SQL_SUCCESS)
      << firstDiag(nullptr, wide, nullptr).text;
  EXPECT_EQ(column("SELECT TST.BRACKET('\xC3\xA9\xE2\x82\xAC') FROM TST.T WHERE X = 1", wide),
            (Values{"[\xC3\xA9\xE2\x82\xAC]"}));
  EXPECT_EQ(column("SELECT TST.BRACKET(SUBSTR('xabcdefx', 2, 6)) FROM TST.T WHERE X = 1", wide), (Values{"[abcdef]"}));
  EXPECT_EQ(column("SELECT TST.TAG(TST.TAG('', SUBSTR('xnamex', 2, 4), X), '', X) FROM TST.T WHERE X = 1", wide),
            (Values{"<name>1</name><>1</>"}));
}

TEST_F(RoutineTest, LargeObjectsByLocatorInAndOut) {
  EXPECT_EQ(column("SELECT TST.REVERSE(x'616263') FROM TST.T WHERE X = 1"), (Values{"cba"}));
  // A model-sized object bound as a parameter.
  run("CREATE TABLE TST.B (V BLOB(4M))");
  std::string big(3 * 1024 * 1024, 'a');
  big.back() = 'z';
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
  SQLINTEGER length = static_cast<SQLINTEGER>(big.size());
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, big.size(), 0, &big[0], length, &length),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sql("INSERT INTO TST.B VALUES (?)"), SQL_NTS), SQL_SUCCESS);
  SQLFreeStmt(stmt, SQL_DROP);
  EXPECT_EQ(column("SELECT SUBSTR(TST.REVERSE(V), 1, 3) || LENGTH(TST.REVERSE(V)) FROM TST.B"),
            (Values{"zaa3145728"}));
}

TEST_F(RoutineTest, EveryLocatorFailureReachesTheRoutine) {
  struct Case {
    LocatorFunction function;
    const char* sqlstate;
    const char* name;
  } cases[] = {
      {LocatorFunction::Length, "38L01", "sqludf_length"},
      {LocatorFunction::Substr, "38L02", "sqludf_substr"},
      {LocatorFunction::CreateLocator, "38L03", "sqludf_create_locator"},
      {LocatorFunction::Append, "38L04", "sqludf_append"},
  };
  for (const Case& c : cases) {
    std::vector<int> codes = {-1, -2, -3, -4};
    if (c.function == LocatorFunction::Append)
      codes.push_back(-973);
    for (int code : codes) {
      orx::injectLocatorFailure(c.function, code);
      EXPECT_EQ(exec("SELECT TST.REVERSE(x'616263') FROM TST.T"), SQL_ERROR);
      orx::injectLocatorFailure(c.function, 0);
      std::string expected = std::string(c.name) + " " + std::to_string(code);
      EXPECT_EQ(last.state, c.sqlstate) << expected;
      EXPECT_NE(last.text.find(expected), std::string::npos) << last.text;
    }
  }
  // The routine frees its locator after a failed append: that can fail too.
  for (int code : {-1, -2, -3, -4}) {
    orx::injectLocatorFailure(LocatorFunction::Append, -973);
    orx::injectLocatorFailure(LocatorFunction::FreeLocator, code);
    EXPECT_EQ(exec("SELECT TST.REVERSE(x'616263') FROM TST.T"), SQL_ERROR);
    orx::injectLocatorFailure(LocatorFunction::Append, 0);
    orx::injectLocatorFailure(LocatorFunction::FreeLocator, 0);
    std::string expected = "sqludf_append -973 sqludf_free_locator " + std::to_string(code);
    EXPECT_NE(last.text.find(expected), std::string::npos) << last.text;
  }
  EXPECT_EQ(column("SELECT TST.REVERSE(x'6869') FROM TST.T WHERE X = 1"), (Values{"ih"}));
}

TEST(LocatorFunctions, CheckTheirArgumentsAndTheStoreInForce) {
  sqludf_locator locator = 1;
  int32_t length = 0;
  EXPECT_EQ(sqludf_length(&locator, &length), SQLUDF_NO_ROUTINE_CALL);
  EXPECT_EQ(sqludf_create_locator(SQLUDF_LOCATOR_CLOB, &locator), SQLUDF_NO_ROUTINE_CALL);
  orx::LocatorStore store;
  orx::LocatorScope scope(&store);
  EXPECT_EQ(sqludf_length(&locator, &length), SQLUDF_BAD_LOCATOR);
  EXPECT_EQ(sqludf_length(nullptr, &length), SQLUDF_BAD_ARGUMENT);
  EXPECT_EQ(sqludf_create_locator(400, &locator), SQLUDF_BAD_ARGUMENT);
  ASSERT_EQ(sqludf_create_locator(SQLUDF_LOCATOR_BLOB, &locator), SQLUDF_LOCATOR_OK);
  int32_t newLength = 0;
  const unsigned char bytes[] = "hello";
  EXPECT_EQ(sqludf_append(&locator, bytes, 5, &newLength), SQLUDF_LOCATOR_OK);
  EXPECT_EQ(sqludf_append(&locator, bytes, 5, &newLength), SQLUDF_LOCATOR_OK);
  EXPECT_EQ(newLength, 10);
  EXPECT_EQ(sqludf_append(&locator, nullptr, 3, &newLength), SQLUDF_BAD_ARGUMENT);
  EXPECT_EQ(sqludf_append(&locator, bytes, -1, &newLength), SQLUDF_BAD_ARGUMENT);
  unsigned char buffer[16] = {0};
  int32_t returned = 0;
  // A read past the end gives what there is.
  EXPECT_EQ(sqludf_substr(&locator, 8, 10, buffer, &returned), SQLUDF_LOCATOR_OK);
  EXPECT_EQ(returned, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "llo");
  EXPECT_EQ(sqludf_substr(&locator, 11, 4, buffer, &returned), SQLUDF_LOCATOR_OK);
  EXPECT_EQ(returned, 0);
  EXPECT_EQ(sqludf_substr(&locator, 0, 4, buffer, &returned), SQLUDF_BAD_ARGUMENT);
  EXPECT_EQ(sqludf_substr(&locator, 1, -1, buffer, &returned), SQLUDF_BAD_ARGUMENT);
  EXPECT_EQ(sqludf_length(&locator, &length), SQLUDF_LOCATOR_OK);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(sqludf_free_locator(&locator), SQLUDF_LOCATOR_OK);
  EXPECT_EQ(sqludf_free_locator(&locator), SQLUDF_BAD_LOCATOR);
  EXPECT_EQ(store.size(), 0u);
}

} // namespace
} // namespace orx_test

namespace orx_test {
namespace {

// A model table's large objects as arguments of routine calls. Written as M.MODEL, the call reads the
// value from the row itself; written as (M.MODEL), SQLite reads it and passes it on: the routine must
// see the same in both, whatever the table holds and however it changes while a query is open.
class StoredModelTest : public RoutineTest {
protected:
  void SetUp() override {
    RoutineTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE FUNCTION TST.DIGEST(BLOB(1M), BLOB(1M)) RETURNS VARCHAR(100) LANGUAGE C PARAMETER STYLE SQL "
        "CALLED ON NULL INPUT EXTERNAL NAME 'orxtestroutines!orxtest_digest'");
    run("CREATE FUNCTION TST.EXECUTE(VARCHAR(1000)) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL MODIFIES SQL DATA "
        "EXTERNAL NAME 'orxtestroutines!orxtest_execute'");
    ASSERT_EQ(sqlite3_open_v2((dir + "/TESTDB.db").c_str(), &translator_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The database's own functions, as on a session's connection: reading a view's columns compiles the
    // view, which names those the dialect writes arithmetic as.
    std::string error;
    ASSERT_EQ(orx::prepareConnection(translator_, error), SQLITE_OK) << error;
  }

  void TearDown() override {
    sqlite3_close(translator_);
    RoutineTest::TearDown();
  }

  //! TST.MODELS anew with models 1 to 3 of 15000, 2000 and 3000 bytes (a model table: few rows, large).
  void storeModels() {
    exec("DROP TABLE TST.MODELS");
    run("CREATE TABLE TST.MODELS (ID INTEGER, MODEL BLOB(1M))");
    const size_t sizes[] = {15000, 2000, 3000};
    for (int id = 1; id <= 3; ++id) {
      std::string model(sizes[id - 1], 0);
      for (size_t i = 0; i < model.size(); ++i)
        model[i] = static_cast<char>((i * 31 + static_cast<size_t>(id)) % 251);
      SQLHSTMT stmt = nullptr;
      ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
      SQLINTEGER length = static_cast<SQLINTEGER>(model.size());
      ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, model.size(), 0, &model[0], length,
                                 &length),
                SQL_SUCCESS);
      std::string insert = "INSERT INTO TST.MODELS VALUES (" + std::to_string(id) + ", ?)";
      EXPECT_EQ(SQLExecDirect(stmt, sql(insert.c_str()), SQL_NTS), SQL_SUCCESS);
      SQLFreeStmt(stmt, SQL_DROP);
    }
  }

  //! Whether the translation of query lets the call read the model itself.
  bool readByTheCall(const std::string& query) {
    orx::Translation t = orx::translate(translator_, orx::SessionInfo{"TST"}, query.c_str(), -1);
    EXPECT_TRUE(t.ok) << query << ": " << t.message;
    return t.ok && t.statements[t.mainIndex].find("ORX_STORED_LOB") != std::string::npos;
  }

  //! Whether the plan of query's translation reads the model column (column, counted from 0) of table
  //! from the table (to hand it on, to sort or index it with the rows, or for its type).
  bool readsTheModelColumn(const std::string& query, const std::string& table = "TST.MODELS", int column = 1) {
    orx::Translation t = orx::translate(translator_, orx::SessionInfo{"TST"}, query.c_str(), -1);
    EXPECT_TRUE(t.ok) << query << ": " << t.message;
    if (!t.ok)
      return false;
    sqlite3_stmt* root = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(translator_, "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?1",
                                 -1, &root, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(root, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    const int page = sqlite3_step(root) == SQLITE_ROW ? sqlite3_column_int(root, 0) : -1;
    EXPECT_GT(page, 0) << "no table " << table;
    sqlite3_finalize(root);
    sqlite3_stmt* plan = nullptr;
    const std::string explain = "EXPLAIN " + t.statements[t.mainIndex];
    // The translating connection knows none of the host's functions: each the plan names gets a stand-in
    // (the plan is only looked at).
    int rc = SQLITE_OK;
    for (int tries = 0; (rc = sqlite3_prepare_v2(translator_, explain.c_str(), -1, &plan, nullptr)) != SQLITE_OK &&
                        tries < 10;
         ++tries) {
      const std::string error = sqlite3_errmsg(translator_), missing = "no such function: ";
      if (error.rfind(missing, 0) != 0)
        break;
      sqlite3_create_function_v2(translator_, error.substr(missing.size()).c_str(), -1, SQLITE_UTF8, nullptr,
                                 [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); },
                                 nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(rc, SQLITE_OK) << explain << ": " << sqlite3_errmsg(translator_);
    std::set<int> cursors;  // opened on the model table
    bool reads = false;
    while (plan && sqlite3_step(plan) == SQLITE_ROW) {
      const std::string opcode = reinterpret_cast<const char*>(sqlite3_column_text(plan, 1));
      const int p1 = sqlite3_column_int(plan, 2), p2 = sqlite3_column_int(plan, 3);
      if ((opcode == "OpenRead" || opcode == "ReopenIdx") && p2 == page)
        cursors.insert(p1);
      reads = reads || (opcode == "Column" && cursors.count(p1) && p2 == column);
    }
    sqlite3_finalize(plan);
    return reads;
  }

  //! The rows (column 1) of a query and the diagnostic it ends with.
  struct Outcome {
    Values rows;
    std::string state, text;
    bool operator==(const Outcome& o) const { return rows == o.rows && state == o.state && text == o.text; }
  };
  //! The IDs (before '|') of the rows whose model reached the call ("- -" where none did) are those wanted.
  static void expectPassed(const Outcome& got, Values wanted, const std::string& statement) {
    Values passed;
    for (const std::string& row : got.rows)
      if (row.find("|- -") == std::string::npos) passed.push_back(row.substr(0, row.find('|')));
    std::sort(wanted.begin(), wanted.end());
    std::sort(passed.begin(), passed.end());
    EXPECT_EQ(passed, wanted) << statement;
  }
  Outcome outcomeOf(const std::string& query) {
    Outcome outcome;
    SQLRETURN rc = SQL_SUCCESS;
    SQLHSTMT stmt = statementOf(query, &rc);
    while (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
      rc = SQLFetch(stmt);
      if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        outcome.rows.push_back(indicator == SQL_NULL_DATA ? "-" : value);
    }
    Diag diag = firstDiag(nullptr, nullptr, stmt);  // of the call that ended the query
    outcome.state = diag.state;
    outcome.text = diag.text;
    SQLFreeStmt(stmt, SQL_DROP);
    return outcome;
  }

  //! Every row of a query, its columns joined by '|' ("-" for null), and the diagnostic it ends with.
  Outcome rowsOf(const std::string& query) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    Outcome outcome = rowsOf(stmt, SQLExecDirect(stmt, sql(query.c_str()), SQL_NTS));
    SQLFreeStmt(stmt, SQL_DROP);
    return outcome;
  }

  //! The same of a statement just run with result code rc, its cursor closed after.
  Outcome rowsOf(SQLHSTMT stmt, SQLRETURN rc) {
    Outcome outcome;
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
      Diag diag = firstDiag(nullptr, nullptr, stmt);
      outcome.state = diag.state;
      outcome.text = diag.text;
      return outcome;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    while (rc == SQL_SUCCESS && (rc = SQLFetch(stmt)) == SQL_SUCCESS) {
      std::string row;
      for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        char text[256];
        SQLINTEGER indicator = 0;
        SQLGetData(stmt, c, SQL_C_CHAR, text, sizeof text, &indicator);
        row += (c > 1 ? "|" : "") + (indicator == SQL_NULL_DATA ? std::string("-") : std::string(text));
      }
      outcome.rows.push_back(row);
    }
    if (rc != SQL_NO_DATA_FOUND) {
      Diag diag = firstDiag(nullptr, nullptr, stmt);
      outcome.state = diag.state;
      outcome.text = diag.text;
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    return outcome;
  }

  //! A statement of query whose column 1 is read into value: executed when executed is given (its
  //! result code there), else prepared.
  SQLHSTMT statementOf(const std::string& query, SQLRETURN* executed) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLBindCol(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
    if (executed)
      *executed = SQLExecDirect(stmt, sql(query.c_str()), SQL_NTS);
    else
      EXPECT_EQ(SQLPrepare(stmt, sql(query.c_str()), SQL_NTS), SQL_SUCCESS);
    return stmt;
  }

  //! The next row's column 1 (a fetch that gives no row fails the test).
  std::string fetched(SQLHSTMT stmt) {
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    return value;
  }

  //! The digests of the stored model 1 and of the model X'0102' that replaces it.
  std::pair<std::string, std::string> storedAndChangedDigests() {
    return {outcomeOf("SELECT TST.DIGEST((M.MODEL), NULL) FROM TST.MODELS M WHERE M.ID = 1").rows.at(0),
            column("SELECT TST.DIGEST(X'0102', NULL) FROM TST.T WHERE X = 1").at(0)};
  }

  char value[4096];
  SQLINTEGER indicator = 0;

  //! query with every "{A}" replaced by argument.
  static std::string with(std::string query, const std::string& argument) {
    for (size_t at; (at = query.find("{A}")) != std::string::npos;)
      query.replace(at, 3, argument);
    return query;
  }

private:
  sqlite3* translator_ = nullptr;  // a connection of its own that only translates
};

TEST_F(StoredModelTest, TheRoutineSeesWhatTheColumnHolds) {
  storeModels();  // a view needs its table
  run("CREATE VIEW TST.MODELVIEW AS SELECT ID, MODEL FROM TST.MODELS");
  struct Case {
    const char* what;
    std::vector<const char*> setup;  // after the models are stored
    const char* query;               // {A}: the argument
    bool readByTheCall;
    const char* argument = "M.MODEL";
  } const cases[] = {
      {"one model joined to every row", {},
       "SELECT TST.DIGEST({A}, NULL) FROM TST.T T, TST.MODELS M WHERE M.ID = 1 ORDER BY T.X", true},
      {"every model joined to every row", {},
       "SELECT TST.DIGEST({A}, NULL) FROM TST.T T, TST.MODELS M ORDER BY T.X, M.ID", true},
      {"more models than rows kept, through an index",
       {"INSERT INTO TST.MODELS SELECT ID + 3, MODEL || X'01' FROM TST.MODELS",
        "CREATE INDEX TST.MODELID ON TST.MODELS (ID)"},
       "SELECT TST.DIGEST({A}, NULL) FROM TST.T T JOIN TST.MODELS M ON M.ID <> T.X ORDER BY T.X, M.ID", true},
      {"null, text, number and empty values, each named twice",
       {"CREATE INDEX TST.MODELID ON TST.MODELS (ID)",
        "INSERT INTO TST.MODELS VALUES (4, NULL), (5, 'a text model'), (6, 42), (7, X'')"},
       "SELECT TST.DIGEST({A}, {A}) FROM TST.T T, TST.MODELS M WHERE T.X = 1 ORDER BY M.ID", true},
      {"grouped by the value scored with each model, null, text, number and empty values among them",
       {"CREATE INDEX TST.MODELID ON TST.MODELS (ID)",
        "INSERT INTO TST.MODELS VALUES (4, NULL), (5, 'a text model'), (6, 42), (7, X'')"},
       "SELECT TST.DIGEST({A}, NULL) AS D, COUNT(*) FROM TST.T T, TST.MODELS M GROUP BY 1 ORDER BY 1", true},
      {"grouped by the model's row", {},
       "SELECT TST.DIGEST({A}, NULL) FROM TST.T T, TST.MODELS M GROUP BY M.ID, 1 HAVING COUNT(*) > 1 ORDER BY M.ID", true},
      {"a model longer than the parameter", {},
       "SELECT TST.BRACKET({A}) FROM TST.T T, TST.MODELS M WHERE M.ID = 2", true},
      {"rows without a model", {},
       "SELECT TST.DIGEST({A}, NULL) FROM TST.T T LEFT JOIN TST.MODELS M ON M.ID = T.X ORDER BY T.X", true},
      {"the model named elsewhere in the query", {},
       "SELECT TST.DIGEST({A}, NULL) || LENGTH(M.MODEL) || HEX(SUBSTR(M.MODEL, 2, 3)) FROM TST.MODELS M, TST.T T "
       "ORDER BY M.ID, T.X",
       true},
      {"a model after the result of another routine", {},
       "SELECT TST.DIGEST(TST.BRACKET('ab'), {A}) FROM TST.T T, TST.MODELS M WHERE M.ID = 3 ORDER BY T.X", true},
      {"a routine that changes the model while the query reads it", {},
       "SELECT TST.EXECUTE(CASE WHEN T.X = 3 THEN 'UPDATE TST.MODELS SET MODEL = X''0102'' WHERE ID = 1' ELSE '' END) "
       "|| TST.DIGEST({A}, NULL) FROM TST.T T, TST.MODELS M WHERE M.ID = 1 ORDER BY T.X",
       true},
      {"a missing column", {}, "SELECT TST.DIGEST({A}, NULL) FROM TST.T T, TST.MODELS M", false, "M.NOSUCH"},
      {"a missing table", {}, "SELECT TST.DIGEST({A}, NULL) FROM TST.T T, TST.NOSUCH M", false},
      {"a view", {}, "SELECT TST.DIGEST({A}, NULL) FROM TST.T T, TST.MODELVIEW M WHERE M.ID = 1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcomes[2];
    for (int parenthesised = 0; parenthesised < 2; ++parenthesised) {
      storeModels();
      for (const char* statement : c.setup)
        run(statement);
      const std::string argument = parenthesised ? std::string("(") + c.argument + ")" : c.argument;
      const std::string query = with(c.query, argument);
      EXPECT_EQ(readByTheCall(query), c.readByTheCall && !parenthesised) << query;
      outcomes[parenthesised] = outcomeOf(query);
    }
    EXPECT_EQ(outcomes[0].rows, outcomes[1].rows);
    EXPECT_EQ(outcomes[0].state, outcomes[1].state);
    EXPECT_EQ(outcomes[0].text, outcomes[1].text);
    // Each case shows what it means to show: rows, or the failure both ways of writing report.
    EXPECT_TRUE(!outcomes[0].rows.empty() || !outcomes[0].state.empty());
  }
}

// An open query reads the model as it stands on its connection: a change made there between two
// fetches reaches the next row, a change another connection commits meanwhile does not.
TEST_F(StoredModelTest, AnOpenQueryReadsTheModelAsItsConnectionSeesIt) {
  for (const char* argument : {"M.MODEL", "(M.MODEL)"}) {
    SCOPED_TRACE(argument);
    storeModels();
    const std::string query =
        with("SELECT TST.DIGEST({A}, NULL) FROM TST.T T, TST.MODELS M WHERE M.ID = 1", argument);
    EXPECT_EQ(readByTheCall(query), argument[0] == 'M');
    const auto [stored, changed] = storedAndChangedDigests();
    SQLRETURN rc = SQL_ERROR;
    SQLHSTMT stmt = statementOf(query, &rc);
    ASSERT_EQ(rc, SQL_SUCCESS);
    const auto next = [&] { return fetched(stmt); };
    EXPECT_EQ(next(), stored);
    EXPECT_EQ(next(), stored);
    run("UPDATE TST.MODELS SET MODEL = X'0102' WHERE ID = 1");
    EXPECT_EQ(next(), changed);
    run("UPDATE TST.MODELS SET MODEL = X'03' WHERE ID = 1", connect());
    EXPECT_EQ(next(), changed);
    EXPECT_EQ(next(), changed);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
    SQLFreeStmt(stmt, SQL_DROP);
    EXPECT_NE(outcomeOf(query).rows.at(0), changed);  // the next execution reads the other connection's
  }
}

// A change the connection makes and then rolls back leaves the change count where the change put it: an
// open query never reads the rolled-back model after the rollback.
TEST_F(StoredModelTest, AnOpenQueryReadsTheModelAsARollbackLeavesIt) {
  storeModels();
  const std::string query = "SELECT TST.DIGEST(M.MODEL, NULL) FROM TST.T T, TST.MODELS M WHERE M.ID = 1";
  ASSERT_TRUE(readByTheCall(query));
  const auto [stored, changed] = storedAndChangedDigests();
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_NTS),
            SQL_SUCCESS);
  SQLRETURN rc = SQL_ERROR;
  SQLHSTMT stmt = statementOf(query, &rc);
  ASSERT_EQ(rc, SQL_SUCCESS);
  const auto next = [&] { return fetched(stmt); };
  EXPECT_EQ(next(), stored);
  run("UPDATE TST.MODELS SET MODEL = X'0102' WHERE ID = 1");
  EXPECT_EQ(next(), changed);
  EXPECT_EQ(next(), changed);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS);
  // The cursor may end with the transaction; a row it still gives has the model as it is again.
  for (int row = 0; row < 2; ++row) {
    value[0] = 0;
    if (SQLFetch(stmt) == SQL_SUCCESS) {
      EXPECT_EQ(std::string(value), stored);
    }
  }
  SQLFreeStmt(stmt, SQL_DROP);
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_NTS);
}

// A column that takes a name of the rowid after the statement was prepared is not read as the rowid:
// the statement is translated again after the change of the schema, as the same text prepared then,
// which reads the model by value once every name of the rowid is taken.
TEST_F(StoredModelTest, AColumnNamedAsTheRowidAfterPreparingIsNotTakenForIt) {
  storeModels();
  const std::string query = "SELECT TST.DIGEST(M.MODEL, NULL) FROM TST.T T, TST.MODELS M ORDER BY T.X, M.ID";
  ASSERT_TRUE(readByTheCall(query));
  const Values expected = outcomeOf("SELECT TST.DIGEST((M.MODEL), NULL) FROM TST.T T, TST.MODELS M ORDER BY T.X, M.ID").rows;
  ASSERT_EQ(expected.size(), 15u);
  SQLHSTMT stmt = statementOf(query, nullptr);
  for (const char* column : {"ROWID", "OID", "\"_rowid_\""}) {
    SCOPED_TRACE(column);
    run(("ALTER TABLE TST.MODELS ADD COLUMN " + std::string(column) + " INTEGER").c_str());
    run(("UPDATE TST.MODELS SET " + std::string(column) + " = 1").c_str());
    SQLRETURN rc = SQLExecute(stmt);
    Values rows;
    while (rc == SQL_SUCCESS && (rc = SQLFetch(stmt)) == SQL_SUCCESS)
      rows.push_back(value);
    EXPECT_EQ(rc, SQL_NO_DATA_FOUND) << firstDiag(nullptr, nullptr, stmt).text;
    EXPECT_EQ(rows, expected);
    SQLCloseCursor(stmt);
  }
  SQLFreeStmt(stmt, SQL_DROP);
}

// Whatever plan SQLite picks for a query that groups, orders, removes duplicates or holds subqueries,
// the model reaches the call by reference: the query never reads the model column of the model table,
// so no sorter, automatic index or temporary table carries it with the rows. Tables of one to nine
// models, with a key and without one (more than four rows of models without a key once made the plan
// carry the model through the sorter of a GROUP BY, row by row); the rows are those of the same query
// with the model read by SQLite, as (M.MODEL).
TEST_F(StoredModelTest, EveryPlanHandsTheModelOnByReference) {
  run("CREATE TABLE TST.R (X INTEGER, K INTEGER)");
  std::string values;
  for (int x = 1; x <= 120; ++x)
    values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(x) + ", " + std::to_string(x % 11) + ")";
  run(("INSERT INTO TST.R VALUES " + values).c_str());
  const char* const forms[] = {
      "SELECT TST.DIGEST({A}, NULL) AS D, COUNT(*) FROM TST.R R, TST.MODELS M WHERE M.ID = 1 GROUP BY 1",
      "SELECT TST.DIGEST({A}, NULL) AS D, COUNT(*) FROM TST.MODELS M, TST.R R WHERE M.ID = 1 GROUP BY 1 "
      "HAVING COUNT(*) > 1",
      "SELECT TST.DIGEST({A}, NULL) AS D, COUNT(*) FROM TST.R R, TST.MODELS M GROUP BY 1 ORDER BY 1",
      "SELECT TST.DIGEST({A}, NULL) AS D, COUNT(*), M.ID FROM TST.R R, TST.MODELS M GROUP BY M.ID, 1 ORDER BY 3",
      "SELECT TST.DIGEST({A}, NULL) AS D, COUNT(*) FROM TST.R R JOIN TST.MODELS M ON M.ID = R.K GROUP BY 1 ORDER BY 1",
      "SELECT TST.DIGEST({A}, NULL) AS D, COUNT(*) FROM TST.R R LEFT JOIN TST.MODELS M ON M.ID = R.K GROUP BY 1 "
      "ORDER BY 1",
      "SELECT TST.DIGEST({A}, NULL), R.X FROM TST.R R, TST.MODELS M WHERE M.ID = R.K ORDER BY 1, 2",
      "SELECT TST.DIGEST({A}, NULL), R.X FROM TST.R R, TST.MODELS M WHERE M.ID = 1 ORDER BY R.X DESC",
      "SELECT DISTINCT TST.DIGEST({A}, NULL) FROM TST.R R, TST.MODELS M ORDER BY 1",
      "SELECT DISTINCT TST.DIGEST({A}, NULL), M.ID FROM TST.R R, TST.MODELS M WHERE M.ID = R.K ORDER BY 2",
      "SELECT D, COUNT(*) FROM (SELECT TST.DIGEST({A}, NULL) AS D FROM TST.R R, TST.MODELS M WHERE M.ID = 1) S "
      "GROUP BY D",
      "SELECT D, COUNT(*) FROM (SELECT TST.DIGEST({A}, NULL) AS D, R.X FROM TST.R R, TST.MODELS M WHERE M.ID = R.K "
      "ORDER BY R.X) S GROUP BY D ORDER BY 1",
      "SELECT (SELECT TST.DIGEST({A}, NULL) FROM TST.MODELS M WHERE M.ID = R.K) AS D, COUNT(*) FROM TST.R R "
      "GROUP BY 1 ORDER BY 1",
      "SELECT COUNT(*) FROM TST.R R WHERE R.K IN (SELECT M.ID FROM TST.MODELS M WHERE TST.DIGEST({A}, NULL) <> '')",
      "SELECT TST.DIGEST({A}, NULL) AS D, COUNT(*) FROM TST.R R, TST.MODELS M WHERE M.ID = 1 GROUP BY 1 "
      "UNION ALL SELECT TST.DIGEST({A}, NULL), COUNT(*) FROM TST.MODELS M GROUP BY 1 ORDER BY 1, 2",
      // The rows of a query inserted, into a table that takes them as they are and into one that puts
      // them in its columns' form first.
      "INSERT INTO TST.OUTP SELECT TST.DIGEST({A}, NULL) AS D, COUNT(*) FROM TST.R R, TST.MODELS M WHERE M.ID = 1 "
      "GROUP BY 1",
      "INSERT INTO TST.OUTP (N, D) SELECT COUNT(*), TST.DIGEST({A}, NULL) FROM TST.MODELS M, TST.R R "
      "WHERE M.ID = R.K GROUP BY 2",
      "INSERT INTO TST.OUTC SELECT TST.DIGEST({A}, NULL) AS D, COUNT(*) FROM TST.R R, TST.MODELS M GROUP BY 1",
      "INSERT INTO TST.OUTC SELECT DISTINCT TST.DIGEST({A}, NULL), M.ID FROM TST.R R, TST.MODELS M WHERE M.ID = R.K",
      // The model from a derived table of the model table's rows.
      "SELECT TST.DIGEST({A}, NULL) AS D, COUNT(*) FROM TST.R R, (SELECT MODEL FROM TST.MODELS WHERE ID = 1) M "
      "GROUP BY 1",
      "SELECT TST.DIGEST({A}, NULL) AS D, COUNT(*) FROM TST.R R, (SELECT X.ID, X.MODEL FROM TST.MODELS X) M "
      "WHERE M.ID = R.K GROUP BY 1 ORDER BY 1",
      // A view whose rows hold the score, grouped and ordered from outside (the view first).
      "CREATE VIEW TST.VS AS SELECT TST.DIGEST({A}, NULL) AS D, R.X FROM TST.R R, TST.MODELS M WHERE M.ID = R.K; "
      "SELECT D, COUNT(*) FROM TST.VS GROUP BY D ORDER BY 1",
      "CREATE VIEW TST.VS AS SELECT TST.DIGEST({A}, NULL) AS D, R.X FROM TST.R R, TST.MODELS M WHERE M.ID = 1; "
      "SELECT DISTINCT D FROM TST.VS V ORDER BY 1",
  };
  run("CREATE TABLE TST.OUTP (D VARCHAR(100), N INTEGER)");
  run("CREATE TABLE TST.OUTC (D CHAR(100), N DECIMAL(9, 0))");
  // The rows of a query, or those an INSERT adds to the table it writes.
  const auto outcome = [this](const std::string& statement) {
    if (statement.rfind("INSERT", 0) != 0)
      return rowsOf(statement);
    const std::string written = statement.substr(12, 8);
    run(("DELETE FROM " + written).c_str());
    if (exec(statement.c_str()) != SQL_SUCCESS)
      return Outcome{{}, last.state, last.text};
    return rowsOf("SELECT * FROM " + written + " ORDER BY 1, 2");
  };
  // The statement of form with argument, its view created anew first where it has one.
  const auto statementWith = [this](const char* form, const char* argument) {
    const std::string statement = with(form, argument);
    const size_t end = statement.find("; ");
    if (end == std::string::npos)
      return statement;
    exec("DROP VIEW TST.VS");
    run(statement.substr(0, end).c_str());
    return statement.substr(end + 2);
  };
  for (int models : {1, 4, 5, 9}) {
    for (bool keyed : {false, true}) {
      SCOPED_TRACE(std::to_string(models) + (keyed ? " models, keyed" : " models, no key"));
      exec("DROP VIEW TST.VS");
      exec("DROP TABLE TST.MODELS");
      run("CREATE TABLE TST.MODELS (ID INTEGER, MODEL BLOB(1M))");
      if (keyed)
        run("CREATE UNIQUE INDEX TST.MODELKEY ON TST.MODELS (ID)");
      for (int id = 1; id <= models; ++id) {
        // Model 5, where there is one, has none: a null reaches the routine as a null.
        if (id == 5) {
          run("INSERT INTO TST.MODELS VALUES (5, NULL)");
          continue;
        }
        run(("INSERT INTO TST.MODELS VALUES (" + std::to_string(id) + ", " + modelBytes(1500 * id, id) + ")").c_str());
      }
      for (const char* form : forms) {
        SCOPED_TRACE(form);
        Outcome byValue, byReference;
        for (Outcome* argument : {&byValue, &byReference}) {
          const std::string statement = statementWith(form, argument == &byValue ? "(M.MODEL)" : "M.MODEL");
          EXPECT_EQ(readsTheModelColumn(statement), argument == &byValue) << statement;
          *argument = outcome(statement);
        }
        EXPECT_EQ(byReference.rows, byValue.rows);
        EXPECT_EQ(byReference.state, "");
        EXPECT_FALSE(byReference.rows.empty());
      }
    }
  }
}

// A model reached through a view (of a view, with columns renamed, with conditions of its own), a
// derived table (in a derived table, over a view), an expression that passes it on unchanged (COALESCE,
// NULLIF, a CASE, a CAST to the model's type; in the statement or as a view's column), a null guard
// (CASE WHEN the model IS [NOT] NULL ..., also in parentheses or under NOT), a view's CASE on a condition
// in parentheses or an IN list, a derived table's expression over a view's column or over another
// derived table's expression, NULLIF of two
// models, a view that computes its key beside the
// model, and a model's LENGTH (of such an expression too) beside a grouped score: the plan never reads the model column, so no sorter carries the model
// with each row, and the rows are those of the same query with the model read by SQLite, as (M.MODEL).
// Without a key and with one; model 4 has none.
TEST_F(StoredModelTest, AModelPassedOnThroughAViewOrAnExpressionIsReadByRowId) {
  run("CREATE DISTINCT TYPE TST.MT AS BLOB(1M)");
  run("CREATE TABLE TST.R (X INTEGER, K INTEGER)");
  std::string values;
  for (int x = 1; x <= 60; ++x)
    values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(x) + ", " + std::to_string(x % 5) + ")";
  run(("INSERT INTO TST.R VALUES " + values).c_str());
  const std::string scoredBy = " AS D, COUNT(*) FROM TST.R R, ";
  const std::string grouped = " GROUP BY 1 ORDER BY 1";
  struct Form {
    const char* what;
    std::string query;            // {A}: the model as the argument names it
    const char* model = nullptr;  // what the argument names (M.MODEL when null)
  } const forms[] = {
      {"a view", "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.V1 M WHERE M.ID = R.K" + grouped},
      {"a view of a view of a view, renamed", "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.V3 M WHERE M.K = R.K" +
                                                  grouped},
      {"a view joined, grouped by the score",
       "SELECT COUNT(*) AS N FROM TST.R R JOIN TST.V2 M ON M.ID = R.K GROUP BY TST.DIGEST({A}, NULL) ORDER BY 1"},
      {"COALESCE", "SELECT TST.DIGEST(COALESCE({A}, X'00'), NULL)" + scoredBy + "TST.MODELS M WHERE M.ID = R.K" +
                       grouped},
      {"VALUE through a view", "SELECT TST.DIGEST(VALUE({A}, X'00'), NULL)" + scoredBy +
                                   "TST.V1 M WHERE M.ID = R.K" + grouped},
      {"NULLIF", "SELECT TST.DIGEST(NULLIF({A}, X'00'), NULL)" + scoredBy + "TST.MODELS M WHERE M.ID = R.K" + grouped},
      {"a CASE in a COALESCE", "SELECT TST.DIGEST(COALESCE(CASE WHEN R.X > 30 THEN {A} ELSE NULL END, X'01'), NULL)" +
                                   scoredBy + "TST.MODELS M WHERE M.ID = R.K" + grouped},
      {"a derived table and a CASE",
       "SELECT TST.DIGEST(CASE R.K WHEN 0 THEN X'02' ELSE {A} END, NULL)" + scoredBy +
           "(SELECT ID, MODEL FROM TST.MODELS) M WHERE M.ID = R.K" + grouped},
      {"LENGTH beside the score", "SELECT TST.DIGEST(M.MODEL, NULL) AS D, LENGTH({A}) AS L, COUNT(*) FROM TST.R R, "
                                  "TST.MODELS M WHERE M.ID = R.K GROUP BY 1, 2 ORDER BY 1"},
      {"LENGTH through a view", "SELECT LENGTH({A}) AS L, TST.DIGEST(M.MODEL, NULL) AS D, COUNT(*) FROM TST.R R, "
                                "TST.V1 M WHERE M.ID = R.K GROUP BY 1, 2 ORDER BY 1"},
      {"a derived table in a derived table", "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
                                                 "(SELECT ID, MODEL FROM (SELECT ID, MODEL FROM TST.MODELS) Q) M "
                                                 "WHERE M.ID = R.K" + grouped},
      {"a derived table over a view", "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
                                          "(SELECT X.ID, X.MODEL FROM TST.V2 X WHERE X.ID < 4) M WHERE M.ID = R.K" +
                                          grouped},
      {"derived tables over a view of a view, renamed",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "(SELECT K, M FROM (SELECT K, M AS M FROM TST.V3) Q) M "
                                                   "WHERE M.K = R.K" + grouped},
      {"a view of a COALESCE", "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VC M WHERE M.ID = R.K" + grouped},
      {"a view of a CASE and a NULLIF", "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VK M WHERE M.ID = R.K" +
                                            grouped},
      {"a view of a COALESCE over a view, in a COALESCE",
       "SELECT TST.DIGEST(COALESCE({A}, X'02'), NULL)" + scoredBy + "TST.VCV M WHERE M.K = R.K" + grouped},
      {"a view of a view of a CASE", "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VVK M WHERE M.ID = R.K" +
                                         grouped},
      {"derived tables over a view of a COALESCE over a view",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "(SELECT K, MODEL FROM (SELECT K, MODEL FROM TST.VCV) Q) M "
                                                   "WHERE M.K = R.K" + grouped},
      {"NULLIF of two models", "SELECT TST.DIGEST(NULLIF({A}, N.MODEL), NULL)" + scoredBy +
                                   "TST.MODELS M, TST.MODELS N WHERE M.ID = R.K AND N.ID = 1" + grouped},
      {"LENGTH of a COALESCE beside the score",
       "SELECT TST.DIGEST(M.MODEL, NULL) AS D, LENGTH(COALESCE({A}, X'0102')) AS L, COUNT(*) FROM TST.R R, "
       "TST.MODELS M WHERE M.ID = R.K GROUP BY 1, 2 ORDER BY 1"},
      {"LENGTH of a view's COALESCE beside the score",
       "SELECT LENGTH({A}) AS L, TST.DIGEST(M.MODEL, NULL) AS D, COUNT(*) FROM TST.R R, TST.VC M WHERE M.ID = R.K "
       "GROUP BY 1, 2 ORDER BY 1"},
      {"a CAST to the model's type", "SELECT TST.DIGEST(CAST({A} AS TST.MT), NULL)" + scoredBy +
                                         "TST.MODELS M WHERE M.ID = R.K" + grouped},
      {"a view of a CAST", "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VCAST M WHERE M.ID = R.K" + grouped},
      {"a null guard", "SELECT TST.DIGEST(CASE WHEN {A} IS NULL THEN NULL ELSE {A} END, NULL)" + scoredBy +
                           "TST.MODELS M WHERE M.ID = R.K" + grouped},
      {"a null guard by IS NOT NULL, in a derived table",
       "SELECT TST.DIGEST(CASE WHEN R.X > 0 AND {A} IS NOT NULL THEN {A} ELSE X'03' END, NULL)" + scoredBy +
           "(SELECT ID, MODEL FROM TST.MODELS) M WHERE M.ID = R.K" + grouped},
      {"a null guard after a BETWEEN",
       "SELECT TST.DIGEST(CASE WHEN M.ID BETWEEN 1 AND 3 AND {A} IS NOT NULL THEN {A} ELSE X'03' END, NULL)" +
           scoredBy + "TST.MODELS M WHERE M.ID = R.K" + grouped},
      {"a view of a null guard", "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VN M WHERE M.ID = R.K" + grouped},
      {"a view computing its key beside the model",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VKEY M WHERE M.K = R.K || ''" + grouped},
      {"a view computing its key by arithmetic beside the model",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VSUM M WHERE M.K = R.K + 1" + grouped},
      {"a CAST around a COALESCE of two models",
       "SELECT TST.DIGEST(CAST(COALESCE({A}, N.MODEL) AS TST.MT), NULL)" + scoredBy +
           "TST.MODELS M, TST.MODELS N WHERE M.ID = R.K AND N.ID = 1" + grouped},
      {"LENGTH of a CAST around a COALESCE beside the score",
       "SELECT TST.DIGEST(M.MODEL, NULL) AS D, LENGTH(CAST(COALESCE({A}, X'0102') AS TST.MT)) AS L, COUNT(*) FROM "
       "TST.R R, TST.MODELS M WHERE M.ID = R.K GROUP BY 1, 2 ORDER BY 1"},
      {"a view of an IFNULL", "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VIF M WHERE M.ID = R.K" + grouped},
      {"a view computing columns by functions beside the model",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VFN M WHERE M.ID = R.K AND M.L = 2 AND M.U = 'A' || M.ID" +
           grouped},
      {"a view over a derived table", "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VDT M WHERE M.ID = R.K" +
                                          grouped},
      {"a view of a COALESCE over a view of a COALESCE", "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
                                                         "TST.VCC2 M WHERE M.ID = R.K" + grouped},
      {"a view of a null guard and a NULLIF over a view of an IFNULL, in a derived table",
       "SELECT TST.DIGEST(COALESCE({A}, X'08'), NULL)" + scoredBy + "(SELECT ID, MODEL FROM TST.VNIF) M WHERE M.ID = R.K" +
           grouped},
      {"a derived table of a NULLIF over a derived table", "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT ID, NULLIF(MODEL, X'00') AS Y FROM (SELECT ID, MODEL FROM TST.MODELS) Q) M WHERE M.ID = R.K" +
           grouped, "M.Y"},
      {"a derived table of a null guard over a derived table over a view",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT K, CASE WHEN X IS NULL OR K IS NULL THEN X'09' ELSE COALESCE(X, NULL) END AS Y FROM (SELECT ID AS K, "
           "MODEL AS X FROM TST.V2) Q) M WHERE M.K = R.K" + grouped, "M.Y"},
      {"a view computing columns by functions of other names and arities beside the model",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "TST.VFN2 M WHERE M.ID = R.K AND M.T = CHAR(R.K) AND M.A >= 2 AND M.G = SIGN(R.K)" + grouped},
      {"a view of a COALESCE over a derived table over a view",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VDTC M WHERE M.K = R.K" + grouped},
      {"a derived table of a COALESCE", "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
                                            "(SELECT ID, COALESCE(MODEL, NULL) AS X FROM TST.MODELS) M WHERE M.ID = R.K" +
                                            grouped,
       "M.X"},
      {"a derived table of a null guard in a derived table",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT K, X FROM (SELECT ID AS K, CASE WHEN MODEL IS NULL OR M.ID IS NULL THEN X'05' ELSE CAST(MODEL AS "
           "TST.MT) END AS X "
           "FROM TST.MODELS M WHERE M.ID >= 0) Q) M WHERE M.K = R.K" + grouped,
       "M.X"},
      {"a derived table computing columns by functions beside the model",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT ID + 1 AS K1, UPPER('a' || ID) AS U, ID, MODEL FROM TST.MODELS) M WHERE M.ID = R.K AND "
           "M.K1 = R.K + 1 AND M.U = 'A' || R.K" + grouped},
      {"a derived table of *", "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "(SELECT * FROM TST.MODELS) M WHERE M.ID = R.K" +
                                   grouped},
      // Conditions in parentheses, under NOT or with an IN list in a view's or a derived table's CASE.
      {"a view of a CASE on a condition in parentheses", "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
                                                             "TST.VQP M WHERE M.ID = R.K" + grouped},
      {"a view of a null guard in parentheses", "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
                                                    "TST.VQN M WHERE M.ID = R.K" + grouped},
      {"a view of a null guard under NOT over a view of an IFNULL", "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
                                                                        "TST.VQNOT M WHERE M.ID = R.K" + grouped},
      {"a view of null guards joined by AND, one under NOT, over a view of an IFNULL",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VQAND M WHERE M.ID = R.K" + grouped},
      {"a view of NOT of IS NOT NULL", "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VQNN M WHERE M.ID = R.K" +
                                           grouped},
      {"a view of a CASE on an IN list", "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VQIN M WHERE M.ID = R.K" +
                                             grouped},
      {"a view of null guards under NOT in parentheses over a view of a COALESCE",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VQOR M WHERE M.ID = R.K" + grouped},
      {"a view of a null guard after a BETWEEN",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "TST.VQBT M WHERE M.ID = R.K" + grouped},
      {"a derived table of a null guard in parentheses",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT ID, CASE WHEN (MODEL IS NULL) THEN NULL ELSE MODEL END AS X FROM TST.MODELS) M WHERE M.ID = R.K" +
           grouped,
       "M.X"},
      {"a derived table of a null guard under NOT over a derived table",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT ID, CASE WHEN NOT (MODEL IS NULL) THEN MODEL END AS X FROM (SELECT ID, MODEL FROM TST.MODELS) Q) M "
           "WHERE M.ID = R.K" + grouped,
       "M.X"},
      {"a derived table of null guards under NOT and AND in parentheses",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT ID, CASE WHEN (MODEL IS NOT NULL AND NOT (MODEL IS NULL)) THEN MODEL END AS X FROM TST.MODELS) M "
           "WHERE M.ID = R.K" + grouped,
       "M.X"},
      // CASTs and deterministic functions in a view's CASE conditions, never around the model.
      {"a view of CASEs on CASTs to texts, numbers and decimals", "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
                                                                       "TST.VQCAST M WHERE M.ID = R.K" + grouped},
      {"a view of a CASE on functions of its columns, in a derived table",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "(SELECT ID, MODEL FROM TST.VQFN) M WHERE M.ID = R.K" + grouped},
      {"a view of a COALESCE over a view of a CASE on functions", "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
                                                                       "TST.VQFC M WHERE M.K = R.K" + grouped},
      {"a derived table of a null guard over a view of a CASE on a CAST",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT ID, CASE WHEN MODEL IS NOT NULL THEN MODEL END AS X FROM TST.VQCAST) M WHERE M.ID = R.K" + grouped,
       "M.X"},
      // A derived table's passing column over a view's passing column, or over another derived table's.
      {"a derived table of a null guard over a view of an IFNULL",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT ID, CASE WHEN MODEL IS NOT NULL THEN MODEL END AS X FROM TST.VIF) M WHERE M.ID = R.K" + grouped,
       "M.X"},
      {"a derived table of a COALESCE over a derived table of a NULLIF",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT ID, COALESCE(X, NULL) AS Y FROM (SELECT ID, NULLIF(MODEL, NULL) AS X FROM TST.MODELS) Q) M "
           "WHERE M.ID = R.K" + grouped,
       "M.Y"},
      {"a derived table of a null guard over a derived table of a view's CASE, in a derived table",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT ID, Y FROM (SELECT ID, CASE WHEN X IS NULL OR ID IS NULL THEN X'0C' ELSE X END AS Y FROM "
           "(SELECT ID, CASE WHEN ID IS NULL THEN NULL ELSE MODEL END AS X FROM TST.VK WHERE ID < 9) Q) P) M "
           "WHERE M.ID = R.K" + grouped,
       "M.Y"},
      // A derived table of a view's every column (*), which then shows the row ids too.
      {"a derived table of * over a view of a COALESCE",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "(SELECT * FROM TST.VC) M WHERE M.ID = R.K" + grouped},
      {"a derived table of * over a view of a view, with its own WHERE",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "(SELECT * FROM TST.V2 WHERE ID < 9) M WHERE M.ID = R.K" + grouped},
      {"a derived table of * over a view computing columns by functions, in a derived table",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT ID, L, MODEL FROM (SELECT * FROM TST.VFN) Q) M WHERE M.ID = R.K AND M.L = 2" + grouped},
      {"a derived table of * over a view of a CASE over a view of an IFNULL",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy + "(SELECT * FROM TST.VNIF) M WHERE M.ID = R.K" + grouped},
      {"a derived table of a COALESCE over a view of the table's rows",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT ID, COALESCE(MODEL, NULL) AS X FROM TST.V2 WHERE ID < 9) M WHERE M.ID = R.K" + grouped,
       "M.X"},
      {"a derived table testing a view's CASE for null and another column, in a derived table",
       "SELECT TST.DIGEST({A}, NULL)" + scoredBy +
           "(SELECT ID, X FROM (SELECT ID, CASE WHEN MODEL IS NULL OR ID IS NULL THEN X'0B' ELSE MODEL END AS X "
           "FROM TST.VK) Q) M WHERE M.ID = R.K" + grouped,
       "M.X"},
  };
  for (bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "keyed" : "no key");
    for (const char* view :
         {"TST.VQBT", "TST.VQFC", "TST.VQCAST", "TST.VQFN", "TST.VQP", "TST.VQN", "TST.VQNOT", "TST.VQAND", "TST.VQNN", "TST.VQIN", "TST.VQOR", "TST.VNIF", "TST.VCC2", "TST.VFN2", "TST.VDTC", "TST.VDT", "TST.VFN", "TST.VIF", "TST.VSUM", "TST.VKEY", "TST.VN", "TST.VCAST", "TST.VVK", "TST.VCV", "TST.VK", "TST.VC", "TST.V3", "TST.V2", "TST.V1"})
      exec((std::string("DROP VIEW ") + view).c_str());
    exec("DROP TABLE TST.MODELS");
    run("CREATE TABLE TST.MODELS (ID INTEGER, MODEL BLOB(1M))");
    if (keyed)
      run("CREATE UNIQUE INDEX TST.MODELKEY ON TST.MODELS (ID)");
    run(("INSERT INTO TST.MODELS VALUES (0, " + modelBytes(1500, 0) + "), (1, " + modelBytes(3000, 1) +
         "), (2, X'00'), (3, " + modelBytes(4500, 3) + "), (4, NULL)")
            .c_str());
    run("CREATE VIEW TST.V1 AS SELECT ID, MODEL FROM TST.MODELS");
    run("CREATE VIEW TST.V2 AS SELECT * FROM TST.V1 WHERE ID >= 0");
    run("CREATE VIEW TST.V3 (K, M) AS SELECT V.ID, V.MODEL FROM TST.V2 V WHERE V.ID < 10");
    // Views whose model column is an expression that passes the model on.
    run("CREATE VIEW TST.VC AS SELECT ID, COALESCE(MODEL, X'01') AS MODEL FROM TST.MODELS");
    run("CREATE VIEW TST.VK (ID, MODEL) AS SELECT M.ID, CASE WHEN M.ID < 3 THEN M.MODEL ELSE NULLIF(M.MODEL, X'00') "
        "END FROM TST.MODELS M WHERE M.ID >= 0");
    run("CREATE VIEW TST.VCV AS SELECT ID AS K, COALESCE(MODEL, NULL) MODEL FROM TST.V1");
    run("CREATE VIEW TST.VVK AS SELECT * FROM TST.VK WHERE ID < 4");
    run("CREATE VIEW TST.VCAST AS SELECT ID, CAST(MODEL AS TST.MT) AS MODEL FROM TST.MODELS");
    run("CREATE VIEW TST.VN AS SELECT ID, CASE WHEN MODEL IS NOT NULL THEN MODEL ELSE X'04' END AS MODEL "
        "FROM TST.MODELS");
    // A key the view computes beside the model it shows as it stands.
    run("CREATE VIEW TST.VKEY AS SELECT ID || '' AS K, MODEL FROM TST.MODELS");
    run("CREATE VIEW TST.VSUM AS SELECT ID + 1 AS K, MODEL FROM TST.MODELS");
    run("CREATE VIEW TST.VIF AS SELECT ID, IFNULL(MODEL, NULL) AS MODEL FROM TST.MODELS");
    run("CREATE VIEW TST.VFN AS SELECT UPPER('a' || ID) AS U, LENGTH(ID) + 1 AS L, ID, MODEL FROM TST.MODELS");
    run("CREATE VIEW TST.VCC2 AS SELECT ID, COALESCE(MODEL, NULL) AS MODEL FROM TST.VC");
    run("CREATE VIEW TST.VNIF AS SELECT ID, CASE WHEN MODEL IS NULL THEN X'07' ELSE NULLIF(MODEL, X'00') END AS "
        "MODEL FROM TST.VIF");
    run("CREATE VIEW TST.VFN2 AS SELECT TRIM(CHAR(ID)) AS T, ROUND(ID, 0) AS R, SIGN(ID) AS G, MAX(ID, 2) AS A, "
        "SUBSTRING(CHAR(ID), 1, 1) AS S, ID, MODEL FROM TST.MODELS");
    // Views whose FROM is a derived table.
    run("CREATE VIEW TST.VDT AS SELECT ID, MODEL FROM (SELECT ID, MODEL FROM TST.MODELS) Q");
    run("CREATE VIEW TST.VDTC AS SELECT K, MODEL FROM (SELECT ID AS K, COALESCE(MODEL, X'06') AS MODEL FROM TST.V1 "
        "WHERE ID >= 0) Q WHERE K < 9");
    // Views whose CASE tests a condition in parentheses, under NOT or with an IN list.
    run("CREATE VIEW TST.VQP AS SELECT ID, CASE WHEN (ID < 3) THEN MODEL END AS MODEL FROM TST.MODELS");
    run("CREATE VIEW TST.VQN AS SELECT ID, CASE WHEN (MODEL IS NULL) THEN NULL ELSE MODEL END AS MODEL "
        "FROM TST.MODELS");
    run("CREATE VIEW TST.VQNOT AS SELECT ID, CASE WHEN NOT (MODEL IS NULL) THEN MODEL END AS MODEL FROM TST.VIF");
    run("CREATE VIEW TST.VQAND AS SELECT ID, CASE WHEN MODEL IS NOT NULL AND NOT (MODEL IS NULL) THEN MODEL END AS "
        "MODEL FROM TST.VIF");
    run("CREATE VIEW TST.VQNN AS SELECT ID, CASE WHEN NOT (MODEL IS NOT NULL) THEN NULL ELSE MODEL END AS MODEL "
        "FROM TST.MODELS");
    run("CREATE VIEW TST.VQIN AS SELECT ID, CASE WHEN ID IN (1, 3) THEN MODEL END AS MODEL FROM TST.MODELS");
    run("CREATE VIEW TST.VQBT AS SELECT ID, CASE WHEN ID BETWEEN 1 AND 3 AND MODEL IS NOT NULL THEN MODEL END AS "
        "MODEL FROM TST.MODELS");
    run("CREATE VIEW TST.VQOR AS SELECT ID, CASE WHEN MODEL IS NULL OR NOT (MODEL IS NOT NULL) THEN X'0A' ELSE MODEL "
        "END AS MODEL FROM TST.VC");
    // Each WHEN keeps some models and rejects others, so that a condition computed wrongly changes the
    // rows.
    run("CREATE VIEW TST.VQCAST AS SELECT ID, CASE WHEN CAST(ID AS CHAR(1)) = '1' THEN MODEL WHEN (CAST(ID AS "
        "INTEGER) IN (2, 9)) THEN COALESCE(MODEL, X'0D') WHEN CAST(ID AS DECIMAL(5, 2)) = 3.00 THEN MODEL WHEN "
        "CAST(ID AS DOUBLE) > 3.5 AND ID = CAST(4 AS INTEGER) THEN X'0E' WHEN CAST(ID AS CHAR(1)) IS NOT NULL AND "
        "ID > CAST('4' AS INTEGER) THEN MODEL END AS MODEL FROM TST.MODELS");
    run("CREATE VIEW TST.VQFN AS SELECT ID, CASE WHEN (UPPER(CHAR(ID)) = '1') OR ABS(ID - 3) = 0 THEN MODEL WHEN "
        "LENGTH(TRIM(CHAR(ID))) = 1 AND MAX(ID, 2) = 2 THEN NULLIF(MODEL, X'00') END AS MODEL FROM TST.MODELS");
    run("CREATE VIEW TST.VQFC AS SELECT ID AS K, COALESCE(MODEL, X'10') AS MODEL FROM TST.VQFN WHERE ID < 9");
    for (const Form& form : forms) {
      SCOPED_TRACE(form.what);
      const char* model = form.model                                                   ? form.model
                          : std::string(form.what).find("renamed") != std::string::npos ? "M.M"
                                                                                        : "M.MODEL";
      const std::string byValue = with(form.query, std::string("(") + model + ")");
      const std::string byRowId = with(form.query, model);
      EXPECT_FALSE(readsTheModelColumn(byRowId)) << byRowId;
      EXPECT_TRUE(readsTheModelColumn(byValue)) << byValue;
      const Outcome expected = rowsOf(byValue), got = rowsOf(byRowId);
      EXPECT_EQ(got.rows, expected.rows);
      EXPECT_EQ(got.state, "") << got.text;
      EXPECT_EQ(expected.rows.size() > 1, true);
    }
  }
}

// A derived table whose CASE passes the model on under conditions that compare its other columns as
// their types compare (an INTEGER with a text read as a number, a DECIMAL by value, a CHAR blank-padded,
// a DATE with a date's text): the derived table computes each condition itself, the plan never reads the
// model column, and each model reaches the call exactly where its row meets the condition, as when
// SQLite reads the model, (M.X). The models that meet it are known from the rows' values. A simple
// CASE alike: its operand compared with each value.
TEST_F(StoredModelTest, ADerivedTablesCaseOnTypedConditionsPassesTheModelsOfTheRowsThatMeetThem) {
  run("CREATE TABLE TST.R (X INTEGER)");
  run("INSERT INTO TST.R VALUES (1), (2), (3), (4), (5), (6), (7)");
  run("CREATE TABLE TST.KM (ID INTEGER, NAME CHAR(4), AMOUNT DECIMAL(5, 2), DAY DATE, MODEL BLOB(1M))");
  // Models of different lengths (the digest starts with the length), each longer than a page, as a
  // model is; model 4 has none.
  run(("INSERT INTO TST.KM VALUES (10, 'm', 1.10, '2020-03-01', " + modelBytes(7000, 10) + "), (2, 'm  ', 2.00, " +
       "'2019-12-31', " + modelBytes(6000, 2) + "), (3, 'n', 1.1, '2020-01-01', " + modelBytes(5500, 3) +
       "), (4, 'M', 1.15, NULL, NULL), (9, 'mx', 11.00, '2021-06-30', " + modelBytes(6500, 9) + ")")
          .c_str());
  run("CREATE VIEW TST.VKM AS SELECT * FROM TST.KM WHERE ID > 0");
  const std::string data = "(SELECT ID, CASE WHEN ", simple = "(SELECT ID, CASE ";
  struct Form {
    std::string from;  // M, with its ID and its column X
    Values passed;     // the IDs of the rows whose model reaches the call
  } const forms[] = {
      {data + "ID > '9' THEN MODEL END AS X FROM TST.KM) M", {"10"}},
      {data + "ID = '10' OR ID IN ('3', 4) THEN MODEL END AS X FROM TST.KM) M", {"10", "3"}},
      {data + "AMOUNT = 1.10 THEN MODEL END AS X FROM TST.KM) M", {"10", "3"}},
      {data + "AMOUNT > 2 THEN MODEL END AS X FROM TST.KM) M", {"9"}},
      {data + "NAME = 'm' THEN MODEL END AS X FROM TST.KM) M", {"10", "2"}},
      {data + "DAY > '2020-01-01' THEN MODEL END AS X FROM TST.KM) M", {"10", "9"}},
      {data + "ID BETWEEN 3 AND '9' THEN MODEL WHEN NAME IN ('m', 'n') THEN COALESCE(MODEL, X'01') END AS X FROM "
              "TST.KM) M",
       {"10", "2", "3", "9"}},
      {"(SELECT ID, X FROM " + data + "AMOUNT >= 2.00 AND DAY < '2021-01-01' THEN MODEL END AS X FROM TST.KM) Q) M",
       {"2"}},
      {data + "DAY > '2020-01-01' THEN MODEL END AS X FROM TST.VKM) M", {"10", "9"}},
      // Conditions that also test the model for null: the derived table computes the rest of them.
      {data + "ID = 10 AND MODEL IS NOT NULL THEN MODEL END AS X FROM TST.KM) M", {"10"}},
      {data + "NAME = 'm' AND MODEL IS NOT NULL THEN MODEL END AS X FROM TST.KM) M", {"10", "2"}},
      {data + "MODEL IS NULL OR ID BETWEEN 2 AND 3 THEN NULL ELSE MODEL END AS X FROM TST.KM) M", {"10", "9"}},
      {data + "NOT (MODEL IS NULL) AND (AMOUNT = 1.10 OR NOT DAY <= '2021-01-01') THEN MODEL END AS X FROM TST.KM) M",
       {"10", "3", "9"}},
      {data + "ID = 4 OR MODEL IS NULL THEN X'01' WHEN DAY < '2020-01-01' AND MODEL IS NOT NULL THEN MODEL END AS X "
              "FROM TST.KM) M",
       {"4", "2"}},
      {data + "ID > 2 AND MODEL IS NOT NULL AND NAME <> 'mx' THEN MODEL END AS X FROM TST.VKM) M", {"10", "3"}},
      // The AND of a BETWEEN before the null test is the BETWEEN's own.
      {data + "ID BETWEEN 2 AND 9 AND MODEL IS NOT NULL THEN MODEL END AS X FROM TST.KM) M", {"2", "3", "9"}},
      {data + "ID NOT BETWEEN 3 AND 9 AND NAME BETWEEN 'a' AND 'z' AND MODEL IS NOT NULL THEN MODEL END AS X FROM "
              "TST.KM) M",
       {"10", "2"}},
      // A simple CASE compares its operand with each value as "=" does.
      {simple + "ID WHEN '10' THEN MODEL WHEN 3 THEN MODEL END AS X FROM TST.KM) M", {"10", "3"}},
      {simple + "NAME WHEN 'm' THEN MODEL END AS X FROM TST.KM) M", {"10", "2"}},
      {simple + "AMOUNT WHEN 1.10 THEN MODEL WHEN 11 THEN COALESCE(MODEL, X'01') END AS X FROM TST.KM) M",
       {"10", "3", "9"}},
      {simple + "DAY WHEN '2020-01-01' THEN MODEL WHEN '2021-06-30' THEN MODEL ELSE NULL END AS X FROM TST.KM) M",
       {"3", "9"}},
      {simple + "ID + 1 WHEN 11 THEN MODEL WHEN '4' THEN MODEL END AS X FROM TST.KM) M", {"10", "3"}},
      {simple + "TRIM(UPPER(NAME)) WHEN 'M' THEN MODEL END AS X FROM TST.KM) M", {"10", "2"}},
      {simple + "ID WHEN 2 THEN MODEL WHEN CASE NAME WHEN 'n' THEN 3 END THEN MODEL END AS X FROM TST.KM) M",
       {"2", "3"}},
      {simple + "NAME WHEN 'n' THEN MODEL END AS X FROM TST.VKM) M", {"3"}},
      {"(SELECT ID, X FROM " + simple + "DAY WHEN '2019-12-31' THEN MODEL END AS X FROM TST.KM) Q) M", {"2"}},
  };
  // Grouped by the score (by its position, by the expression), ordered by it, its duplicates removed.
  const std::string queries[] = {
      "SELECT M.ID, TST.DIGEST({A}, NULL) AS D, COUNT(*) FROM TST.R R, {M} GROUP BY M.ID, 2 ORDER BY 1",
      "SELECT M.ID, TST.DIGEST({A}, NULL) AS D, COUNT(*) FROM TST.R R, {M} GROUP BY M.ID, TST.DIGEST({A}, NULL) "
      "ORDER BY 1",
      "SELECT M.ID, TST.DIGEST({A}, NULL) AS D, R.X FROM TST.R R, {M} WHERE R.X = 1 ORDER BY 2, 1",
      "SELECT DISTINCT M.ID, TST.DIGEST({A}, NULL) AS D FROM TST.R R, {M} ORDER BY 1",
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.from);
    for (const std::string& query : queries) {
      std::string over = query;
      over.replace(over.find("{M}"), 3, form.from);
      const std::string statement = with(over, "M.X"), byValue = with(over, "(M.X)");
      EXPECT_FALSE(readsTheModelColumn(statement, "TST.KM", 4)) << statement;
      EXPECT_TRUE(readsTheModelColumn(byValue, "TST.KM", 4)) << byValue;
      const Outcome got = rowsOf(statement), expected = rowsOf(byValue);
      EXPECT_EQ(got.state, "") << got.text;
      EXPECT_EQ(got.rows, expected.rows);
      ASSERT_EQ(got.rows.size(), 5u) << statement;
      if (query.find("ORDER BY 2") != std::string::npos) continue;
      expectPassed(got, form.passed, statement);
    }
  }
}

// A simple CASE whose operand is the model (of the statement's table, of a view's, of a derived table's),
// compared with each WHEN's value, or a marker the derived table compares once: the plan never reads the model column, and the rows are those SQL gives when it
// reads the model itself, (M.MODEL) and (M.X); the models that reach the call are known from the rows.
TEST_F(StoredModelTest, ASimpleCaseOnTheModelOrOnAMarkerPassesTheModelsOfTheRowsItSelects) {
  run("CREATE TABLE TST.R (X INTEGER)");
  run("INSERT INTO TST.R VALUES (1), (2), (3), (4), (5), (6), (7)");
  run("CREATE TABLE TST.KM (ID INTEGER, NAME CHAR(4), AMOUNT DECIMAL(5, 2), DAY DATE, MODEL BLOB(1M))");
  // Each model longer than a page; model 4 has none.
  const std::string m10 = modelBytes(7000, 10), m2 = modelBytes(6000, 2), m3 = modelBytes(5500, 3);
  run(("INSERT INTO TST.KM VALUES (10, 'm', 1.10, '2020-03-01', " + m10 + "), (2, 'm', 2.00, '2019-12-31', " + m2 +
       "), (3, 'n', 1.1, '2020-01-01', " + m3 + "), (4, 'M', 1.15, NULL, NULL), (9, 'mx', 11.00, '2021-06-30', " +
       modelBytes(6500, 9) + ")")
          .c_str());
  run(("CREATE VIEW TST.VSC AS SELECT ID, CASE MODEL WHEN " + m2 + " THEN NULL ELSE MODEL END AS MODEL FROM TST.KM")
          .c_str());
  run("CREATE VIEW TST.VIF AS SELECT ID, IFNULL(MODEL, X'05') AS MODEL FROM TST.KM");
  run(("CREATE VIEW TST.VSCIF AS SELECT ID, CASE MODEL WHEN " + m3 + " THEN MODEL WHEN X'05' THEN NULL END AS MODEL "
       "FROM TST.VIF")
          .c_str());
  struct Form {
    std::string from;      // M, with its ID and its model
    std::string argument;  // the score's model, {A} standing for the model as the statement names it
    const char* marker;    // bound to the one marker, or null
    Values passed;         // the IDs of the rows whose model reaches the call
  } const forms[] = {
      {"TST.KM", "CASE {A} WHEN " + m2 + " THEN NULL ELSE {A} END", nullptr, {"10", "3", "9"}},
      {"TST.KM", "CASE {A} WHEN " + m2 + " THEN {A} END", nullptr, {"2"}},
      {"TST.KM", "CASE {A} WHEN X'01' THEN X'02' WHEN " + m3 + " THEN COALESCE({A}, X'03') ELSE NULLIF({A}, " + m10 +
                       ") END",
       nullptr,
       {"2", "3", "9"}},
      {"TST.KM", "CAST(CASE {A} WHEN " + m10 + " THEN {A} END AS BLOB(1M))", nullptr, {"10"}},
      // A view's simple CASE on its model, also on a column of a view that passes the model on.
      {"TST.VSC", "{A}", nullptr, {"10", "3", "9"}},
      {"TST.VSCIF", "{A}", nullptr, {"3"}},
      // A derived table's simple CASE on its model: the statement compares the model it reads by row id.
      {"(SELECT ID, CASE MODEL WHEN " + m2 + " THEN NULL ELSE MODEL END AS X FROM TST.KM)", "{A}", nullptr,
       {"10", "3", "9"}},
      {"(SELECT ID, CASE MODEL WHEN X'01' THEN X'02' WHEN " + m3 + " THEN COALESCE(MODEL, X'03') WHEN 'm' THEN NULL "
       "ELSE NULLIF(MODEL, " + m10 + ") END AS X FROM TST.KM)",
       "{A}", nullptr, {"2", "3", "9"}},
      {"(SELECT ID, CASE Y WHEN " + m3 + " THEN Y END AS X FROM (SELECT ID, COALESCE(MODEL, X'04') AS Y FROM TST.KM) Q)",
       "{A}", nullptr, {"3"}},
      // A derived table compares a marker with a single WHEN's value itself.
      {"(SELECT ID, CASE ? WHEN 10 THEN MODEL END AS X FROM TST.KM)", "{A}", "10", {"10", "2", "3", "9"}},
      {"(SELECT ID, CASE ? WHEN 10 THEN MODEL END AS X FROM TST.KM)", "{A}", "9", {}},
      {"(SELECT ID, CASE ? + ID WHEN 12 THEN MODEL ELSE NULL END AS X FROM TST.KM)", "{A}", "2", {"10"}},
      {"(SELECT ID, X FROM (SELECT ID, CASE ? WHEN 'm' THEN MODEL END AS X FROM TST.KM WHERE NAME = 'm') Q)",
       "COALESCE({A}, NULL)", "m", {"10", "2"}},
  };
  const std::string queries[] = {
      "SELECT M.ID, TST.DIGEST({S}, NULL) AS D, COUNT(*) FROM TST.R R, {M} M GROUP BY M.ID, 2 ORDER BY 1",
      "SELECT M.ID, TST.DIGEST({S}, NULL) AS D, R.X FROM TST.R R, {M} M WHERE R.X = 1 ORDER BY 2, 1",
      "SELECT DISTINCT M.ID, TST.DIGEST({S}, NULL) AS D FROM TST.R R, {M} M ORDER BY 1",
  };
  const auto outcome = [this](const std::string& statement, const char* marker) {
    if (!marker) return rowsOf(statement);
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLPrepare(stmt, sql(statement.c_str()), SQL_NTS), SQL_SUCCESS) << statement;
    char value[8];
    std::snprintf(value, sizeof value, "%s", marker);
    SQLINTEGER length = SQL_NTS;
    EXPECT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 4, 0, value, sizeof value, &length),
              SQL_SUCCESS);
    Outcome got = rowsOf(stmt, SQLExecute(stmt));
    SQLFreeStmt(stmt, SQL_DROP);
    return got;
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.argument + " over " + form.from + (form.marker ? std::string(" with ") + form.marker : ""));
    const bool derived = form.from.front() == '(';
    for (const std::string& query : queries) {
      std::string over = query;
      over.replace(over.find("{M}"), 3, form.from);
      for (size_t at; (at = over.find("{S}")) != std::string::npos;) over.replace(at, 3, form.argument);
      const std::string statement = with(over, derived ? "M.X" : "M.MODEL"),
                        byValue = with(over, derived ? "(M.X)" : "(M.MODEL)");
      EXPECT_FALSE(readsTheModelColumn(statement, "TST.KM", 4)) << statement;
      EXPECT_TRUE(readsTheModelColumn(byValue, "TST.KM", 4)) << byValue;
      const Outcome got = outcome(statement, form.marker), expected = outcome(byValue, form.marker);
      EXPECT_EQ(got.state, "") << got.text;
      EXPECT_EQ(got.rows, expected.rows);
      const size_t rows = form.from.find("NAME = 'm'") != std::string::npos ? 2u : 5u;
      ASSERT_EQ(got.rows.size(), rows) << statement;
      if (query.find("ORDER BY 2") != std::string::npos) continue;
      expectPassed(got, form.passed, statement);
    }
  }
}

// A statement prepared once gives at each execution what the same text gives prepared then, whatever
// another connection committed in between: a model changed, a view redefined, dropped or created again.
TEST_F(StoredModelTest, APreparedStatementThroughAViewSeesAnotherConnectionsCommits) {
  storeModels();
  run("CREATE TABLE TST.MT (MID VARCHAR(10), MODEL BLOB(1M))");
  run("INSERT INTO TST.MT SELECT CASE ID WHEN 1 THEN 'x1' WHEN 2 THEN 'x2' ELSE 'x3' END, MODEL FROM TST.MODELS");
  run("CREATE TABLE TST.R (X INTEGER)");
  run("INSERT INTO TST.R VALUES (1), (2), (3), (4), (5), (6)");
  SQLHDBC other = connect();
  struct View {
    const char* what;
    std::string v1;  // {A}: the key the statement looks for
    const char* key;
  } const views[] = {
      {"a view of the table's rows", "CREATE VIEW TST.V1 AS SELECT MID AS K, MODEL FROM TST.MT", "x2"},
      {"a view with a key of its own", "CREATE VIEW TST.V1 AS SELECT CASE MID WHEN 'x2' THEN 'm1' ELSE 'm2' END AS K, "
                                       "MODEL FROM TST.MT",
       "m1"},
      {"a view over a derived table, beside a column a function computes",
       "CREATE VIEW TST.V1 AS SELECT UPPER(MID) AS U, K, IFNULL(MODEL, NULL) AS MODEL FROM (SELECT MID, MID AS K, "
       "MODEL FROM TST.MT) Q",
       "x2"},
  };
  for (const View& view : views) {
    SCOPED_TRACE(view.what);
    exec("DROP VIEW TST.V2");
    exec("DROP VIEW TST.V1");
    run("UPDATE TST.MT SET MODEL = (SELECT MODEL FROM TST.MODELS WHERE ID = 2) WHERE MID = 'x2'");
    run(view.v1.c_str());
    const std::string v2 = "CREATE VIEW TST.V2 AS SELECT K, MODEL FROM TST.V1";
    run(v2.c_str());
    const std::string query = "SELECT TST.DIGEST(M.MODEL, NULL) AS D, COUNT(*) AS N FROM TST.R R, TST.V2 M WHERE "
                              "M.K = {A} AND R.X > 0 GROUP BY 1 ORDER BY 1";
    const std::string fresh = with(query, std::string("'") + view.key + "'");
    EXPECT_FALSE(readsTheModelColumn(fresh, "TST.MT", 1)) << fresh;
    SQLHSTMT prepared = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &prepared), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(prepared, sql(with(query, "?").c_str()), SQL_NTS), SQL_SUCCESS);
    char key[8];
    std::snprintf(key, sizeof key, "%s", view.key);
    SQLINTEGER keyLength = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(prepared, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, key, sizeof key,
                               &keyLength),
              SQL_SUCCESS);
    const std::string redefined = "CREATE VIEW TST.V2 (K, MODEL) AS SELECT CASE MID WHEN 'x3' THEN '" +
                                  std::string(view.key) + "' END, MODEL FROM TST.MT";
    struct Change {
      const char* what;
      std::vector<std::string> statements;  // run and committed on the other connection
      const char* state;                    // of the execution after them
      bool changesRows;
    } const changes[] = {
        {"nothing yet", {}, "", false},
        {"the model of the row changed",
         {"UPDATE TST.MT SET MODEL = (SELECT MODEL FROM TST.MT WHERE MID = 'x1') WHERE MID = 'x2'"}, "", true},
        {"another row's model changed", {"UPDATE TST.MT SET MODEL = X'0102' WHERE MID = 'x3'"}, "", false},
        {"the view redefined", {"DROP VIEW TST.V2", redefined}, "", true},
        {"the view dropped", {"DROP VIEW TST.V2"}, "42704", true},
        {"both views created again", {"DROP VIEW TST.V1", view.v1, v2}, "", true},
        {"the model changed again", {"UPDATE TST.MT SET MODEL = X'03' WHERE MID = 'x2'"}, "", true},
    };
    Outcome before;
    for (const Change& change : changes) {
      SCOPED_TRACE(change.what);
      for (const std::string& statement : change.statements)
        run(statement.c_str(), other);
      const Outcome got = rowsOf(prepared, SQLExecute(prepared));
      const Outcome expected = rowsOf(fresh);
      EXPECT_EQ(got.rows, expected.rows);
      EXPECT_EQ(got.state, change.state) << got.text;
      EXPECT_EQ(expected.state, change.state) << expected.text;
      if (change.changesRows) {
        EXPECT_NE(got.rows, before.rows);
      }
      before = got;
    }
    SQLFreeStmt(prepared, SQL_DROP);
  }
}

} // namespace
} // namespace orx_test
