// How soon a cancel stops a build: a tree (2.4 million rows growing deep levels, in memory and on
// disk lists; 1.5 million rows of noisy labels growing past level 130), clustering or rule build
// (three million basket rows; four and a half million rows of long baskets) runs through CALL on one
// connection and thread; once its progress rows show it inside the phase asked for (at or past a
// share of it, for the writing of the model after the last phase is done), and a moment later, so that
// the request falls amid the phase's work, DM_CANCELTASK is called from a second connection. The time
// of an iteration is from the return of DM_CANCELTASK to the return of the build's CALL (manual time);
// the repetitions give its median and worst ("max"). Counters: phase_seen, the phase of the build's
// last progress row (the phase the cancel stopped it in); wrong_end, the builds that did not end with
// their cancel message alone (SQLSTATE 38M00 and the kernel's cancel message as the CALL's only
// diagnostic). A rule build asked to stop once its passes are over is not stopped: it notes 8115 and
// stores its model, and its point counts not_stored_with_8115, the builds that ended otherwise (a
// failed CALL, no model row, no 8115 or an 8114). Run pinned to two processors, quiet and beside a busy
// loop on each: see bench/cancel_latency.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <set>
#include <thread>
#include <utility>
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
const long kBaskets = 750000;
const long kStoreRows = 100000;
const long kStores = 20000;
const long kApplicants = 800;
const long kVariants = 3000;
const long kNoisyRows = 1500000;
const long kLongBaskets = 200000;

// A well mixed 64-bit number of i: the noise of the deep noisy tree's data.
unsigned long long mixed(unsigned long long i) {
  i += 0x9E3779B97F4A7C15ULL;
  i = (i ^ (i >> 30)) * 0xBF58476D1CE4E5B9ULL;
  i = (i ^ (i >> 27)) * 0x94D049BB133111EBULL;
  return i ^ (i >> 31);
}

// Baskets of 15 to 30 items drawn from 60, the r-th item about 1/r as often as the first (some
// four and a half million rows): at a minimum support of 1 % their counting passes end with levels of
// millions of candidates, whose counts take seconds to add up and to sort.
std::vector<std::pair<long, int>> longBaskets() {
  const int items = 60;
  std::vector<double> upTo(items);
  double sum = 0.0;
  for (int r = 0; r < items; ++r)
    upTo[r] = sum += 1.0 / (r + 1);
  std::vector<std::pair<long, int>> rows;
  unsigned long long draw = 0;
  for (long t = 0; t < kLongBaskets; ++t) {
    const long length = 15 + static_cast<long>(mixed(~static_cast<unsigned long long>(t)) % 16);
    std::set<int> basket;
    while (static_cast<long>(basket.size()) < length) {
      const double u = static_cast<double>(mixed(draw++) >> 11) / 9007199254740992.0 * sum;
      basket.insert(static_cast<int>(std::lower_bound(upTo.begin(), upTo.end(), u) - upTo.begin()));
    }
    for (int item : basket)
      rows.emplace_back(t, item);
  }
  return rows;
}

// A database with the engine's script, a million buyers whose labels are noisy (the tree grows many
// levels), sales in twenty thousand stores (a tree whose growing is mostly the subset search over
// the stores), customers of three groups for clustering, baskets of four items from forty, and two
// connections: the build's and the canceller's. Three million basket rows make a rule build's first
// fetch, which sorts them, take seconds. A table is filled when a benchmark first needs it.
struct Database : BenchEngineConnections {
  Database() : BenchEngineConnections("vek_cancel_bench_", "CANCELDB", VEK_ENGINE_LIBRARY_DIR, VEK_ENGINE_SQL_DIR) {
    benchRun(build, "CREATE TABLE B.SALES (STORE VARCHAR(10), CLASS VARCHAR(10))");
    benchRun(build, "CREATE TABLE B.CUSTOMERS (A VARCHAR(10), X DOUBLE)");
    benchRun(build, "CREATE TABLE B.BASKETS (TID INTEGER, ITEM VARCHAR(10))");
    benchRun(build, "CREATE TABLE B.LONGBASKETS (TID INTEGER, ITEM VARCHAR(10))");
    benchRun(build, "CREATE TABLE B.NOISY (X1 DOUBLE, X2 INTEGER, C1 VARCHAR(10), C2 VARCHAR(10), CLASS VARCHAR(10))");
    benchRun(build, "CREATE TABLE B.APPLICANTS (AGE INTEGER, INCOME DOUBLE, REGION VARCHAR(10), RISK VARCHAR(10))");
    benchRun(build, "CREATE TABLE B.TREES (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)");
    benchRun(build, "CREATE TABLE B.CLUSTERS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)");
    benchRun(build, "CREATE TABLE B.RULES (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
    benchRun(build, "CREATE TABLE B.ERRTAB (CALLID CHAR(19) FOR BIT DATA, RC CHAR(1) NOT NULL, "
                    "SQLSTATE CHAR(5) NOT NULL, EXCID INTEGER NOT NULL, PROCNAME VARCHAR(100) NOT NULL, "
                    "COMPNAME VARCHAR(100) NOT NULL, TIMESTMP TIMESTAMP NOT NULL, MESSAGE VARCHAR(1000) NOT NULL)");
  }

  // Fills the table on first use only: a run of some of the benchmarks makes only their data.
  void need(const std::string& table) {
    if (!filled.insert(table).second)
      return;
    if (table == "B.BUYERS") {
      fill(build, "B.BUYERS", kBuyers, [](long i) {
        const long age = 18 + (i * 37) % 60;
        const bool yes = (age < 40 && i % 3 != 2) != ((i * 7919) % 100 < 20);
        return std::to_string(age) + ".5, '" + (i % 3 == 0 ? "red" : i % 3 == 1 ? "blue" : "green") + "', '" +
               (yes ? "yes" : "no") + "'";
      });
    }
    if (table == "B.SALES") {
      // Each store leans to one class by its own share, with noise: the greedy search moves many
      // stores before its measure stops improving.
      fill(build, "B.SALES", kStoreRows, [](long i) {
        const long store = (i * 7919) % kStores;
        const bool yes = (store * 37) % 100 > (i * 13) % 100;
        return "'s" + std::to_string(store) + "', '" + (yes ? "yes" : "no") + "'";
      });
    }
    if (table == "B.CUSTOMERS") {
      fill(build, "B.CUSTOMERS", kCustomers, [](long i) {
        return "'a" + std::to_string(i % 7) + "', " + std::to_string(static_cast<double>((i * 7919) % 1000) / 10.0);
      });
    }
    if (table == "B.APPLICANTS") {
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
    }
    if (table == "B.NOISY") {
      // A class that two numeric and two categorical inputs decide, with a quarter of the labels
      // drawn at random: the tree fits the noise and grows past its fortieth level, with many nodes.
      fill(build, "B.NOISY", kNoisyRows, [](long i) {
        const unsigned long long r = mixed(static_cast<unsigned long long>(i));
        const double x1 = static_cast<double>(r % 100000) / 1000.0;
        const long x2 = static_cast<long>((r >> 20) % 1000), c1 = static_cast<long>((r >> 32) % 12),
                   c2 = static_cast<long>((r >> 40) % 4);
        bool yes = (x1 < 40.0 && c1 < 6) || (x2 > 700 && c2 == 1) || (x1 > 85.0 && x2 < 200);
        if ((r >> 48) % 4 == 0)
          yes = (r >> 56) % 2 == 0;
        return std::to_string(x1) + ", " + std::to_string(x2) + ", 'c" + std::to_string(c1) + "', 'k" +
               std::to_string(c2) + "', '" + (yes ? "yes" : "no") + "'";
      });
    }
    if (table == "B.BASKETS") {
      fill(build, "B.BASKETS", kBaskets * 4, [](long row) {
        const long t = row / 4, k = row % 4;
        return std::to_string(t) + ", 'i" + std::to_string(10 * k + (t * (k + 3)) % 10) + "'";
      });
    }
    if (table == "B.LONGBASKETS") {
      const std::vector<std::pair<long, int>> rows = longBaskets();
      fill(build, "B.LONGBASKETS", static_cast<long>(rows.size()), [&rows](long i) {
        return std::to_string(rows[i].first) + ", 'i" + std::to_string(rows[i].second) + "'";
      });
    }
  }

  std::set<std::string> filled;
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

const std::string kDeepNoisyTreeTask =
    "<DataMining type=\"DM_Task\"><MiningTask name=\"deep\" trainData=\"d\">"
    "<MiningData name=\"d\" tableName=\"B.NOISY\"><Column name=\"X1\" alias=\"x1\" sqlType=\"DOUBLE\"/>"
    "<Column name=\"X2\" alias=\"x2\" sqlType=\"INTEGER\"/><Column name=\"C1\" alias=\"c1\" sqlType=\"VARCHAR\"/>"
    "<Column name=\"C2\" alias=\"c2\" sqlType=\"VARCHAR\"/><Column name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"/>"
    "</MiningData><MiningSettings><LogicalDataSpec><MiningField name=\"x1\" type=\"numerical\"/>"
    "<MiningField name=\"x2\" type=\"numerical\"/><MiningField name=\"c1\" type=\"categorical\"/>"
    "<MiningField name=\"c2\" type=\"categorical\"/><MiningField name=\"class\" type=\"categorical\"/>"
    "</LogicalDataSpec><FieldUsageEntry field=\"class\" usageType=\"target\"/><ClasSettings><TreeClasSettings/>"
    "</ClasSettings></MiningSettings><TaskControl progressTable=\"B.PROGTAB\"/></MiningTask></DataMining>";

// The same tree with its attribute lists on disk, eight megabytes of list buffer: every node's lists
// are files of their own.
const std::string kNoisyTreeOnDiskTask = [] {
  std::string task = kNoisyTreeTask;
  const std::string settings = "<MiningSettings>";
  task.replace(task.find(settings), settings.size(), "<MiningSettings powerOptions=\"-buf 8\">");
  return task;
}();

const std::string kRuleTask =
    "<DataMining type=\"DM_Task\"><MiningTask name=\"rules\" trainData=\"d\">"
    "<MiningData name=\"d\" tableName=\"B.BASKETS\"><Column name=\"TID\" alias=\"TID\" sqlType=\"INTEGER\"/>"
    "<Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec>"
    "<MiningField name=\"TID\" type=\"categorical\"/><MiningField name=\"ITEM\" type=\"categorical\"/>"
    "</LogicalDataSpec><FieldUsageEntry field=\"TID\" usageType=\"group\"/>"
    "<FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>"
    "<RuleSettings minSupport=\"0.01\" minConfidence=\"10\" maxRuleLength=\"4\"/></MiningSettings>"
    "<TaskControl progressTable=\"B.PROGTAB\"/></MiningTask></DataMining>";

// The rules of the long baskets, of any length.
const std::string kLongBasketRuleTask = [] {
  std::string task = kRuleTask;
  const std::string table = "B.BASKETS", length = " maxRuleLength=\"4\"";
  task.replace(task.find(table), table.size(), "B.LONGBASKETS");
  task.erase(task.find(length), length.size());
  return task;
}();

// The call id every build runs under, as the hexadecimal literal the statements take.
const std::string kCallId = "x'0102030405060708090A0B0C0D0E0F10111213'";

std::string buildCall(const char* procedure, const std::string& task, const char* table) {
  return std::string("CALL VEKMX.") + procedure + "('" + task + "', " + kCallId + ", '" + table +
         "', 'MODEL', 'ID', 'm')";
}

// What a cancelled build's CALL said: SQLSTATE and text of its first diagnostic, and how many
// diagnostics it left.
struct Ending {
  SQLRETURN rc = SQL_ERROR;
  std::string state;
  std::string text;
  int count = 0;
};

Ending callEnding(SQLHDBC dbc, const std::string& call) {
  SQLHSTMT stmt = nullptr;
  SQLAllocStmt(dbc, &stmt);
  Ending ending;
  ending.rc = SQLExecDirect(stmt, benchText(call), SQL_NTS);
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[6] = {0}, text[1024] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (SQLGetDiagRec(SQL_HANDLE_STMT, stmt, record, state, &native, text, sizeof text, &length) != SQL_SUCCESS)
      break;
    if (record == 1) {
      ending.state = reinterpret_cast<char*>(state);
      ending.text = reinterpret_cast<char*>(text);
    }
    ++ending.count;
  }
  SQLFreeStmt(stmt, SQL_DROP);
  return ending;
}

// One build cancelled delayMs after the first row of the phase at or past minProgress (negative: any):
// the seconds from the cancel procedure's return to the build's (0 when the build stopped first),
// or -1 when the build ended before the cancel was asked or its kernel never saw it. endedRight: what
// rightEnd says of the CALL's ending.
enum class End { Right, Wrong, Unseen };
using RightEnd = std::function<End(Database&, const Ending&)>;
double cancelOnce(Database& db, const std::string& call, const std::string& inPhase, long delayMs,
                  const RightEnd& rightEnd, bool& endedRight) {
  benchRun(db.build, "DELETE FROM B.PROGTAB");
  benchRun(db.build, "DELETE FROM B.ERRTAB");
  benchRun(db.build, "DELETE FROM B.TREES");
  benchRun(db.build, "DELETE FROM B.CLUSTERS");
  benchRun(db.build, "DELETE FROM B.RULES");
  std::atomic<bool> ended{false};
  Clock::time_point returned;
  Ending ending;
  std::thread building([&] {
    ending = callEnding(db.build, call);
    returned = Clock::now();
    ended = true;
  });
  // Polling the other connection's view of the progress table: this is the canceller, not the
  // build, so a sleep between looks changes nothing measured.
  while (!ended && number(db.other, inPhase) < 1)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  const bool endedBefore = ended;
  benchRun(db.other, "CALL VEKMX.DM_CANCELTASK('B.PROGTAB', " + kCallId + ")");
  const Clock::time_point asked = Clock::now();
  building.join();
  const End end = rightEnd(db, ending);
  endedRight = end == End::Right;
  return endedBefore || end == End::Unseen ? -1.0 : std::max(0.0, std::chrono::duration<double>(returned - asked).count());
}

// The CALL ended with its cancel message alone.
RightEnd stoppedWith(const std::string& cancelMessage) {
  return [cancelMessage](Database&, const Ending& ending) {
    return ending.state == "38M00" && ending.text.find(cancelMessage) != std::string::npos && ending.count == 1
               ? End::Right
               : End::Wrong;
  };
}

// Cancels the build of call delayMs after its first progress row that where (a condition on the rows of
// B.PROGTAB) finds, once per iteration; wrongName counts the builds whose ending rightEnd refuses.
void cancelWhere(benchmark::State& state, const std::string& table, const std::string& call, const std::string& where,
                 long delayMs, const RightEnd& rightEnd, const char* wrongName = "wrong_end") {
  Database& db = database();
  db.need(table);
  const std::string inPhase = "SELECT COUNT(*) FROM B.PROGTAB WHERE " + where;
  long lastPhase = 0;
  long wrongEnds = 0;
  for (auto _ : state) {
    // A build that ended before its cancel measures nothing: it runs again (a skipped repetition
    // would leave the statistics of the library without a value).
    double seconds = -1.0;
    bool endedRight = false;
    for (int attempt = 0; attempt < 5 && seconds < 0; ++attempt)
      seconds = cancelOnce(db, call, inPhase, delayMs, rightEnd, endedRight);
    if (seconds < 0) {
      state.SkipWithError("the build ended before its kernel saw the cancel: make its data larger");
      break;
    }
    wrongEnds += endedRight ? 0 : 1;
    state.SetIterationTime(seconds);
    lastPhase = number(db.other, "SELECT KERNELPHASEID FROM B.PROGTAB WHERE KERNELPHASEID IS NOT NULL", true);
  }
  state.counters["phase_seen"] = static_cast<double>(lastPhase);
  state.counters[wrongName] = static_cast<double>(wrongEnds);
}

// Arguments: the phase, the milliseconds from its first row to the cancel, and the percent of the
// phase that row shows at least (absent or negative: any).
void cancelIn(benchmark::State& state, const std::string& table, const std::string& call,
              const std::string& cancelMessage) {
  std::string where = "KERNELPHASEID = " + std::to_string(state.range(0));
  if (state.range(2) >= 0)
    where += " AND PROGRESS >= " + std::to_string(static_cast<double>(state.range(2)) / 100.0);
  cancelWhere(state, table, call, where, state.range(1), stoppedWith(cancelMessage));
}

const std::string kTreeCancel = " 8667:", kClusteringCancel = " 3180:", kRuleCancel = " 8114:";

void BM_CancelTree(benchmark::State& state) {
  cancelIn(state, "B.BUYERS", buildCall("DM_BUILDCLASMODEL", std::string(kBenchTreeTask), "B.TREES"), kTreeCancel);
}
void BM_CancelTreeOfManyCategories(benchmark::State& state) {
  cancelIn(state, "B.SALES", buildCall("DM_BUILDCLASMODEL", kStoreTreeTask, "B.TREES"), kTreeCancel);
}
void BM_CancelLargeNoisyTree(benchmark::State& state) {
  cancelIn(state, "B.APPLICANTS", buildCall("DM_BUILDCLASMODEL", kNoisyTreeTask, "B.TREES"), kTreeCancel);
}
// Arguments: the phase; for the growing (8631) the level (the iteration of its rows) at which the
// cancel is asked, for the classifying of the records (8634) the least percent of it the row shows
// (100: the records are classified and the model is being made and written); the milliseconds from
// that row to the cancel.
void BM_CancelDeepNoisyTree(benchmark::State& state) {
  const std::string where = state.range(0) == 8631
                                ? "KERNELPHASEID = 8631 AND ITERATIONNO >= " + std::to_string(state.range(1))
                                : "KERNELPHASEID = " + std::to_string(state.range(0)) + " AND PROGRESS >= " +
                                      std::to_string(static_cast<double>(state.range(1)) / 100.0);
  cancelWhere(state, "B.NOISY", buildCall("DM_BUILDCLASMODEL", kDeepNoisyTreeTask, "B.TREES"), where, state.range(2),
              stoppedWith(kTreeCancel));
}
void BM_CancelLargeNoisyTreeOnDiskLists(benchmark::State& state) {
  cancelIn(state, "B.APPLICANTS", buildCall("DM_BUILDCLASMODEL", kNoisyTreeOnDiskTask, "B.TREES"), kTreeCancel);
}
void BM_CancelClustering(benchmark::State& state) {
  cancelIn(state, "B.CUSTOMERS", buildCall("DM_BUILDCLUSMODEL", kClusteringTask, "B.CLUSTERS"), kClusteringCancel);
}
void BM_CancelRules(benchmark::State& state) {
  cancelIn(state, "B.BASKETS", buildCall("DM_BUILDRULEMODEL", kRuleTask, "B.RULES"), kRuleCancel);
}
// Argument: the milliseconds from the first row of the long baskets' fifth pass at 90 % (its scan is
// over) to the cancel: amid the sorting of its counted candidates and the taking of its frequent
// itemsets, seconds of work on this data.
void BM_CancelLongBasketRules(benchmark::State& state) {
  cancelWhere(state, "B.LONGBASKETS", buildCall("DM_BUILDRULEMODEL", kLongBasketRuleTask, "B.RULES"),
              "KERNELPHASEID = 8101 AND ITERATIONNO = 5 AND PROGRESS >= 0.9", state.range(0),
              stoppedWith(kRuleCancel));
}
// A cancel once the rule making is done (8102 at 100 %): the model is being made and written, which
// a cancel no longer stops. The time is what the cancelled CALL still takes; its right ending is the
// stored model with note 8115 (and no 8114) among the call's messages. A build that stored its model
// without either had made it before the request came (its kernel never saw it): it runs again.
void BM_CancelRulesModelWrite(benchmark::State& state) {
  std::string task = kRuleTask;
  const std::string control = "<TaskControl ";
  task.replace(task.find(control), control.size(), "<TaskControl errorTable=\"B.ERRTAB\" ");
  const RightEnd stored = [](Database& db, const Ending& ending) {
    const bool storedAlone = (ending.rc == SQL_SUCCESS || ending.rc == SQL_SUCCESS_WITH_INFO) &&
                             number(db.other, "SELECT COUNT(*) FROM B.RULES") == 1 &&
                             number(db.other, "SELECT COUNT(*) FROM B.ERRTAB WHERE EXCID = 8114") == 0;
    const long noted = number(db.other, "SELECT COUNT(*) FROM B.ERRTAB WHERE EXCID = 8115");
    return !storedAlone || noted > 1 ? End::Wrong : noted == 1 ? End::Right : End::Unseen;
  };
  cancelWhere(state, "B.BASKETS", buildCall("DM_BUILDRULEMODEL", task, "B.RULES"),
              "KERNELPHASEID = 8102 AND PROGRESS >= 1.0", state.range(0), stored, "not_stored_with_8115");
}

double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

#define VEK_CANCEL_BENCH(name) \
  BENCHMARK(name)->UseManualTime()->Iterations(1)->Repetitions(7)->ComputeStatistics("max", worst) \
      ->Unit(benchmark::kMillisecond)

// Arguments: the phase, the milliseconds from its first row to the cancel (short enough that the
// phase has not ended) and the least percent of the phase that row shows (-1: any). The tree's
// reading and growing; the growing of a tree over many categories (amid a subset search).
VEK_CANCEL_BENCH(BM_CancelTree)->Args({8630, 250, -1})->Args({8631, 250, -1});
VEK_CANCEL_BENCH(BM_CancelTreeOfManyCategories)->Args({8631, 300, -1});
// The large noisy tree: reading, the sorts of its lists at the start of growing, amid the growing of
// its deep levels, and the writing of its model (after its records are classified, 8634 done).
VEK_CANCEL_BENCH(BM_CancelLargeNoisyTree)->Args({8630, 250, -1})->Args({8631, 0, -1})->Args({8631, 1500, -1})
    ->Args({8631, 6000, -1})->Args({8634, 0, 100});
// The deep noisy tree (1.5 million rows, a quarter of the labels at random): amid its deep levels,
// where the tree it has grown so far holds most of its nodes; once its records are classified, as
// its model (5.8 MB stored: a text far over the 4 MB from which it is compressed on threads) is made
// and written, and 150 ms later, amid the writing and compression of its text.
VEK_CANCEL_BENCH(BM_CancelDeepNoisyTree)->Args({8631, 24, 0})->Args({8631, 32, 100})->Args({8631, 40, 100})
    ->Args({8634, 100, 0})->Args({8634, 100, 150});
VEK_CANCEL_BENCH(BM_CancelLargeNoisyTreeOnDiskLists)->Args({8631, 1500, -1})->Args({8631, 6000, -1});
// Clustering's statistics, passes, final pass and the writing of its model.
VEK_CANCEL_BENCH(BM_CancelClustering)->Args({3051, 100, -1})->Args({3052, 100, -1})->Args({3056, 100, -1})
    ->Args({3056, 0, 100});
// The rules: 8100 at once is the reader's first fetch, which sorts the baskets; then amid the first
// read and amid the counting passes. Once the passes are over a cancel no longer stops a rule build.
VEK_CANCEL_BENCH(BM_CancelRules)->Args({8100, 0, -1})->Args({8100, 100, -1})->Args({8100, 400, -1})
    ->Args({8101, 50, -1});
// A build takes over two minutes to reach the point: three cancels per point.
VEK_CANCEL_BENCH(BM_CancelLongBasketRules)->Arg(100)->Arg(900)->Repetitions(3);
// Argument: the milliseconds from the rule making's last row (8102 at 100 %) to the cancel.
VEK_CANCEL_BENCH(BM_CancelRulesModelWrite)->Arg(0);

} // namespace
