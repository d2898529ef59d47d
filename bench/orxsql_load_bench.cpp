// Wall time of loading a delimited file of 1,000,000 rows as a user does it: one `orxsql` process
// running LOAD into an empty table (open, read, every row bound and inserted, one commit, exit). The
// file has a header, quoted fields with commas and doubled quotes, and empty fields; its rows reach
// the table in one unit of work. Wall time, not CPU: the commit's sync is part of what a user waits for.
// And the memory of a load whose one field is long: 100,000 short rows and one field of 10 MB, the
// peak resident memory of the orxsql process against the length of that field.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

// 100,000 short rows and, in the middle, one row whose text field is 10 MB long.
struct LongFieldFixture {
  std::string file;

  LongFieldFixture() {
    file = fixture().dir + "/long_field.csv";
    std::ofstream out(file, std::ios::binary);
    for (long i = 1; i <= kRows; ++i) {
      out << i << ',';
      if (i == kRows / 2)
        out << std::string(kLongField, 'a');
      else
        out << "short text " << i;
      out << ",x\n";
    }
  }

  static constexpr long kRows = 100000;
  static constexpr size_t kLongField = size_t{10} << 20;
};

// Runs orxsql with the arguments (no shell); the peak resident kilobytes of the process, -1 on failure.
long peakOfOrxsql(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(ORXSQL_PATH)};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int spawned = posix_spawn(&child, ORXSQL_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return -1;
  int status = 0;
  struct rusage usage = {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

void BM_LoadOneTenMegabyteFieldAmongShortRows(benchmark::State& state) {
  static LongFieldFixture f;
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LoadFixture::orxsql("LOADDB \"DROP TABLE LONGFIELD\" 2> /dev/null");
    LoadFixture::orxsql("LOADDB \"CREATE TABLE LONGFIELD (ID INTEGER, TEXT CLOB(20M), NOTE VARCHAR(10))\"");
    state.ResumeTiming();
    long kilobytes = peakOfOrxsql({"LOADDB", "LOAD '" + f.file + "' INTO LONGFIELD"});
    if (kilobytes < 0)
      state.SkipWithError("the load failed");
    peak = std::max(peak, kilobytes);
  }
  state.SetItemsProcessed(state.iterations() * LongFieldFixture::kRows);
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024;
  state.counters["longest_field_MB"] = static_cast<double>(LongFieldFixture::kLongField) / (1 << 20);
}

} // namespace

BENCHMARK(BM_LoadOneTenMegabyteFieldAmongShortRows)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LoadMillionRowsThroughOrxsql)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
