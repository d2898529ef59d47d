// Cost of the database input cursor and of the large-object transfer over plain SQLite on the same
// file: 1,000,000 rows of 5 DOUBLE and 5 VARCHAR columns read into mining fields through
// VEKORXDataCursorCS against a sqlite3_step loop reading the same columns; and a 10 MB model written
// and read back through VEKDBLobHandler against a plain sqlite3 BLOB write and read.
// CURSOR_BENCH_ROWS overrides the row count (smaller counts for profiling runs).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "db/database_descr_cs.h"
#include "db/records/lob_handler.h"
#include "db/records/orx_cursor.h"
#include "platform/orx/orx_admin.h"

namespace {

// Compares the engine's cursor and large-object handler with direct sqlite3 calls on one temporary
// database that all the benchmarks share. The first call of database() creates the tables through
// the engine's descriptor, ends that connection use, then opens the file with sqlite3 and fills
// the read table. Both row readers add what they read to a checksum and check the row count; both
// large-object benchmarks write and read back the same generated bytes. A failed check ends the
// process through fail(), so no figure is reported for a short read.
constexpr int kNumeric = 5;
constexpr int kText = 5;
constexpr size_t kModelBytes = 10u * 1024 * 1024;

// An unset variable, text without a leading number, zero and negative values all give 1,000,000;
// "5000" gives 5000. The variable is read on every call, so it must not change between fill() and
// the row checks after the loops.
size_t rowCount() {
  const char* text = std::getenv("CURSOR_BENCH_ROWS");
  long n = text ? std::atol(text) : 0;
  return n > 0 ? static_cast<size_t>(n) : 1000000;
}

// std::abort runs no static destructors, so the temporary directory stays on disk after a failure.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "cursor_lob_bench: %s\n", what);
  std::abort();
}

// The benchmark database CURBENCH in a temporary directory, removed when the process ends; the
// engine's descriptor and a plain sqlite3 handle on the same file.
class BenchDatabase {
public:
  BenchDatabase() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/cursor_bench_XXXXXX";
    if (!mkdtemp(pattern))
      fail("no temporary directory");
    dir_ = pattern;
    // Must be set before the database is created, because the file is later opened by its path
    // under dir_.
    setenv("ORX_DB_DIR", dir_.c_str(), 1);
    char message[256];
    if (orxCreateDatabase("CURBENCH", message, sizeof message) != 0)
      fail(message);
    // The constructor reports through rc, which is tested first so that DbConnect is not called on
    // a descriptor that failed to build.
    short rc = 0;
    db_ = std::make_unique<VEKORXDatabaseDescrCS>(rc, 0, VEKString("CURBENCH"));
    if (rc != 0 || !db_->DbConnect())
      fail("cannot connect");
    std::string columns;
    for (int c = 0; c < kNumeric; ++c)
      columns += "D" + std::to_string(c) + " DOUBLE, ";
    // Only the last text column goes without a comma, so the list runs from "D0 DOUBLE, " to "S4
    // VARCHAR(24)".
    for (int c = 0; c < kText; ++c)
      columns += "S" + std::to_string(c) + " VARCHAR(24)" + (c + 1 < kText ? ", " : "");
    // The distinct type has to exist before the MODELS table that uses it. RAW has a plain BLOB
    // column for the sqlite3 benchmark.
    for (std::string text : {"CREATE TABLE BENCH.READ (" + columns + ")",
                             std::string("CREATE DISTINCT TYPE DM_CLASMODEL AS BLOB(20M) WITH COMPARISONS"),
                             std::string("CREATE TABLE BENCH.MODELS (ID VARCHAR(40) NOT NULL, MODEL DM_CLASMODEL)"),
                             std::string("CREATE TABLE BENCH.RAW (ID VARCHAR(40) NOT NULL, MODEL BLOB(20M))")})
      if (!db_->executeStmt(vekNewStr(text.c_str())))
        fail(text.c_str());
    db_->DbTerminate();
    if (sqlite3_open_v2((dir_ + "/CURBENCH.db").c_str(), &sqlite_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      fail("cannot open the file with sqlite3");
    // Two connections work on this file, so a locked database is waited for up to 10 seconds
    // instead of failing at once.
    sqlite3_busy_timeout(sqlite_, 10000);
    fill();
  }
  ~BenchDatabase() {
    // Both users of the file are released before its directory is deleted.
    sqlite3_close(sqlite_);
    db_.reset();
    std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "cursor_lob_bench: %s not removed\n", dir_.c_str());
  }

  VEKORXDatabaseDescrCS* db() const { return db_.get(); }
  sqlite3* sqlite() const { return sqlite_; }

private:
  void fill() {
    sqlite3_stmt* insert = nullptr;
    // One transaction around all the rows; otherwise each INSERT would commit on its own and the
    // set-up would take far longer.
    sqlite3_exec(sqlite_, "BEGIN", nullptr, nullptr, nullptr);
    // The ten placeholders stand for kNumeric + kText columns; a change of either constant needs a
    // change here and in the column list of BM_CursorSqliteLoop.
    sqlite3_prepare_v2(sqlite_, "INSERT INTO \"BENCH.READ\" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert,
                       nullptr);
    char text[32];
    for (size_t row = 0, n = rowCount(); row < n; ++row) {
      for (int c = 0; c < kNumeric; ++c)
        sqlite3_bind_double(insert, c + 1, static_cast<double>(row) / (c + 3));
      for (int c = 0; c < kText; ++c) {
        // Column c cycles through 100 * (c + 1) different texts: row 250 gives category-A-0050,
        // category-B-0050 and category-C-0250.
        std::snprintf(text, sizeof text, "category-%c-%04u", 'A' + c, static_cast<unsigned>(row % (100 * (c + 1))));
        // The buffer is overwritten for the next column before the statement runs, so sqlite3 has
        // to take its own copy.
        sqlite3_bind_text(insert, kNumeric + c + 1, text, -1, SQLITE_TRANSIENT);
      }
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(sqlite_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      fail("cannot fill the read table");
    // If the file is in WAL mode, this moves the inserted rows into the main file and empties the
    // log, so the reads do not start with a large log.
    sqlite3_wal_checkpoint_v2(sqlite_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }

  std::string dir_;
  std::unique_ptr<VEKORXDatabaseDescrCS> db_;
  sqlite3* sqlite_ = nullptr;
};

// Built on the first call, which each benchmark makes ahead of its timed loop, so creating and
// filling the tables is not measured.
BenchDatabase& database() {
  static BenchDatabase instance;
  return instance;
}

void BM_CursorIntoFields(benchmark::State& state) {
  BenchDatabase& bench = database();
  VEKArray<VEKString> columns(VEKString(), 2);
  VEKArray<VEK_FieldType> kinds(VEK_FT_CATEGORICAL, 2);
  // Names and kinds are added in step, numeric columns first; the read loops rely on this order
  // when they split the fields at kNumeric.
  for (int c = 0; c < kNumeric; ++c) {
    columns.add(VEKString(("D" + std::to_string(c)).c_str()));
    kinds.add(VEK_FT_CONTINUOUS);
  }
  for (int c = 0; c < kText; ++c) {
    columns.add(VEKString(("S" + std::to_string(c)).c_str()));
    kinds.add(VEK_FT_CATEGORICAL);
  }
  short rc = 0;
  VEKString name("BENCH");
  VEKString schema("BENCH");
  VEKString table("READ");
  VEKORXDataCursorCS cursor(rc, name, bench.db(), schema, table, &columns, &kinds, VEK_CT_1);
  if (rc != 0)
    fail("cannot build the cursor");
  // The fields are looked up once, outside the timing, and the same pointers are used through
  // every open and close of the cursor.
  std::vector<VEKField*> fields;
  for (int c = 0; c < columns.getCount(); ++c)
    fields.push_back(cursor.findField(columns.get(c).c_str()));
  size_t total = 0;
  double checksum = 0;
  for (auto _ : state) {
    if (cursor.open() != 0)
      fail("cannot open the cursor");
    // Restarted for each pass, so the check after the loop compares the rows of the last pass
    // alone.
    total = 0;
    while (cursor.getNextRecord()) {
      ++total;
      double v = 0;
      for (int c = 0; c < kNumeric; ++c)
        if (fields[c]->getValueReal(v))
          checksum += v;
      const char* t = nullptr;
      for (int c = kNumeric; c < kNumeric + kText; ++c)
        if (fields[c]->getValueText(t))
          checksum += static_cast<unsigned char>(t[0]);
    }
    cursor.close();
  }
  if (total != rowCount())
    fail("the cursor read a wrong number of rows");
  benchmark::DoNotOptimize(checksum);
  // An item is a row, so the rate compares directly with that of the sqlite3 loop.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_CursorIntoFields)->Unit(benchmark::kMillisecond);

void BM_CursorSqliteLoop(benchmark::State& state) {
  BenchDatabase& bench = database();
  size_t total = 0;
  double checksum = 0;
  for (auto _ : state) {
    // Preparing and finalizing are timed, as opening and closing are for the cursor.
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(bench.sqlite(), "SELECT D0, D1, D2, D3, D4, S0, S1, S2, S3, S4 FROM \"BENCH.READ\"", -1,
                       &select, nullptr);
    total = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      ++total;
      for (int c = 0; c < kNumeric; ++c)
        if (sqlite3_column_type(select, c) != SQLITE_NULL)
          checksum += sqlite3_column_double(select, c);
      for (int c = kNumeric; c < kNumeric + kText; ++c)
        if (const unsigned char* t = sqlite3_column_text(select, c))
          checksum += t[0];
    }
    sqlite3_finalize(select);
  }
  if (total != rowCount())
    fail("the sqlite3 loop read a wrong number of rows");
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_CursorSqliteLoop)->Unit(benchmark::kMillisecond);

std::string model() {
  std::string bytes(kModelBytes, '\0');
  // The cast keeps the low eight bits: the bytes start 7, 138, 13 and repeat after 256, since 131
  // is odd.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 131 + 7);
  return bytes;
}

void BM_LobHandlerWriteRead(benchmark::State& state) {
  BenchDatabase& bench = database();
  const std::string bytes = model();
  VEKDBLobHandler handler(bench.db());
  for (auto _ : state) {
    VEKDMemData in;
    // The buffer still belongs to bytes, so in.data must not be freed here.
    in.data = const_cast<char*>(bytes.data());
    in.length = static_cast<long>(bytes.size());
    if (handler.writeLOBFromBuffer("BENCH.MODELS", "MODEL", "ID", "m1", 1, &in, VEK_RT_TREE_CLASSIFICATION) != 0)
      fail("the handler could not write");
    VEKDMemData out;
    if (handler.readLOBIntoBuffer("BENCH.MODELS", "MODEL", "ID", "m1", &out, 0) != 0 ||
        out.length != in.length)
      fail("the handler could not read");
    benchmark::DoNotOptimize(out.data[out.length - 1]);
    // The buffer filled in by the read belongs to the caller and is freed in every iteration;
    // otherwise each would leave 10 MB behind.
    delete[] out.data;
  }
  // Each iteration counts the model twice, once written and once read: 20,971,520 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * bytes.size()));
}
BENCHMARK(BM_LobHandlerWriteRead)->Unit(benchmark::kMillisecond);

// The cost of one connection use on its own: what a handler call pays when nobody holds the
// connection open around it.
void BM_ConnectionUse(benchmark::State& state) {
  BenchDatabase& bench = database();
  for (auto _ : state) {
    if (!bench.db()->DbConnect())
      fail("cannot connect");
    bench.db()->DbTerminate();
  }
}
BENCHMARK(BM_ConnectionUse)->Unit(benchmark::kMillisecond);

void BM_LobSqliteWriteRead(benchmark::State& state) {
  BenchDatabase& bench = database();
  const std::string bytes = model();
  sqlite3* db = bench.sqlite();
  for (auto _ : state) {
    // Delete and insert form one transaction, so each iteration replaces row m1 and the table
    // keeps a single row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DELETE FROM \"BENCH.RAW\" WHERE ID = 'm1'", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO \"BENCH.RAW\" (ID, MODEL) VALUES (?, ?)", -1, &insert, nullptr);
    sqlite3_bind_text(insert, 1, "m1", -1, SQLITE_STATIC);
    // SQLITE_STATIC avoids a copy of the 10 MB; bytes outlives the statement.
    sqlite3_bind_blob(insert, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE)
      fail("sqlite3 could not write");
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT MODEL FROM \"BENCH.RAW\" WHERE ID = ?", -1, &select, nullptr);
    sqlite3_bind_text(select, 1, "m1", -1, SQLITE_STATIC);
    if (sqlite3_step(select) != SQLITE_ROW)
      fail("sqlite3 could not read");
    int n = sqlite3_column_bytes(select, 0);
    char* copy = new char[static_cast<size_t>(n) + 1];
    // The column's memory is valid only until the statement is finalized, so the copy is made
    // first.
    std::memcpy(copy, sqlite3_column_blob(select, 0), static_cast<size_t>(n));
    copy[n] = '\0';
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(copy[n - 1]);
    delete[] copy;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * bytes.size()));
}
BENCHMARK(BM_LobSqliteWriteRead)->Unit(benchmark::kMillisecond);

} // namespace
