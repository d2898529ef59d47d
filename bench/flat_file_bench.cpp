// Flat files: records written through the flat-file output cursor, and read back through the
// flat-file input with its stream buffers (cursor type 0) and without them (type 1).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "fields/categorical_field.h"
#include "fields/numeric_field.h"
#include "db/records/flat_file_input.h"
#include "db/records/flat_file_output.h"

namespace {

// A private directory with one data file of n records (a 12-byte text and a number).
struct DataFile {
  explicit DataFile(long n) {
    // mkdtemp writes the name it chose back into this array, so it has to be a writable local
    // array and not a string literal.
    char pattern[] = "/tmp/vek_flat_bench_XXXXXX";
    dir = mkdtemp(pattern) ? pattern : "/tmp";
    path = dir + "/data";
    VEKCategoricalField c("C", 12, VEK_FT_CATEGORICAL);
    VEKNumericField x("X", 10, VEK_FT_NUMERIC);
    VEKArray<VEKField*> fields(nullptr, 2);
    fields.add(&c);
    fields.add(&x);
    short rc = 0;
    std::istringstream none;
    VEKDFileOutput out(rc, nullptr, none, "B", path.c_str());
    out.initRecord(&fields);
    out.open(n);
    recordSize = 0;
    // The texts cycle through value0 to value96, at most 7 characters in a field of 12. The
    // numbers are eighths, which a double holds exactly: record 100 gets "value3" and 12.5.
    for (long i = 0; i < n; ++i) {
      c.setValue(("value" + std::to_string(i % 97)).c_str());
      x.setValue(static_cast<double>(i) / 8);
      out.putRecord2();
    }
    recordSize = out.getRecordSize();
    out.close();
  }
  ~DataFile() { std::system(("rm -rf '" + dir + "'").c_str()); }
  // Describes the file to VEKDFileInput in text form. The column ranges must follow the widths
  // given in the constructor: C takes 12 columns, 1 to 12, and X the next 10, 13 to 22. A changed
  // width or field order there has to be changed here too.
  std::string block() const {
    return "datafiles 1\n" + path + "\nreclen " + std::to_string(recordSize) +
           "\ndatafields 2\nC\ncat single 1 1 12\n\nX\nnum single 1 13 22\n\n";
  }
  std::string dir;
  std::string path;
  long recordSize = 0;
};

void BM_ReadRecords(benchmark::State& state) {
  const long n = state.range(0);
  DataFile file(n);
  const auto type = static_cast<VEK_CursorType>(state.range(1));
  for (auto _ : state) {
    // Reading uses up the stream, so each iteration gives the input a new one. Making the input,
    // opening and closing it are therefore timed along with the records.
    std::istringstream in(file.block());
    short rc = 0;
    VEKDFileInput input(rc, in, "B", type, nullptr, 0);
    input.open();
    long count = 0;
    while (input.getNextRecord())
      ++count;
    input.close();
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReadRecords)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

// The DataFile lives inside the loop, so the time also covers making the directory and removing it
// through a shell.
void BM_WriteRecords(benchmark::State& state) {
  const long n = state.range(0);
  for (auto _ : state) {
    DataFile file(n);
    benchmark::DoNotOptimize(file.recordSize);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WriteRecords)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
