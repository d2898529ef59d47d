// Fixture of the external-routine tests: the CLI fixture with ORX_ROUTINE_PATH pointing at the test
// routine library's directory, the test routines registered in schema TST, a small table T, and the
// library's call counters read back through dlsym.
#pragma once

#include "platform/orx/tests/cli_fixture.h"

#include <dlfcn.h>

#include <string>
#include <thread>
#include <vector>

namespace orx_test {

//! Calls of the counting routine by call type.
struct CallCounts {
  // Stays at zero when the library is not loaded yet, so a test can expect zeros before the first
  // routine has run.
  long first = 0, normal = 0, final = 0;
};

//! The registration of TST.MIDWAY(a, drain), a procedure that commits through its own connection
//! between two inserts into CALLLOG (see orxtest_commit_midway); the tests that need it register it.
inline const char kCommitThenRunProcedure[] =
    "CREATE PROCEDURE TST.COMMITRUN(IN A INTEGER, IN STATEMENT VARCHAR(200)) LANGUAGE C PARAMETER STYLE "
    "INDICATOR_ARRAY DBINFO MODIFIES SQL DATA EXTERNAL NAME 'orxtestroutines!orxtest_commit_then_run'";

// Not among kRegistrations, so SetUp does not create it: a test runs this statement itself before
// it calls TST.MIDWAY.
inline const char kCommitMidwayProcedure[] =
    "CREATE PROCEDURE TST.MIDWAY(IN A INTEGER, IN DRAIN VARCHAR(200)) LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY "
    "DBINFO MODIFIES SQL DATA EXTERNAL NAME 'orxtestroutines!orxtest_commit_midway'";

// Tests start with the routines registered, T holding 1 to 5 and the counters reset. column()
// suits queries that must succeed, since anything else is a test failure; drain() suits queries
// expected to warn or fail, as it hands the code back and leaves the diagnostic in last, which the
// next drain() overwrites.
class RoutineTest : public CliTest {
protected:
  void SetUp() override {
    // Set before the base fixture starts, so the path is in place ahead of any routine call; the 1
    // replaces a value inherited from the shell.
    setenv("ORX_ROUTINE_PATH", ORX_TEST_ROUTINE_DIR, 1);
    CliTest::SetUp();
    // A fatal assertion only leaves the function it stands in, so without this check the
    // registrations would go on after a failed base SetUp.
    if (HasFatalFailure())
      return;
    // Run in array order, which matters: TST.FIELDS has to exist before its CREATE METHOD
    // statements, and TST.MODEL before TST.MODELSIZE takes it as a parameter.
    for (const char* statement : kRegistrations)
      run(statement);
    run("CREATE TABLE TST.T (X INTEGER)");
    run("INSERT INTO TST.T VALUES (1), (2), (3), (4), (5)");
    // The counters belong to the library, not to the fixture, so counts from an earlier test in
    // the same process would otherwise carry over.
    resetCounts();
  }

  void TearDown() override {
    // Reverse order of SetUp: the path stays set until the base fixture has finished.
    CliTest::TearDown();
    unsetenv("ORX_ROUTINE_PATH");
  }

  //! Column 1 of every row of a query as text ("-" for null); failures are test failures.
  std::vector<std::string> column(const char* text, SQLHDBC c = nullptr) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(c ? c : dbc, &stmt), SQL_SUCCESS);
    std::vector<std::string> values;
    SQLRETURN rc = SQLExecDirect(stmt, sql(text), SQL_NTS);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(rc, SQL_SUCCESS) << text << ": " << firstDiag(nullptr, nullptr, stmt).text;
    // A value longer than 4095 bytes is cut and makes SQLFetch return SQL_SUCCESS_WITH_INFO, which
    // ends the loop below and fails the check after it.
    char value[4096];
    SQLINTEGER indicator = 0;
    SQLBindCol(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
    // Each fetch writes into the same buffer, so the text is copied out per row; the indicator is
    // looked at first because a null may leave the previous row's text there.
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS)
      values.push_back(indicator == SQL_NULL_DATA ? "-" : value);
    EXPECT_EQ(rc, SQL_NO_DATA_FOUND) << text << ": " << firstDiag(nullptr, nullptr, stmt).text;
    SQLFreeStmt(stmt, SQL_DROP);
    return values;
  }

  //! Runs query `rounds` times on each of two new connections in two threads: the rows of each thread.
  std::vector<std::vector<std::string>> onTwoThreads(const char* query, int rounds) {
    // One connection per thread, both opened before the threads start.
    SQLHDBC connections[2] = {connect(), connect()};
    std::vector<std::vector<std::string>> results(2);
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
      // t is copied because the loop changes it; the rest is captured by reference and outlives
      // the threads thanks to the joins below. Each thread appends only to its own results[t], so
      // no lock is needed. Three rounds of a five-row query give 15 entries per thread, round
      // after round.
      threads[t] = std::thread([&, t] {
        for (int round = 0; round < rounds; ++round) {
          std::vector<std::string> values = column(query, connections[t]);
          results[t].insert(results[t].end(), values.begin(), values.end());
        }
      });
    }
    for (std::thread& thread : threads)
      thread.join();
    return results;
  }

  //! Runs a query and fetches every row; the result code of the last call, its diagnostic in last.
  SQLRETURN drain(const char* text) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLRETURN rc = SQLExecDirect(stmt, sql(text), SQL_NTS);
    // A warning ends the walk at once, leaving later rows unfetched. With TST.COUNTER and an input
    // of 0, the fetch returns SQL_SUCCESS_WITH_INFO, the next pass stores 01T01 in last, and that
    // code is returned.
    while (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
      last = firstDiag(nullptr, nullptr, stmt);
      if (rc == SQL_SUCCESS_WITH_INFO)
        break;
      rc = SQLFetch(stmt);
    }
    // The end of the rows or an error leaves the loop before its diagnostic was read; a warning's
    // was already stored inside it.
    if (rc != SQL_SUCCESS_WITH_INFO)
      last = firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
  }

  //! The library's counters (the library is loaded once the first routine ran).
  CallCounts counts() {
    CallCounts c;
    // The cast is unchecked: it must match the signature of orxtest_counters, including the order
    // first, normal, final.
    if (auto read = reinterpret_cast<void (*)(long*, long*, long*)>(symbol("orxtest_counters")))
      read(&c.first, &c.normal, &c.final);
    return c;
  }

  // Does nothing while the library is not loaded.
  void resetCounts() {
    if (auto reset = reinterpret_cast<void (*)()>(symbol("orxtest_reset")))
      reset();
  }

private:
  static void* symbol(const char* name) {
    // RTLD_NOLOAD finds the library only if it is already in the process, so looking at the
    // counters never loads it.
    void* library = dlopen(ORX_TEST_ROUTINE_DIR "/orxtestroutines.so", RTLD_NOW | RTLD_NOLOAD);
    void* address = library ? dlsym(library, name) : nullptr;
    // A successful dlopen adds a reference even with RTLD_NOLOAD, and this gives it back. The
    // address remains usable only as long as another reference keeps the library loaded.
    if (library)
      dlclose(library);
    return address;
  }

  // Adjacent literals join into one statement and a comma ends it, so a lost comma would merge two
  // registrations, and each continued piece needs a space at the seam.
  static constexpr const char* kRegistrations[] = {
      "CREATE FUNCTION TST.TWICE(DOUBLE) RETURNS DOUBLE LANGUAGE C PARAMETER STYLE SQL NO SQL DETERMINISTIC "
      "FENCED THREADSAFE EXTERNAL NAME 'orxtestroutines!orxtest_twice'",
      "CREATE FUNCTION TST.COUNTER(VARCHAR(100), INTEGER) RETURNS INTEGER SPECIFIC TST_COUNTER "
      "EXTERNAL NAME 'orxtestroutines!orxtest_count' LANGUAGE C PARAMETER STYLE SQL NO SQL NOT DETERMINISTIC "
      "SCRATCHPAD 64 FINAL CALL NOT FENCED CALLED ON NULL INPUT",
      "CREATE FUNCTION TST.BOOM(INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_throw'",
      "CREATE FUNCTION TST.TOOLONG(INTEGER) RETURNS VARCHAR(5) LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_too_long'",
      "CREATE FUNCTION TST.BRACKET(CLOB(100)) RETURNS CLOB(12) LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_bracket'",
      "CREATE FUNCTION TST.TAG(CLOB(10K), VARCHAR(20), DOUBLE) RETURNS CLOB(10K) LANGUAGE C PARAMETER STYLE SQL "
      "CALLED ON NULL INPUT EXTERNAL NAME 'orxtestroutines!orxtest_tag'",
      "CREATE FUNCTION TST.LABEL(INTEGER) RETURNS VARCHAR(12) LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_label'",
      "CREATE FUNCTION TST.REVERSE(BLOB(10M) AS LOCATOR) RETURNS CLOB(10M) AS LOCATOR LANGUAGE C "
      "PARAMETER STYLE SQL NOT FENCED EXTERNAL NAME 'orxtestroutines!orxtest_reverse'",
      "CREATE FUNCTION TST.CODEPAGE() RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL DBINFO "
      "EXTERNAL NAME 'orxtestroutines!orxtest_codepage'",
      "CREATE PROCEDURE TST.PROC(IN A INTEGER, IN B VARCHAR(20), OUT TOTAL INTEGER, INOUT TEXT VARCHAR(40), "
      "OUT DOC CLOB(1K)) LANGUAGE C PARAMETER STYLE INDICATOR_ARRAY DBINFO MODIFIES SQL DATA FENCED "
      "EXTERNAL NAME 'orxtestroutines!orxtest_procedure'",
      "CREATE TYPE TST.FIELDS AS (DOC CLOB(1K)) INSTANTIABLE NOT FINAL "
      "METHOD FIELDCOUNT() RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL NO SQL, "
      "METHOD ADDFIELD(VARCHAR(30)) RETURNS TST.FIELDS LANGUAGE C PARAMETER STYLE SQL NO SQL",
      "CREATE METHOD FIELDCOUNT FOR TST.FIELDS EXTERNAL NAME 'orxtestroutines!orxtest_field_count'",
      "CREATE METHOD ADDFIELD FOR TST.FIELDS EXTERNAL NAME 'orxtestroutines!orxtest_add_field'",
      "CREATE DISTINCT TYPE TST.MODEL AS BLOB(1M)",
      "CREATE FUNCTION TST.MODELSIZE(TST.MODEL) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!orxtest_model_size'",
      "CREATE FUNCTION TST.LOG(INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL MODIFIES SQL DATA "
      "EXTERNAL NAME 'orxtestroutines!orxtest_log'",
      "CREATE FUNCTION TST.EXCLUSIVE(INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL FENCED NOT THREADSAFE "
      "EXTERNAL NAME 'orxtestroutines!orxtest_exclusive'",
      "CREATE FUNCTION TST.NOLIB(INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'nosuchlibrary!orxtest_twice'",
      "CREATE FUNCTION TST.NOENTRY(INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME 'orxtestroutines!no_such_entry'",
      "CREATE FUNCTION TST.ELSEWHERE(INTEGER) RETURNS INTEGER LANGUAGE C PARAMETER STYLE SQL "
      "EXTERNAL NAME '/tmp/orxtestroutines.so!orxtest_twice'",
  };
};

} // namespace orx_test
