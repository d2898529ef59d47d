// Cost of executing a prepared point query again through the embedded ORX's call-level interface: a
// SELECT of one row by its key, executed with a new key each time, in autocommit mode and inside one unit
// of work, next to the same query on a plain SQLite connection. Every execution first checks that the
// database's schema has not changed since the statement was translated. And the cost of preparing a
// statement nested or chained to just under what the store's parser takes, and of refusing one far
// beyond it (54001), which is told before any translation pass runs.
#include "bench/orx_bench_database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRows = 100000;

class KeyedDatabase : public orx_bench::BenchDatabase {
 public:
  KeyedDatabase() : BenchDatabase("orx_prepared_bench") {
    exec("CREATE TABLE BENCH.PT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), V DECIMAL(9,2))");
    SQLSetConnectOption(connection(), SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
    SQLHSTMT insert = nullptr;
    SQLAllocStmt(connection(), &insert);
    if (SQLPrepare(insert, orx_bench::sqlText("INSERT INTO BENCH.PT VALUES (?, ?, ?)"), SQL_NTS) != SQL_SUCCESS) {
      fail("cannot prepare the insert");
    }
    SQLINTEGER id = 0;
    char name[24], value[24];
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
    SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name, sizeof name, nullptr);
    SQLBindParameter(insert, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 9, 2, value, sizeof value, nullptr);
    for (id = 0; id < kRows; ++id) {
      std::snprintf(name, sizeof name, "name %d", id);
      std::snprintf(value, sizeof value, "%d.%02d", id % 10000, id % 100);
      if (SQLExecute(insert) != SQL_SUCCESS) fail("cannot insert");
    }
    SQLFreeStmt(insert, SQL_DROP);
    SQLTransact(nullptr, connection(), SQL_COMMIT);
    SQLSetConnectOption(connection(), SQL_AUTOCOMMIT, 1);
  }
};

KeyedDatabase& database() {
  static KeyedDatabase instance;
  return instance;
}

// Executes the prepared point query with a new key per iteration; autocommit off: all executions in one
// unit of work.
void runPointQueries(benchmark::State& state, bool autocommit) {
  KeyedDatabase& d = database();
  SQLHDBC dbc = d.connection();
  if (!autocommit) SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
  SQLHSTMT stmt = nullptr;
  SQLAllocStmt(dbc, &stmt);
  if (SQLPrepare(stmt, orx_bench::sqlText("SELECT NAME, V FROM BENCH.PT WHERE ID = ?"), SQL_NTS) != SQL_SUCCESS) {
    d.fail("cannot prepare the query");
  }
  SQLINTEGER key = 0;
  char name[24] = "", value[24] = "";
  SQLINTEGER nameLength = 0, valueLength = 0;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
  SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &nameLength);
  SQLBindCol(stmt, 2, SQL_C_CHAR, value, sizeof value, &valueLength);
  long long found = 0;
  for (auto _ : state) {
    key = static_cast<SQLINTEGER>((key + 7919) % kRows);
    if (SQLExecute(stmt) != SQL_SUCCESS) d.fail("cannot execute the query");
    found += SQLFetch(stmt) == SQL_SUCCESS;
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
  SQLFreeStmt(stmt, SQL_DROP);
  if (!autocommit) {
    SQLTransact(nullptr, dbc, SQL_COMMIT);
    SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, 1);
  }
  if (found != static_cast<long long>(state.iterations())) d.fail("a key was not found");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_PreparedPointQueryAutocommit(benchmark::State& state) { runPointQueries(state, true); }
BENCHMARK(BM_PreparedPointQueryAutocommit)->Unit(benchmark::kMicrosecond);

void BM_PreparedPointQueryInOneUnit(benchmark::State& state) { runPointQueries(state, false); }
BENCHMARK(BM_PreparedPointQueryInOneUnit)->Unit(benchmark::kMicrosecond);

// The same query on a plain SQLite connection to the file (the table's SQLite name, its key's index).
void BM_SqlitePointQuery(benchmark::State& state) {
  KeyedDatabase& d = database();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(d.path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) d.fail("cannot open");
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT NAME, V FROM \"BENCH.PT\" WHERE ID = ?", -1, &stmt, nullptr) != SQLITE_OK) {
    d.fail(sqlite3_errmsg(db));
  }
  int key = 0;
  long long found = 0;
  std::string name, value;
  for (auto _ : state) {
    key = (key + 7919) % kRows;
    sqlite3_bind_int(stmt, 1, key);
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      ++found;
    }
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (found != static_cast<long long>(state.iterations())) d.fail("a key was not found");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SqlitePointQuery)->Unit(benchmark::kMicrosecond);

// A small table for the statements prepared below.
orx_bench::BenchDatabase& nestingDatabase() {
  static orx_bench::BenchDatabase instance("orx_prepared_bench");
  static const bool created = [] {
    instance.exec("CREATE TABLE BENCH.NT (K INTEGER, D DECIMAL(9,2))");
    instance.exec("INSERT INTO BENCH.NT VALUES (1, 1.50)");
    return true;
  }();
  (void)created;
  return instance;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The statements, by index: taken ones at their deepest, then one nested far beyond the parser.
std::pair<std::string, bool> nestedStatement(int form) {
  switch (form) {
    case 0: return {"SELECT " + repeated("(", 90) + "K" + repeated(")", 90) + " FROM BENCH.NT", true};
    case 1: return {"SELECT " + repeated("(", 200) + "K" + repeated(" + 1)", 200) + " FROM BENCH.NT", true};
    case 2: return {"SELECT " + repeated("ABS(", 9) + "D" + repeated(")", 9) + " FROM BENCH.NT", true};
    case 3: return {"SELECT " + repeated("CASE WHEN K = 1 THEN ", 18) + "K" + repeated(" ELSE 0 END", 18) + " FROM BENCH.NT", true};
    case 4: return {"SELECT K FROM BENCH.NT WHERE K IN " + repeated("(", 2000) + "SELECT K FROM BENCH.NT" + repeated(")", 2000), true};
    case 5: return {"SELECT K FROM BENCH.NT" + repeated(" UNION ALL SELECT K FROM BENCH.NT", 499), true};
    default: return {"SELECT " + repeated("ABS(", 40000) + "K" + repeated(")", 40000) + " FROM BENCH.NT", false};
  }
}

// Prepares the statement of the form given as the argument: taken, or refused as too complex.
void BM_PrepareNestedStatement(benchmark::State& state) {
  orx_bench::BenchDatabase& d = nestingDatabase();
  const auto [text, taken] = nestedStatement(static_cast<int>(state.range(0)));
  SQLHSTMT stmt = nullptr;
  SQLAllocStmt(d.connection(), &stmt);
  for (auto _ : state) {
    const SQLRETURN rc = SQLPrepare(stmt, orx_bench::sqlText(text), SQL_NTS);
    if ((rc == SQL_SUCCESS) != taken) d.fail(text.substr(0, 60).c_str());
  }
  SQLFreeStmt(stmt, SQL_DROP);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PrepareNestedStatement)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
