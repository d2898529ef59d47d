// How soon a cancel stops a build: a tree, clustering or rule build runs through CALL on one
// connection and thread; once its progress rows show it inside the phase asked for (and a moment
// later, so that the request falls amid the phase's work), DM_CANCELTASK is called from a second
// connection. The time of an iteration is from the return of DM_CANCELTASK to the return of
// the build's CALL (manual time); the repetitions give its median and worst ("max"). Counter
// phase_seen: the phase of the build's last progress row (the phase the cancel stopped it in).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine_bench_setup.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"

namespace {

using Clock = std::chrono::steady_clock;

// The number in the first column of the query's first row (of its last row when last is set); -1
// when there is none.
long number(SQLHDBC dbc, const std::string& query, bool last = false) {
  SQLHSTMT stmt = nullptr;
  SQLAllocStmt(dbc, &stmt);
  SQLINTEGER value = -1, indicator = 0;
  long result = -1;
  SQLExecDirect(stmt, benchText(query), SQL_NTS);
  SQLBindCol(stmt, 1, SQL_C_LONG, &value, sizeof value, &indicator);
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    result = indicator == SQL_NULL_DATA ? -1 : value;
    if (!last)
      break;
  }
  SQLFreeStmt(stmt, SQL_DROP);
  return result;
}

// The rows of a table in statements of a thousand rows each; row(i) gives the values of row i.
template <class Row> void fill(SQLHDBC dbc, const std::string& table, long n, Row row) {
  for (long start = 0; start < n; start += 1000) {
    std::string values;
    for (long i = start; i < start + 1000 && i < n; ++i)
      values += (values.empty() ? "(" : ", (") + row(i) + ")";
    benchRun(dbc, "INSERT INTO " + table + " VALUES " + values);
  }
}

const long kBuyers = 1000000;
const long kCustomers = 300000;
const long kBaskets = 200000;
const long kStoreRows = 100000;
const long kStores = 20000;
const long kApplicants = 800;
const long kVariants = 3000;

// A database with the engine's script, a million buyers whose labels are noisy (the tree grows many
// levels), sales in twenty thousand stores (a tree whose growing is mostly the subset search over
// the stores), customers of three groups for clustering, baskets of four items from forty, and two
// connections: the build's and the canceller's.
struct Database : BenchEngineConnections {
  Database() : BenchEngineConnections("vek_cancel_bench_", "CANCELDB", VEK_ENGINE_LIBRARY_DIR, VEK_ENGINE_SQL_DIR) {
    benchRun(build, "CREATE TABLE B.SALES (STORE VARCHAR(10), CLASS VARCHAR(10))");
    benchRun(build, "CREATE TABLE B.CUSTOMERS (A VARCHAR(10), X DOUBLE)");
    benchRun(build, "CREATE TABLE B.BASKETS (TID INTEGER, ITEM VARCHAR(10))");
    benchRun(build, "CREATE TABLE B.APPLICANTS (AGE INTEGER, INCOME DOUBLE, REGION VARCHAR(10), RISK VARCHAR(10))");
    benchRun(build, "CREATE TABLE B.TREES (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)");
    benchRun(build, "CREATE TABLE B.CLUSTERS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)");
    benchRun(build, "CREATE TABLE B.RULES (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
    fill(build, "B.BUYERS", kBuyers, [](long i) {
      const long age = 18 + (i * 37) % 60;
      const bool yes = (age < 40 && i % 3 != 2) != ((i * 7919) % 100 < 20);
      return std::to_string(age) + ".5, '" + (i % 3 == 0 ? "red" : i % 3 == 1 ? "blue" : "green") + "', '" +
             (yes ? "yes" : "no") + "'";
    });
    // Each store leans to one class by its own share, with noise: the greedy search moves many
    // stores before its measure stops improving.
    fill(build, "B.SALES", kStoreRows, [](long i) {
      const long store = (i * 7919) % kStores;
      const bool yes = (store * 37) % 100 > (i * 13) % 100;
      return "'s" + std::to_string(store) + "', '" + (yes ? "yes" : "no") + "'";
    });
    fill(build, "B.CUSTOMERS", kCustomers, [](long i) {
      return "'a" + std::to_string(i % 7) + "', " + std::to_string(static_cast<double>((i * 7919) % 1000) / 10.0);
    });
    // Applicants crossed with variants of their income: many records per level, an income of nearly
    // as many values as records, and a fifth of the labels flipped, so that every level is large and
    // the tree grows deep.
    fill(build, "B.APPLICANTS", kApplicants * kVariants, [](long i) {
      const long applicant = i % kApplicants, variant = i / kApplicants;
      const long age = 18 + (applicant * 37) % 60;
      const double income = 12000.0 + static_cast<double>((applicant * 7919) % 90000) + variant * 1.25;
      const bool risky = (age < 30) != (income > 60000.0);
      const bool flipped = (i * 2654435761L) % 100 < 20;
      return std::to_string(age) + ", " + std::to_string(income) + ", 'r" + std::to_string(applicant % 8) + "', '" +
             ((risky != flipped) ? "high" : "low") + "'";
    });
    fill(build, "B.BASKETS", kBaskets * 4, [](long row) {
      const long t = row / 4, k = row % 4;
      return std::to_string(t) + ", 'i" + std::to_string(10 * k + (t * (k + 3)) % 10) + "'";
    });
  }
};

Database& database() {
  static Database db;
  return db;
}

const std::string kClusteringTask =
    "<DataMining type=\"DM_Task\"><MiningTask name=\"segment\" trainData=\"d\">"
    "<MiningData name=\"d\" tableName=\"B.CUSTOMERS\"><Column name=\"A\" alias=\"a\" sqlType=\"VARCHAR\"/>"
    "<Column name=\"X\" alias=\"x\" sqlType=\"DOUBLE\"/></MiningData><MiningSettings><LogicalDataSpec>"
    "<MiningField name=\"a\" type=\"categorical\"/><MiningField name=\"x\" type=\"numerical\"/>"
    "</LogicalDataSpec><ClusSettings/></MiningSettings><TaskControl progressTable=\"B.PROGTAB\"/>"
    "</MiningTask></DataMining>";

const std::string kStoreTreeTask =
    "<DataMining type=\"DM_Task\"><MiningTask name=\"stores\" trainData=\"d\">"
    "<MiningData name=\"d\" tableName=\"B.SALES\"><Column name=\"STORE\" alias=\"store\" sqlType=\"VARCHAR\"/>"
    "<Column name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec>"
    "<MiningField name=\"store\" type=\"categorical\"/><MiningField name=\"class\" type=\"categorical\"/>"
    "</LogicalDataSpec><FieldUsageEntry field=\"class\" usageType=\"target\"/><ClasSettings><TreeClasSettings/>"
    "</ClasSettings></MiningSettings><TaskControl progressTable=\"B.PROGTAB\"/></MiningTask></DataMining>";

const std::string kNoisyTreeTask =
    "<DataMining type=\"DM_Task\"><MiningTask name=\"risk\" trainData=\"d\">"
    "<MiningData name=\"d\" tableName=\"B.APPLICANTS\"><Column name=\"AGE\" alias=\"age\" sqlType=\"INTEGER\"/>"
    "<Column name=\"INCOME\" alias=\"income\" sqlType=\"DOUBLE\"/>"
    "<Column name=\"REGION\" alias=\"region\" sqlType=\"VARCHAR\"/>"
    "<Column name=\"RISK\" alias=\"risk\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec>"
    "<MiningField name=\"age\" type=\"numerical\"/><MiningField name=\"income\" type=\"numerical\"/>"
    "<MiningField name=\"region\" type=\"categorical\"/><MiningField name=\"risk\" type=\"categorical\"/>"
    "</LogicalDataSpec><FieldUsageEntry field=\"risk\" usageType=\"target\"/><ClasSettings><TreeClasSettings/>"
    "</ClasSettings></MiningSettings><TaskControl progressTable=\"B.PROGTAB\"/></MiningTask></DataMining>";

const std::string kRuleTask =
    "<DataMining type=\"DM_Task\"><MiningTask name=\"rules\" trainData=\"d\">"
    "<MiningData name=\"d\" tableName=\"B.BASKETS\"><Column name=\"TID\" alias=\"TID\" sqlType=\"INTEGER\"/>"
    "<Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec>"
    "<MiningField name=\"TID\" type=\"categorical\"/><MiningField name=\"ITEM\" type=\"categorical\"/>"
    "</LogicalDataSpec><FieldUsageEntry field=\"TID\" usageType=\"group\"/>"
    "<FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>"
    "<RuleSettings minSupport=\"0.01\" minConfidence=\"10\" maxRuleLength=\"4\"/></MiningSettings>"
    "<TaskControl progressTable=\"B.PROGTAB\"/></MiningTask></DataMining>";

// The call id every build runs under, as the hexadecimal literal the statements take.
const std::string kCallId = "x'0102030405060708090A0B0C0D0E0F10111213'";

std::string buildCall(const char* procedure, const std::string& task, const char* table) {
  return std::string("CALL VEKMX.") + procedure + "('" + task + "', " + kCallId + ", '" + table +
         "', 'MODEL', 'ID', 'm')";
}

// One build cancelled delayMs after the phase's first row: the seconds from the cancel procedure's
// return to the build's (0 when the build stopped first), or -1 when the build ended before the
// cancel was asked.
double cancelOnce(Database& db, const std::string& call, long phase, long delayMs) {
  benchRun(db.build, "DELETE FROM B.PROGTAB");
  std::atomic<bool> ended{false};
  Clock::time_point returned;
  std::thread building([&] {
    benchRun(db.build, call);
    returned = Clock::now();
    ended = true;
  });
  // Polling the other connection's view of the progress table: this is the canceller, not the
  // build, so a sleep between looks changes nothing measured.
  const std::string inPhase = "SELECT COUNT(*) FROM B.PROGTAB WHERE KERNELPHASEID = " + std::to_string(phase);
  while (!ended && number(db.other, inPhase) < 1)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  const bool endedBefore = ended;
  benchRun(db.other, "CALL VEKMX.DM_CANCELTASK('B.PROGTAB', " + kCallId + ")");
  const Clock::time_point asked = Clock::now();
  building.join();
  return endedBefore ? -1.0 : std::max(0.0, std::chrono::duration<double>(returned - asked).count());
}

void cancelIn(benchmark::State& state, const std::string& call, long phase, long delayMs) {
  Database& db = database();
  long lastPhase = 0;
  for (auto _ : state) {
    // A build that ended before its cancel measures nothing: it runs again (a skipped repetition
    // would leave the statistics of the library without a value).
    double seconds = -1.0;
    for (int attempt = 0; attempt < 5 && seconds < 0; ++attempt)
      seconds = cancelOnce(db, call, phase, delayMs);
    if (seconds < 0) {
      state.SkipWithError("the build ended before the cancel: make its data larger");
      break;
    }
    state.SetIterationTime(seconds);
    lastPhase = number(db.other, "SELECT KERNELPHASEID FROM B.PROGTAB WHERE KERNELPHASEID IS NOT NULL", true);
  }
  state.counters["phase_seen"] = static_cast<double>(lastPhase);
}

void BM_CancelTree(benchmark::State& state) {
  cancelIn(state, buildCall("DM_BUILDCLASMODEL", std::string(kBenchTreeTask), "B.TREES"), state.range(0), state.range(1));
}
void BM_CancelTreeOfManyCategories(benchmark::State& state) {
  cancelIn(state, buildCall("DM_BUILDCLASMODEL", kStoreTreeTask, "B.TREES"), state.range(0), state.range(1));
}
void BM_CancelLargeNoisyTree(benchmark::State& state) {
  cancelIn(state, buildCall("DM_BUILDCLASMODEL", kNoisyTreeTask, "B.TREES"), state.range(0), state.range(1));
}
void BM_CancelClustering(benchmark::State& state) {
  cancelIn(state, buildCall("DM_BUILDCLUSMODEL", kClusteringTask, "B.CLUSTERS"), state.range(0), state.range(1));
}
void BM_CancelRules(benchmark::State& state) {
  cancelIn(state, buildCall("DM_BUILDRULEMODEL", kRuleTask, "B.RULES"), state.range(0), state.range(1));
}

double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// The tree's reading and growing, the growing of a tree over many categories (amid a subset
// search); clustering's statistics, passes and final pass; the rules' reading of the items and their
// counting passes. Arguments: the phase, and the milliseconds from its first row to the cancel
// (short enough that the phase has not ended).
BENCHMARK(BM_CancelTree)->Args({8630, 250})->Args({8631, 250})->UseManualTime()->Iterations(1)->Repetitions(7)
    ->ComputeStatistics("max", worst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelTreeOfManyCategories)->Args({8631, 300})->UseManualTime()->Iterations(1)->Repetitions(7)
    ->ComputeStatistics("max", worst)->Unit(benchmark::kMillisecond);
// The large noisy tree: reading, the sorts of its lists at the start of growing, and amid the growing
// of its deep levels.
BENCHMARK(BM_CancelLargeNoisyTree)->Args({8630, 250})->Args({8631, 0})->Args({8631, 1500})->Args({8631, 6000})
    ->UseManualTime()->Iterations(1)->Repetitions(7)->ComputeStatistics("max", worst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelClustering)->Args({3051, 100})->Args({3052, 100})->Args({3056, 100})->UseManualTime()
    ->Iterations(1)->Repetitions(7)->ComputeStatistics("max", worst)->Unit(benchmark::kMillisecond);
// 8100 at once: the reader's first fetch, which sorts the baskets.
BENCHMARK(BM_CancelRules)->Args({8100, 0})->Args({8100, 100})->Args({8101, 50})->UseManualTime()->Iterations(1)
    ->Repetitions(7)->ComputeStatistics("max", worst)->Unit(benchmark::kMillisecond);

} // namespace
