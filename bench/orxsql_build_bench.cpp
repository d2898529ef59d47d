// Wall time of a small build as a user runs it: one `orxsql` process (start, open, CALL, the build's
// progress rows, the model written, exit) on a database in a directory of a file system that really
// syncs. Three builds of 1,000 rows: a tree, a clustering and association rules. Wall time, not CPU:
// the syncs of the commits are what a user waits for.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Counts rows, not baskets: four consecutive rows share one TID, so the rules build sees 250
// baskets.
constexpr int kRows = 1000;

// An element's name and attribute without its brackets: each task text ends with "<" before it and
// adds "/>" after it. The table named here has to be the one the setup script creates.
const char kProgress[] = "TaskControl progressTable=\"B.PROGTAB\"";

// The text is later placed between single quotes in a CALL statement without escaping, so it must
// contain no single quote; all its attributes use double quotes. The same holds for the other two
// tasks.
std::string treeTask() {
  return std::string("<DataMining type=\"DM_Task\"><MiningTask name=\"tree\" trainData=\"d\">"
                     "<MiningData name=\"d\" tableName=\"B.BUYERS\"><Column name=\"AGE\" alias=\"age\" sqlType=\"DOUBLE\"/>"
                     "<Column name=\"COLOUR\" alias=\"colour\" sqlType=\"VARCHAR\"/>"
                     "<Column name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings>"
                     "<LogicalDataSpec><MiningField name=\"age\" type=\"numerical\"/>"
                     "<MiningField name=\"colour\" type=\"categorical\"/><MiningField name=\"class\" type=\"categorical\"/>"
                     "</LogicalDataSpec><FieldUsageEntry field=\"class\" usageType=\"target\"/>"
                     "<ClasSettings><TreeClasSettings/></ClasSettings></MiningSettings><") +
         kProgress + "/></MiningTask></DataMining>";
}

// Reads the same table as the tree task but leaves out CLASS, and names no target field.
std::string clusteringTask() {
  return std::string("<DataMining type=\"DM_Task\"><MiningTask name=\"segments\" trainData=\"d\">"
                     "<MiningData name=\"d\" tableName=\"B.BUYERS\"><Column name=\"AGE\" alias=\"age\" sqlType=\"DOUBLE\"/>"
                     "<Column name=\"COLOUR\" alias=\"colour\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings>"
                     "<LogicalDataSpec><MiningField name=\"age\" type=\"numerical\"/>"
                     "<MiningField name=\"colour\" type=\"categorical\"/></LogicalDataSpec><ClusSettings/>"
                     "</MiningSettings><") +
         kProgress + "/></MiningTask></DataMining>";
}

// Each input row is one item of a basket: TID groups the rows and ITEM is what the rules are
// about.
std::string rulesTask() {
  return std::string("<DataMining type=\"DM_Task\"><MiningTask name=\"rules\" trainData=\"d\">"
                     "<MiningData name=\"d\" tableName=\"B.BASKETS\"><Column name=\"TID\" alias=\"TID\" sqlType=\"VARCHAR\"/>"
                     "<Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings>"
                     "<LogicalDataSpec><MiningField name=\"TID\" type=\"categorical\"/>"
                     "<MiningField name=\"ITEM\" type=\"categorical\"/></LogicalDataSpec>"
                     "<FieldUsageEntry field=\"TID\" usageType=\"group\"/><FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>"
                     "<RuleSettings minSupport=\"0.05\" minConfidence=\"0.5\"/></MiningSettings><") +
         kProgress + "/></MiningTask></DataMining>";
}

// The database BENCHDB in a fresh directory under the build tree's file system, made through orxsql.
struct Database {
  std::string dir;

  Database() {
    char path[] = "/tmp/vek_orxsql_bench_XXXXXX";
    // mkdtemp replaces the X characters in place, which is why path is a writable array and not a
    // pointer to a literal.
    dir = mkdtemp(path);
    // Both variables are set before the first orxsql call because the child processes inherit them
    // from this one.
    setenv("ORX_DB_DIR", dir.c_str(), 1);
    setenv("ORX_ROUTINE_PATH", VEK_ENGINE_LIBRARY_DIR, 1);
    orxsql("create BENCHDB");
    std::ofstream script(dir + "/setup.sql");
    script << "CREATE TABLE B.PROGTAB (CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL, "
              "KERNELPHASEID INTEGER, KERNELPHASE VARCHAR(500), KERNELINFO CLOB(32768), ITERATIONNO INTEGER, "
              "PROGRESS REAL, QUALITYID INTEGER, QUALITYMEASURE VARCHAR(500), QUALITYVALUE REAL, "
              "TIMESTMP TIMESTAMP NOT NULL, MESSAGEID INTEGER, MESSAGE VARCHAR(1000), CANCELREQUEST INTEGER);\n"
              "CREATE TABLE B.BUYERS (AGE DOUBLE, COLOUR VARCHAR(10), CLASS VARCHAR(10));\n"
              "CREATE TABLE B.BASKETS (TID VARCHAR(10), ITEM VARCHAR(10));\n"
              "CREATE TABLE B.MODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL);\n"
              "CREATE TABLE B.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL);\n"
              "CREATE TABLE B.RULEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL);\n";
    std::string buyers, baskets;
    for (int i = 0; i < kRows; ++i) {
      // As 37 and 60 have no common factor, 60 consecutive rows take each age from 18 to 77 once.
      const int age = 18 + (i * 37) % 60;
      const char* colour = i % 3 == 0 ? "red" : i % 3 == 1 ? "blue" : "green";
      // The class is "yes" for buyers under 40 whose colour is not green, inverted in every
      // eleventh row so that the rule has exceptions. Row 0 (18, red) meets the rule but becomes
      // "no"; row 11 (65, green) does not and becomes "yes".
      buyers += std::string(i ? ", " : "") + "(" + std::to_string(age) + ", '" + colour + "', '" +
                ((age < 40 && i % 3 != 2) != (i % 11 == 0) ? "yes" : "no") + "')";
      // Rows 0 to 3 give basket 0 the items 0, 7, 2 and 9; rows 4 to 7 give basket 1 the items 5,
      // 0, 7 and 2. The shift by basket number varies the combinations while some items keep
      // occurring together.
      baskets += std::string(i ? ", " : "") + "('" + std::to_string(i / 4) + "', 'item" +
                 std::to_string((i * 7 + i / 4) % 12) + "')";
    }
    script << "INSERT INTO B.BUYERS VALUES " << buyers << ";\nINSERT INTO B.BASKETS VALUES " << baskets << ";\n";
    // Flushes the script to disk; the orxsql process below could otherwise read an incomplete
    // file.
    script.close();
    // Has to come before setup.sql, whose model tables have columns of VEKMX types.
    orxsql("BENCHDB -f " VEK_ENGINE_SQL_DIR "/procedures.sql");
    orxsql("BENCHDB -f " + dir + "/setup.sql");
  }
  ~Database() { std::system(("rm -rf '" + dir + "'").c_str()); }

  // The command goes through a shell, so callers must quote any argument with spaces. Only
  // standard output is dropped, so error messages stay visible. The result is the status from
  // std::system, which callers compare with 0.
  static int orxsql(const std::string& arguments) {
    return std::system((std::string(ORXSQL_PATH " ") + arguments + " > /dev/null").c_str());
  }
};

// Built on first use and shared by the three benchmarks; removed at normal program exit.
Database& database() {
  static Database db;
  return db;
}

// One build through a new orxsql process into row m of the model table (replaced at each run).
void throughOrxsql(benchmark::State& state, const char* procedure, const std::string& task, const char* table) {
  // This call to database() may run the whole setup, so it stays ahead of the timed loop. Naming
  // the file after the procedure keeps the benchmarks' scripts apart.
  const std::string file = database().dir + "/" + procedure + ".sql";
  // The temporary stream is closed at the end of this statement, so the script is complete before
  // orxsql reads it.
  std::ofstream(file) << "CALL VEKMX." << procedure << "('" << task << "', NULL, '" << table
                      << "', 'MODEL', 'ID', 'm');\n";
  for (auto _ : state) {
    if (Database::orxsql("BENCHDB -f " + file) != 0)
      state.SkipWithError("the CALL failed");
    // Rows without call id stay: each build starts from the same progress table.
    state.PauseTiming();
    // Runs with the timer paused, as this is another whole process with its own commit. It also
    // leaves the shared table empty for the next benchmark.
    Database::orxsql("BENCHDB \"DELETE FROM B.PROGTAB\"");
    state.ResumeTiming();
  }
}

// The model table has to match the procedure: the MODEL column of each table has its own VEKMX
// type.
void BM_TreeThroughOrxsql(benchmark::State& state) {
  throughOrxsql(state, "DM_BUILDCLASMODEL", treeTask(), "B.MODELS");
}
void BM_ClusteringThroughOrxsql(benchmark::State& state) {
  throughOrxsql(state, "DM_BUILDCLUSMODEL", clusteringTask(), "B.CLUSMODELS");
}
void BM_RulesThroughOrxsql(benchmark::State& state) {
  throughOrxsql(state, "DM_BUILDRULEMODEL", rulesTask(), "B.RULEMODELS");
}

} // namespace

// The work happens in child processes, so this process's CPU time would miss it; hence real time.
// The fixed count replaces the library's own choice of iterations: ten builds per run.
BENCHMARK(BM_TreeThroughOrxsql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ClusteringThroughOrxsql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_RulesThroughOrxsql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
