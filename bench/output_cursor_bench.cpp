// Cost of the database output cursor over plain SQLite on the same file: 1,000,000 result records of
// 5 numeric and 5 categorical fields written through VEKORXOutputCursorCS (result table created,
// batched parameter arrays, commit at close) against a prepared sqlite3 INSERT loop in one
// transaction into a table of the same columns. OUTPUT_BENCH_ROWS overrides the record count;
// OUTPUT_BENCH_WIDTH the width of the categorical fields (24: CHAR columns, 255 and more: VARCHAR).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/buffer.h"
#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "db/records/output_cursor.h"
#include "platform/orx/orx_admin.h"

namespace {

constexpr int kNumeric = 5;
constexpr int kText = 5;

long rowCount() {
  const char* text = std::getenv("OUTPUT_BENCH_ROWS");
  long n = text ? std::atol(text) : 0;
  return n > 0 ? n : 1000000;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "output_cursor_bench: %s\n", what);
  std::abort();
}

long textWidth() {
  const char* text = std::getenv("OUTPUT_BENCH_WIDTH");
  long n = text ? std::atol(text) : 0;
  return n > 0 ? n : 24;
}

const char* const kTexts[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta"};

// The database OUTBENCH in a temporary directory, removed when the process ends.
class BenchDatabase {
public:
  BenchDatabase() {
    char pattern[] = "/tmp/output_bench_XXXXXX";
    if (!mkdtemp(pattern))
      fail("no temporary directory");
    dir_ = pattern;
    setenv("ORX_DB_DIR", dir_.c_str(), 1);
    char message[256];
    if (orxCreateDatabase("OUTBENCH", message, sizeof message) != 0)
      fail(message);
  }
  ~BenchDatabase() {
    std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "output_cursor_bench: %s not removed\n", dir_.c_str());
  }
  const std::string& dir() const { return dir_; }

private:
  std::string dir_;
};

BenchDatabase& database() {
  static BenchDatabase db;
  return db;
}

void BM_OutputCursor(benchmark::State& state) {
  BenchDatabase& db = database();
  const long rows = rowCount();
  std::vector<std::unique_ptr<VEKNumericField>> numbers;
  std::vector<std::unique_ptr<VEKCategoricalField>> texts;
  VEKArray<VEKField*> fields(nullptr, 2);
  for (int c = 0; c < kNumeric; ++c) {
    numbers.push_back(std::make_unique<VEKNumericField>(("D" + std::to_string(c)).c_str(), 10, VEK_FT_CONTINUOUS));
    fields.add(numbers.back().get());
  }
  for (int c = 0; c < kText; ++c) {
    texts.push_back(std::make_unique<VEKCategoricalField>(("S" + std::to_string(c)).c_str(), textWidth(), VEK_FT_CATEGORICAL));
    fields.add(texts.back().get());
  }
  for (auto _ : state) {
    VEKBuffer::clearAuxBuffer();
    std::istringstream in("dbname OUTBENCH\nend-of-database-setting\nschema BENCH\ntable WRITTEN\n"
                          "output-append-data 0\nendofORXsettings\n");
    short rc = 0;
    VEKORXOutputCursorCS out(rc, (db.dir() + "/written.par").c_str(), in, "BENCH");
    if (rc != 0 || out.initRecord(&fields) != 0 || out.open(0) != 0)
      fail("cannot open the output cursor");
    for (long r = 0; r < rows; ++r) {
      for (int c = 0; c < kNumeric; ++c)
        numbers[c]->setValue(static_cast<double>(r) * 0.5 + c);
      for (int c = 0; c < kText; ++c)
        texts[c]->setValue(kTexts[(r + c) % 7]);
      if (out.putRecord2() < 0)
        fail("putRecord2");
    }
    if (out.close() != 0)
      fail("close");
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

// The plain loop binds either the short texts themselves or, for a second reference, the same texts
// blank-padded to the column width as the result table stores fixed-length values: the two figures
// separate the cursor's own cost from the bytes a CHAR column makes the file write.
void sqliteInsertLoop(benchmark::State& state, bool padded) {
  BenchDatabase& db = database();
  const long rows = rowCount();
  sqlite3* sqlite = nullptr;
  if (sqlite3_open_v2((db.dir() + "/OUTBENCH.db").c_str(), &sqlite, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    fail("cannot open the file with sqlite3");
  std::string columns;
  for (int c = 0; c < kNumeric; ++c)
    columns += "D" + std::to_string(c) + " DOUBLE, ";
  for (int c = 0; c < kText; ++c)
    columns += "S" + std::to_string(c) + " VARCHAR(24)" + (c + 1 < kText ? ", " : "");
  std::vector<std::string> values;
  for (const char* text : kTexts) {
    std::string value = text;
    if (padded && textWidth() < 255 && value.size() < static_cast<size_t>(textWidth()))
      value.append(static_cast<size_t>(textWidth()) - value.size(), ' ');
    values.push_back(value);
  }
  for (auto _ : state) {
    sqlite3_exec(sqlite, "DROP TABLE IF EXISTS RAWOUT", nullptr, nullptr, nullptr);
    if (sqlite3_exec(sqlite, ("CREATE TABLE RAWOUT (" + columns + ")").c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      fail("create");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO RAWOUT VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    sqlite3_exec(sqlite, "BEGIN", nullptr, nullptr, nullptr);
    for (long r = 0; r < rows; ++r) {
      for (int c = 0; c < kNumeric; ++c)
        sqlite3_bind_double(insert, c + 1, static_cast<double>(r) * 0.5 + c);
      for (int c = 0; c < kText; ++c)
        sqlite3_bind_text(insert, kNumeric + c + 1, values[(r + c) % 7].c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE)
        fail("step");
      sqlite3_reset(insert);
    }
    sqlite3_exec(sqlite, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
  }
  sqlite3_close(sqlite);
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_SqliteInsertLoop(benchmark::State& state) { sqliteInsertLoop(state, false); }
void BM_SqliteInsertLoopPaddedTexts(benchmark::State& state) { sqliteInsertLoop(state, true); }

BENCHMARK(BM_OutputCursor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteInsertLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteInsertLoopPaddedTexts)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
