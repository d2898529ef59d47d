// Memory that runs out anywhere in our code while SQLite or a caller of the call-level interface is
// in the middle of it: an allocation of this program (the orx library, the shell's LOAD) fails at
// each point in turn of a scalar routine call with a large result (alone and chained), of the
// decimal SUM aggregate, of a CALL and of a LOAD. Each such statement ends with HY001 (or, when the
// failure was absorbed, as if nothing had failed), never ends the process, leaves the table it wrote
// to as it was, and a normal call after it gives the normal result.
#include "engine/tests/oom/allocation_failure.h"
#include "platform/orx/shell/table_load.h"
#include "platform/orx/tests/routine_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <new>

namespace orx_test {
namespace {

// The test replaces the new-handler as a database process's routines do: a failed allocation throws.
void throwBadAlloc() { throw std::bad_alloc(); }

} // namespace

class OrxOutOfMemoryTest : public RoutineTest {
protected:
  void SetUp() override {
    RoutineTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE FUNCTION TST.BIGTAG(CLOB(10K), VARCHAR(20), DOUBLE) RETURNS CLOB(20M) LANGUAGE C PARAMETER STYLE "
        "SQL CALLED ON NULL INPUT EXTERNAL NAME 'orxtestroutines!orxtest_tag'");
    run("CREATE TABLE TST.D (V DECIMAL(12,2))");
    run("INSERT INTO TST.D VALUES (1.25), (2.50), (-0.75), (100.10)");
    run("CREATE TABLE CALLLOG (TOTAL INTEGER)");
    run("CREATE TABLE TST.L (ID INTEGER, NAME VARCHAR(20), AMOUNT DECIMAL(9,2))");
  }

  //! What a statement gave: its return code, the SQLSTATE of its failure and column 1 of its rows
  //! (at most eight, as text). Nothing in it is allocated: while allocations are counted, only the
  //! code under test makes any.
  struct Outcome {
    SQLRETURN rc = SQL_SUCCESS;
    char state[6] = {0};
    char message[128] = {0};
    int count = 0;
    char rows[8][128] = {};
    std::vector<std::string> values() const { return std::vector<std::string>(rows, rows + count); }
  };

  static void failed(Outcome& out, SQLHSTMT stmt, SQLRETURN rc) {
    out.rc = rc;
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (SQLError(nullptr, nullptr, stmt, reinterpret_cast<SQLCHAR*>(out.state), &native,
                 reinterpret_cast<SQLCHAR*>(out.message), sizeof out.message, &length) <
        SQL_SUCCESS)
      std::strcpy(out.state, "none");
  }

  //! Runs query, fetching column 1 of each row (as text).
  Outcome query(const char* text) {
    Outcome out;
    SQLHSTMT stmt = nullptr;
    if (SQLAllocStmt(dbc, &stmt) != SQL_SUCCESS) {
      out.rc = SQL_ERROR;
      std::strcpy(out.state, "HY001");
      return out;
    }
    SQLRETURN rc = SQLExecDirect(stmt, sql(text), SQL_NTS);
    static char value[1 << 16];
    SQLINTEGER indicator = 0;
    if (rc == SQL_SUCCESS)
      rc = SQLBindCol(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
    while (rc == SQL_SUCCESS && (rc = SQLFetch(stmt)) == SQL_SUCCESS && out.count < 8)
      std::snprintf(out.rows[out.count++], sizeof out.rows[0], "%.127s", indicator == SQL_NULL_DATA ? "-" : value);
    if (rc != SQL_NO_DATA_FOUND)
      failed(out, stmt, rc);
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }

  //! CALL TST.PROC(7, 'abc', ?, 'in:', ?): TOTAL and DOC.
  Outcome call() {
    Outcome out;
    SQLHSTMT stmt = nullptr;
    if (SQLAllocStmt(dbc, &stmt) != SQL_SUCCESS) {
      out.rc = SQL_ERROR;
      std::strcpy(out.state, "HY001");
      return out;
    }
    SQLINTEGER total = -1, totalInd = 0, docInd = 0;
    char doc[1100] = {0};
    SQLRETURN rc = SQLPrepare(stmt, sql("CALL TST.PROC(7, 'abc', ?, 'in:', ?)"), SQL_NTS);
    if (rc == SQL_SUCCESS)
      rc = SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &total, 0, &totalInd);
    if (rc == SQL_SUCCESS)
      rc = SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CLOB, 1024, 0, doc, sizeof doc, &docInd);
    if (rc == SQL_SUCCESS)
      rc = SQLExecute(stmt);
    // The test procedure warns (01T02) when it could not write its log row, and goes on.
    if (rc == SQL_SUCCESS_WITH_INFO)
      rc = SQL_SUCCESS;
    if (rc == SQL_SUCCESS) {
      std::snprintf(out.rows[0], sizeof out.rows[0], "%d", static_cast<int>(total));
      std::snprintf(out.rows[1], sizeof out.rows[1], "%.127s", doc);
      out.count = 2;
    } else {
      failed(out, stmt, rc);
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }

  //! LOADs the file of command into its table (autocommit: one unit of work of its own).
  Outcome load(const orxshell::LoadCommand& command) {
    Outcome out;
    orxshell::LoadResult result;
    try {
      result = orxshell::loadTable(env, dbc, command, true);
    } catch (const std::bad_alloc&) {
      out.rc = SQL_ERROR;
      std::strcpy(out.state, "THROW");  // the load passed the failure on to its caller
      return out;
    }
    out.rc = result.ok ? SQL_SUCCESS : SQL_ERROR;
    std::snprintf(out.state, sizeof out.state, "%.5s", result.sqlstate.c_str());
    if (result.ok)
      std::snprintf(out.rows[out.count++], sizeof out.rows[0], "%ld", result.rows);
    return out;
  }

  //! Fails each allocation of statement in turn (every one of the first 150, then a spread over the
  //! rest): it ends as normal gives it or with HY001 and rows (when given) unchanged, and normal()
  //! runs as before after each.
  void failEachAllocation(const std::string& what, const std::function<Outcome()>& statement,
                          const std::function<Outcome()>& normal, const std::function<long()>& rows = nullptr,
                          bool ownState = false) {
    const Outcome expected = normal();
    ASSERT_EQ(expected.rc, SQL_SUCCESS) << what << ": " << expected.state;
    ASSERT_GT(expected.count, 0) << what;
    std::new_handler before = std::set_new_handler(throwBadAlloc);
    engine_test::countEngineAllocations(0);
    const Outcome counted = statement();
    const long total = engine_test::stopCountingEngineAllocations();
    EXPECT_EQ(counted.rc, SQL_SUCCESS) << what;
    ASSERT_GT(total, 0) << what << ": the allocations of the program are not seen";
    std::vector<long> failAt;
    for (long n = 1; n <= total; n += n < 150 ? 1 : std::max<long>(1, total / 100))
      failAt.push_back(n);
    failAt.push_back(total);
    long failed = 0;
    for (long n : failAt) {
      const long rowsBefore = rows ? rows() : 0;
      engine_test::countEngineAllocations(n);
      const Outcome got = statement();
      engine_test::stopCountingEngineAllocations();
      if (!engine_test::engineAllocationFailed())
        continue;  // a later run may make fewer allocations than the counted one
      ++failed;
      if (got.rc == SQL_SUCCESS) {
        EXPECT_EQ(got.values(), counted.values()) << what << ", allocation " << n << " of " << total;
      } else {
        if (ownState)
          EXPECT_NE(got.state[0], 0) << what << ", allocation " << n << " of " << total;
        else
          EXPECT_STREQ(got.state, "HY001") << what << ", allocation " << n << " of " << total;
        if (rows) {
          EXPECT_EQ(rows(), rowsBefore) << what << ": the failed statement changed the table, allocation " << n;
        }
      }
      const Outcome after = normal();
      EXPECT_EQ(after.rc, SQL_SUCCESS) << what << ", after allocation " << n << ": " << after.state;
      EXPECT_EQ(after.values(), expected.values()) << what << ", after allocation " << n;
    }
    std::set_new_handler(before);
    EXPECT_GT(failed, 0) << what;
  }

  long count(const char* text) {
    Outcome out = query(text);
    return out.count == 1 ? std::atol(out.rows[0]) : -1;
  }
};

TEST_F(OrxOutOfMemoryTest, EveryPointOfARoutineCallAnAggregateACallAndALoadEndsTheStatementOnly) {
  const char* scalar = "SELECT TST.BIGTAG('<r>', 'v', X) FROM TST.T ORDER BY X";
  failEachAllocation("scalar", [&] { return query(scalar); }, [&] { return query(scalar); });
  const char* chained = "SELECT TST.BIGTAG(TST.BIGTAG('<r>', 'a', X), 'b', X + 1) FROM TST.T ORDER BY X";
  failEachAllocation("chain", [&] { return query(chained); }, [&] { return query(chained); });
  const char* sum = "SELECT SUM(V) FROM TST.D";
  ASSERT_EQ(query(sum).values(), (std::vector<std::string>{"103.10"}));
  failEachAllocation("aggregate", [&] { return query(sum); }, [&] { return query(sum); });
  // A failed CALL leaves nothing of what the procedure wrote.
  failEachAllocation("procedure", [&] { return call(); }, [&] { return call(); },
                     [&] { return count("SELECT COUNT(*) FROM CALLLOG"); });
  // A failed LOAD leaves no row of its file.
  const std::string file = dir + "/rows.csv";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (int i = 1; i <= 50; ++i)
    std::fprintf(f, "%d,name%d,%d.25\n", i, i, i * 3);
  std::fclose(f);
  orxshell::LoadCommand command;
  command.file = file;
  command.table = {"TST", "L"};
  // The LOAD's own reading and binding report their failures as the shell does (their SQLSTATE, or the
  // exception its caller catches); what matters here is that the process and the table come through.
  failEachAllocation("load", [&] { return load(command); }, [&] { return load(command); },
                     [&] { return count("SELECT COUNT(*) FROM TST.L"); }, true);
  // The process goes on to a normal call.
  EXPECT_EQ(query(scalar).count, 5);
}

// The datetime conversion that SQLite calls for a CAST of a text (and for every text stored into a
// datetime column) builds its stored form and its messages in memory: a failure there ends the
// statement with HY001, never the process, and ends inside the function (its own message), not by an
// exception carried on through SQLite's frames to the statement's caller.
TEST_F(OrxOutOfMemoryTest, EveryPointOfADatetimeConversionEndsTheStatementOnly) {
  run("CREATE TABLE TST.W (TXT VARCHAR(40))");
  run("INSERT INTO TST.W VALUES ('2024-02-29-23.59.58.123456'), ('2024-02-29 23:59:58'), ('1999-12-31')");
  const char* cast = "SELECT CAST(TXT AS TIMESTAMP) FROM TST.W ORDER BY TXT";
  ASSERT_EQ(query(cast).values(), (std::vector<std::string>{"1999-12-31-00.00.00.000000", "2024-02-29-23.59.58.000000",
                                                            "2024-02-29-23.59.58.123456"}));
  failEachAllocation("datetime", [&] { return query(cast); }, [&] { return query(cast); });
  std::new_handler before = std::set_new_handler(throwBadAlloc);
  engine_test::countEngineAllocations(0);
  query(cast);
  const long total = engine_test::stopCountingEngineAllocations();
  long inFunction = 0;
  for (long n = 1; n <= total; ++n) {
    engine_test::countEngineAllocations(n);
    const Outcome got = query(cast);
    engine_test::stopCountingEngineAllocations();
    inFunction += got.rc != SQL_SUCCESS && std::strstr(got.message, "memory is exhausted") != nullptr;
  }
  std::set_new_handler(before);
  EXPECT_GT(inFunction, 0) << "no failed allocation ended inside the datetime function";
}

} // namespace orx_test
