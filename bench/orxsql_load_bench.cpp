// Wall time of loading a delimited file of 1,000,000 rows as a user does it: one `orxsql` process
// running LOAD into an empty table (open, read, every row bound and inserted, one commit, exit). The
// file has a header, quoted fields with commas and doubled quotes, and empty fields; its rows reach
// the table in one unit of work. Wall time, not CPU: the commit's sync is part of what a user waits for.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The database LOADDB and the file in a fresh directory under /tmp.
struct LoadFixture {
  std::string dir;
  std::string file;

  LoadFixture() {
    char path[] = "/tmp/vek_orxsql_load_bench_XXXXXX";
    dir = mkdtemp(path);
    setenv("ORX_DB_DIR", dir.c_str(), 1);
    orxsql("create LOADDB");
    file = dir + "/people.csv";
    std::ofstream out(file, std::ios::binary);
    out << "ID,NAME,AGE,INCOME,REGION,NOTE\n";
    const char* regions[] = {"north", "south", "east", "west"};
    for (long i = 1; i <= kRows; ++i) {
      out << i << ",\"Surname" << i % 997 << ", Name\"," << 18 + i % 60 << ',' << 20000 + (i * 37) % 80000 << '.'
          << i % 100 << ',' << regions[i % 4] << ',';
      if (i % 5 == 0)
        out << "\"said \"\"hello\"\", O'Neill\"";
      out << '\n';
    }
  }
  ~LoadFixture() { std::system(("rm -rf '" + dir + "'").c_str()); }

  static int orxsql(const std::string& arguments) {
    return std::system((std::string(ORXSQL_PATH " ") + arguments + " > /dev/null").c_str());
  }

  static constexpr long kRows = 1000000;
};

LoadFixture& fixture() {
  static LoadFixture f;
  return f;
}

void BM_LoadMillionRowsThroughOrxsql(benchmark::State& state) {
  LoadFixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    LoadFixture::orxsql("LOADDB \"DROP TABLE P\" 2> /dev/null");
    LoadFixture::orxsql("LOADDB \"CREATE TABLE P (ID INTEGER, NAME VARCHAR(40), AGE SMALLINT, INCOME DOUBLE, "
                        "REGION VARCHAR(10), NOTE VARCHAR(40))\"");
    state.ResumeTiming();
    if (LoadFixture::orxsql("LOADDB \"LOAD '" + f.file + "' INTO P HEADER\"") != 0)
      state.SkipWithError("the load failed");
  }
  state.SetItemsProcessed(state.iterations() * LoadFixture::kRows);
}

} // namespace

BENCHMARK(BM_LoadMillionRowsThroughOrxsql)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
