// Cost of the embedded ORX call-level interface over plain SQLite on the same file: reading a
// 10-column table in row sets with row-wise binding, and inserting it with one parameter array in one
// transaction. Each pair runs the same rows through the CLI and through a direct sqlite3 loop.
// ORX_BENCH_ROWS overrides the 1,000,000 rows (smaller counts for profiling runs).
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The table: 4 INTEGER, 3 DOUBLE, 3 VARCHAR(24) columns. Texts are longer than a short-string buffer.
const char* const COLUMNS = "(I1 INTEGER, I2 INTEGER, I3 INTEGER, I4 INTEGER, D1 DOUBLE, D2 DOUBLE, D3 DOUBLE, "
                            "S1 VARCHAR(24), S2 VARCHAR(24), S3 VARCHAR(24))";
// The CLI gets this name unquoted, while the direct sqlite3 statements spell it as one quoted
// identifier, "BENCH.READ", with the dot inside the name. Renaming a table means changing both
// spellings.
const char* const READ_TABLE = "BENCH.READ";
const char* const INSERT_TABLE = "BENCH.INS";
const char* const INSERT_VALUES = " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr int TEXT_SIZE = 25; // 24 bytes and the terminator

// An unset variable, text that atol reads as 0 and a negative number all fall back to the default.
size_t rowCount() {
  const char* text = std::getenv("ORX_BENCH_ROWS");
  long n = text ? std::atol(text) : 0;
  return n > 0 ? static_cast<size_t>(n) : 1000000;
}

// The product is taken before the remainder, so row 999999 in column 3 gives 3999996 % 1000003 =
// 999987. Values stay below 1000003, which lets the later narrowing to SQLINTEGER and
// sqlite3_column_int lose nothing.
int64_t integerValue(size_t row, int column) { return static_cast<int64_t>(row) * (column + 1) % 1000003; }
double realValue(size_t row, int column) { return static_cast<double>(row) / (column + 3); }
// The text has 21 characters: row 42 in column 1 gives "category-B-0000000042". The remainder
// holds the number within its ten digits, so TEXT_SIZE is enough for any row.
void textValue(size_t row, int column, char* out) {
  std::snprintf(out, TEXT_SIZE, "category-%c-%010u", 'A' + column, static_cast<unsigned>(row % 1000000000u));
}

// The pointer lasts only as long as text does. A temporary passed here lives to the end of the
// full expression, which covers the CLI call it is written in and nothing after it.
SQLCHAR* sqlText(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

// The benchmark database: a temporary directory with one file, removed when the process ends.
class BenchDatabase {
public:
  BenchDatabase() {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/orx_bench_XXXXXX";
    if (!mkdtemp(pattern))
      std::abort();
    dir_ = pattern;
    path_ = dir_ + "/BENCH.db";
    char message[256];
    if (orxCreateDatabase(path_.c_str(), message, sizeof message) != 0)
      fail(message);
    SQLAllocEnv(&env_);
    SQLAllocConnect(env_, &dbc_);
    if (SQLConnect(dbc_, sqlText(path_), SQL_NTS, nullptr, 0, nullptr, 0) != SQL_SUCCESS)
      fail("cannot connect");
    exec(std::string("CREATE TABLE ") + READ_TABLE + COLUMNS);
    exec(std::string("CREATE TABLE ") + INSERT_TABLE + COLUMNS);
    // A second connection to the same file, used for the direct loops and for setup. It is opened
    // without the create flag, so a missing file is an error here.
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      fail("cannot open the file with sqlite3");
    // The two connections can meet each other's locks; sqlite3 then retries for up to 10 seconds
    // before it reports busy.
    sqlite3_busy_timeout(db_, 10000);
    fillReadTable();
  }
  ~BenchDatabase() {
    sqlite3_close(db_);
    SQLDisconnect(dbc_);
    SQLFreeConnect(dbc_);
    SQLFreeEnv(env_);
    // Both connections are closed by now. The side files may already be gone, so the result of
    // remove is ignored; the directory comes last because it can only be removed when empty.
    for (const char* suffix : {"", "-wal", "-shm"})
      std::remove((path_ + suffix).c_str());
    std::remove(dir_.c_str());
  }

  SQLHDBC dbc() const { return dbc_; }
  sqlite3* db() const { return db_; }

  //! Runs one statement through the CLI; aborts on failure.
  void exec(const std::string& text) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(dbc_, &stmt);
    SQLRETURN rc = SQLExecDirect(stmt, sqlText(text), SQL_NTS);
    SQLFreeStmt(stmt, SQL_DROP);
    // SQL_NO_DATA_FOUND is accepted because a statement that affects no rows is no failure.
    // SQL_SUCCESS_WITH_INFO does end the run.
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA_FOUND)
      fail(text.c_str());
  }

  //! Empties the insert table (outside the timed region).
  void clearInsertTable() {
    // Neither connection may hold an open transaction here; the insert benchmarks commit before
    // their next iteration calls this.
    sqlite3_exec(db_, "DELETE FROM \"BENCH.INS\"", nullptr, nullptr, nullptr);
    // Moves logged pages into the database and cuts the write-ahead log to zero length, so that
    // one iteration's log is not carried into the next one's time.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }

  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "orx_bench: %s\n", what);
    std::abort();
  }

private:
  void fillReadTable() {
    sqlite3_stmt* insert = nullptr;
    // One transaction around all rows avoids a commit for each insert.
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    std::string text = std::string("INSERT INTO \"BENCH.READ\"") + INSERT_VALUES;
    sqlite3_prepare_v2(db_, text.c_str(), -1, &insert, nullptr);
    char buffer[TEXT_SIZE];
    for (size_t row = 0, n = rowCount(); row < n; ++row) {
      // Bind positions count from 1: integers take 1 to 4, reals 5 to 7, texts 8 to 10.
      for (int c = 0; c < 4; ++c)
        sqlite3_bind_int64(insert, c + 1, integerValue(row, c));
      for (int c = 0; c < 3; ++c)
        sqlite3_bind_double(insert, c + 5, realValue(row, c));
      for (int c = 0; c < 3; ++c) {
        textValue(row, c, buffer);
        // SQLite must copy the text, since the next column overwrites buffer before the step;
        // without the copy all three columns would read the last text.
        sqlite3_bind_text(insert, c + 8, buffer, -1, SQLITE_TRANSIENT);
      }
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      fail("cannot fill the read table");
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }

  std::string dir_, path_;
  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  sqlite3* db_ = nullptr;
};

// Built on the first call and shared by the benchmarks. Each calls it before its timing loop, so
// creating and filling the tables is not measured.
BenchDatabase& database() {
  static BenchDatabase instance;
  return instance;
}

// One row of the row-wise bound row set: values and their indicators side by side.
struct BoundRow {
  // Row-wise binding finds row r of a column at the first row's address plus r * sizeof(BoundRow).
  // That size includes any padding after the 75 text bytes, so the stride must come from sizeof
  // and not from adding up the members.
  SQLINTEGER integers[4];
  SQLINTEGER integerIndicators[4];
  SQLDOUBLE reals[3];
  SQLINTEGER realIndicators[3];
  char texts[3][TEXT_SIZE];
  SQLINTEGER textIndicators[3];
};

constexpr SQLUINTEGER ROWSET = 100;

void BM_ReadRowWiseCli(benchmark::State& state) {
  BenchDatabase& bench = database();
  std::vector<BoundRow> rows(ROWSET);
  std::vector<SQLUSMALLINT> status(ROWSET);
  size_t total = 0;
  int64_t checksum = 0;
  for (auto _ : state) {
    // The statement is allocated, executed, bound and dropped inside the loop, so its setup is
    // part of the measured time, as prepare and finalize are in the direct loop.
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(bench.dbc(), &stmt);
    // A structure size as bind type selects row-wise binding; it and the row set size must be set
    // before the fetches that use them.
    SQLSetStmtOption(stmt, SQL_BIND_TYPE, sizeof(BoundRow));
    SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, ROWSET);
    if (SQLExecDirect(stmt, sqlText(std::string("SELECT * FROM ") + READ_TABLE), SQL_NTS) != SQL_SUCCESS)
      BenchDatabase::fail("cannot select");
    BoundRow& first = rows[0];
    // Only the addresses in the first row are bound; the stride leads to the other 99.
    for (SQLUSMALLINT c = 0; c < 4; ++c)
      SQLBindCol(stmt, c + 1, SQL_C_LONG, &first.integers[c], sizeof(SQLINTEGER), &first.integerIndicators[c]);
    for (SQLUSMALLINT c = 0; c < 3; ++c)
      SQLBindCol(stmt, c + 5, SQL_C_DOUBLE, &first.reals[c], sizeof(SQLDOUBLE), &first.realIndicators[c]);
    for (SQLUSMALLINT c = 0; c < 3; ++c)
      SQLBindCol(stmt, c + 8, SQL_C_CHAR, first.texts[c], TEXT_SIZE, &first.textIndicators[c]);
    SQLUINTEGER fetched = 0;
    total = 0;
    // The last row set may be short: 250 rows arrive as 100, 100 and 50, and rows[fetched - 1] is
    // then rows[49]. Any result other than SQL_SUCCESS ends the loop, and the row count check
    // below catches an early end.
    while (SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, status.data()) == SQL_SUCCESS) {
      total += fetched;
      checksum += rows[fetched - 1].integers[0] + rows[0].textIndicators[2];
    }
    SQLFreeStmt(stmt, SQL_DROP);
  }
  if (total != rowCount())
    BenchDatabase::fail("the CLI read a wrong number of rows");
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_ReadRowWiseCli)->Unit(benchmark::kMillisecond);

void BM_ReadSqlite(benchmark::State& state) {
  BenchDatabase& bench = database();
  std::vector<BoundRow> rows(ROWSET);
  size_t total = 0;
  int64_t checksum = 0;
  for (auto _ : state) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(bench.db(), "SELECT * FROM \"BENCH.READ\"", -1, &select, nullptr);
    total = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      // Reuses the buffer in a circle, so row 257 lands in rows[57] and the loop touches as much
      // memory as the CLI's row set.
      BoundRow& row = rows[total % ROWSET];
      for (int c = 0; c < 4; ++c) {
        // Result columns count from 0, unlike bind positions: integers 0 to 3, reals 4 to 6, texts
        // 7 to 9.
        row.integers[c] = sqlite3_column_int(select, c);
        row.integerIndicators[c] = sizeof(SQLINTEGER);
      }
      for (int c = 0; c < 3; ++c) {
        row.reals[c] = sqlite3_column_double(select, c + 4);
        row.realIndicators[c] = sizeof(SQLDOUBLE);
      }
      for (int c = 0; c < 3; ++c) {
        const unsigned char* text = sqlite3_column_text(select, c + 7);
        // Asked after sqlite3_column_text, so the byte count belongs to the text form just
        // returned.
        int bytes = sqlite3_column_bytes(select, c + 7);
        // Leaves room for the terminator. The indicator below keeps the full length, so a cut text
        // could be recognised by it.
        int n = bytes < TEXT_SIZE - 1 ? bytes : TEXT_SIZE - 1;
        std::memcpy(row.texts[c], text, n);
        row.texts[c][n] = 0;
        row.textIndicators[c] = bytes;
      }
      ++total;
      checksum += row.integers[0] + row.textIndicators[2];
    }
    sqlite3_finalize(select);
  }
  if (total != rowCount())
    BenchDatabase::fail("sqlite3 read a wrong number of rows");
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_ReadSqlite)->Unit(benchmark::kMillisecond);

// Column-wise parameter arrays of every row to insert.
struct InsertArrays {
  explicit InsertArrays(size_t n) : integers(4, std::vector<SQLINTEGER>(n)), reals(3, std::vector<SQLDOUBLE>(n)),
                                    texts(3, std::vector<char>(n * TEXT_SIZE)), textLengths(3, std::vector<SQLINTEGER>(n)) {
    for (size_t row = 0; row < n; ++row) {
      for (int c = 0; c < 4; ++c)
        integers[c][row] = static_cast<SQLINTEGER>(integerValue(row, c));
      for (int c = 0; c < 3; ++c)
        reals[c][row] = realValue(row, c);
      for (int c = 0; c < 3; ++c) {
        // Each text has a fixed cell of TEXT_SIZE bytes, the stride the CLI binding is given: row
        // 2 starts at byte 50.
        textValue(row, c, &texts[c][row * TEXT_SIZE]);
        // The length is left to the terminator, as it is with the -1 in the direct loop.
        textLengths[c][row] = SQL_NTS;
      }
    }
  }
  std::vector<std::vector<SQLINTEGER>> integers;
  std::vector<std::vector<SQLDOUBLE>> reals;
  std::vector<std::vector<char>> texts;
  std::vector<std::vector<SQLINTEGER>> textLengths;
};

void BM_InsertArrayCli(benchmark::State& state) {
  BenchDatabase& bench = database();
  size_t n = rowCount();
  InsertArrays data(n);
  // One array serves all seven numeric parameters. It needs an entry per row because the CLI steps
  // through it with the values; 0 marks a value that is not null.
  std::vector<SQLINTEGER> fixedLength(n, 0);
  // Keeps the whole array in one transaction, ended by SQLTransact. The connection is shared, so
  // the setting is put back after the loop.
  SQLSetConnectOption(bench.dbc(), SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
  for (auto _ : state) {
    state.PauseTiming();
    bench.clearInsertTable();
    state.ResumeTiming();
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(bench.dbc(), &stmt);
    SQLPrepare(stmt, sqlText(std::string("INSERT INTO ") + INSERT_TABLE + INSERT_VALUES), SQL_NTS);
    for (SQLUSMALLINT c = 0; c < 4; ++c)
      SQLBindParameter(stmt, c + 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, data.integers[c].data(), 0,
                       fixedLength.data());
    for (SQLUSMALLINT c = 0; c < 3; ++c)
      SQLBindParameter(stmt, c + 5, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, data.reals[c].data(), 0,
                       fixedLength.data());
    for (SQLUSMALLINT c = 0; c < 3; ++c)
      SQLBindParameter(stmt, c + 8, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 24, 0, data.texts[c].data(), TEXT_SIZE,
                       data.textLengths[c].data());
    SQLUINTEGER current = 0;
    // Makes the one SQLExecute run n parameter sets. The CLI may write its progress to current,
    // which therefore has to outlive that call.
    SQLParamOptions(stmt, static_cast<SQLUINTEGER>(n), &current);
    if (SQLExecute(stmt) != SQL_SUCCESS)
      BenchDatabase::fail("the array insert failed");
    SQLFreeStmt(stmt, SQL_DROP);
    // The commit is timed, as in the direct loop, and it releases the write lock before the other
    // connection empties the table.
    if (SQLTransact(nullptr, bench.dbc(), SQL_COMMIT) != SQL_SUCCESS)
      BenchDatabase::fail("the commit failed");
  }
  SQLSetConnectOption(bench.dbc(), SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_InsertArrayCli)->Unit(benchmark::kMillisecond);

void BM_InsertSqlite(benchmark::State& state) {
  BenchDatabase& bench = database();
  size_t n = rowCount();
  // The same prepared arrays as the CLI run uses, so generating values is left out of both times.
  InsertArrays data(n);
  for (auto _ : state) {
    state.PauseTiming();
    bench.clearInsertTable();
    state.ResumeTiming();
    sqlite3* db = bench.db();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, (std::string("INSERT INTO \"BENCH.INS\"") + INSERT_VALUES).c_str(), -1, &insert, nullptr);
    for (size_t row = 0; row < n; ++row) {
      for (int c = 0; c < 4; ++c)
        sqlite3_bind_int(insert, c + 1, data.integers[c][row]);
      for (int c = 0; c < 3; ++c)
        sqlite3_bind_double(insert, c + 5, data.reals[c][row]);
      // No copy is needed here: data stays unchanged and outlives the statement.
      for (int c = 0; c < 3; ++c)
        sqlite3_bind_text(insert, c + 8, &data.texts[c][row * TEXT_SIZE], -1, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE)
        BenchDatabase::fail("the sqlite3 insert failed");
      // A stepped statement must be reset before new values can be bound to it.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      BenchDatabase::fail("the sqlite3 commit failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_InsertSqlite)->Unit(benchmark::kMillisecond);

} // namespace
