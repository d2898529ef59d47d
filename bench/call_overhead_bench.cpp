// The cost of building through CALL over running the kernel directly, on a 1,000-row table of the
// embedded ORX: BM_ClusteringByCall runs CALL VEKMX.DM_BUILDCLUSMODEL (engine library loaded by the
// database, manager connection, task parse, parameters, kernel, model written into its row);
// BM_ClusteringKernel runs the same task's parameters and kernel in the process with the messaging
// started as a call starts it. The same pair for the rule build and the tree build. The ratio of the
// two is the overhead of the procedure frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/engine_bench_setup.h"
#include "common/message.h"
#include "db/database_descr_cs.h"
#include "kernels/assoc/kernel.h"
#include "kernels/demclus/demographic_kernel.h"
#include "kernels/tree/tree_entry.h"
#include "params/assoc_parameters.h"
#include "params/clustering_parameters.h"
#include "params/tree_classif_parameters.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"
#include "results/model/headed_model.h"

namespace {

constexpr int kRows = 1000;

const char kClusTask[] =
    "<DataMining type=\"DM_Task\"><MiningTask name=\"segments\" trainData=\"d\">"
    "<MiningData name=\"d\" tableName=\"B.CUSTOMERS\"><Column name=\"A\" alias=\"a\" sqlType=\"VARCHAR\"/>"
    "<Column name=\"B\" alias=\"b\" sqlType=\"VARCHAR\"/><Column name=\"X\" alias=\"x\" sqlType=\"DOUBLE\"/>"
    "</MiningData><MiningSettings><LogicalDataSpec><MiningField name=\"a\" type=\"categorical\"/>"
    "<MiningField name=\"b\" type=\"categorical\"/><MiningField name=\"x\" type=\"numerical\"/>"
    "</LogicalDataSpec><ClusSettings/></MiningSettings><TaskControl progressTable=\"B.PROGTAB\"/>"
    "</MiningTask></DataMining>";

const char kRuleTask[] =
    "<DataMining type=\"DM_Task\"><MiningTask name=\"rules\" trainData=\"d\">"
    "<MiningData name=\"d\" tableName=\"B.BASKETS\"><Column name=\"TID\" alias=\"TID\" sqlType=\"VARCHAR\"/>"
    "<Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec>"
    "<MiningField name=\"TID\" type=\"categorical\"/><MiningField name=\"ITEM\" type=\"categorical\"/>"
    "</LogicalDataSpec><FieldUsageEntry field=\"TID\" usageType=\"group\"/>"
    "<FieldUsageEntry field=\"ITEM\" usageType=\"item\"/><RuleSettings minSupport=\"0.05\" minConfidence=\"0.5\"/>"
    "</MiningSettings><TaskControl progressTable=\"B.PROGTAB\"/></MiningTask></DataMining>";

SQLCHAR* sql(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

// A database in a fresh directory with the engine's script run, the three 1,000-row tables, the model
// tables and the progress table; one connection for the calls.
struct Database {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  std::string dir;

  Database() {
    dir = benchEngineDatabase("vek_call_bench_", "BENCHDB", VEK_ENGINE_LIBRARY_DIR);
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    SQLConnect(dbc, sql("BENCHDB"), SQL_NTS, nullptr, 0, nullptr, 0);
    forEachScriptStatement(VEK_ENGINE_SQL_DIR "/procedures.sql", [this](const std::string& statement) { run(statement); });
    run(kBenchProgressTable);
    run("CREATE TABLE B.CUSTOMERS (A VARCHAR(10), B VARCHAR(10), X DOUBLE)");
    run("CREATE TABLE B.BASKETS (TID VARCHAR(10), ITEM VARCHAR(10))");
    run("CREATE TABLE B.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)");
    run("CREATE TABLE B.RULEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
    run("CREATE TABLE B.BUYERS (AGE DOUBLE, COLOUR VARCHAR(10), CLASS VARCHAR(10))");
    run("CREATE TABLE B.TREEMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)");
    std::string customers, baskets, buyers;
    for (int i = 0; i < kRows; ++i) {
      const int g = i % 3;
      customers += std::string(i ? ", " : "") + "('a" + std::to_string(g) + "', 'b" + std::to_string((i / 3) % 4) +
                   "', " + std::to_string(100.0 * g + (i % 37)) + ")";
      baskets += std::string(i ? ", " : "") + "('" + std::to_string(i / 4) + "', 'item" +
                 std::to_string((i * 7 + i / 4) % 12) + "')";
      // Young buyers of red and blue say yes, one in eleven the other way.
      const int age = 18 + (i * 37) % 60;
      const char* colour = i % 3 == 0 ? "red" : i % 3 == 1 ? "blue" : "green";
      const bool yes = (age < 40 && i % 3 != 2) != (i % 11 == 0);
      buyers += std::string(i ? ", " : "") + "(" + std::to_string(age) + ", '" + colour + "', '" +
                (yes ? "yes" : "no") + "')";
    }
    run("INSERT INTO B.CUSTOMERS VALUES " + customers);
    run("INSERT INTO B.BASKETS VALUES " + baskets);
    run("INSERT INTO B.BUYERS VALUES " + buyers);
  }
  ~Database() {
    SQLDisconnect(dbc);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    orxClearServerConnection();
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  bool run(const std::string& statement) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(dbc, &stmt);
    const SQLRETURN rc = SQLExecDirect(stmt, sql(statement), SQL_NTS);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
  }
};

Database& database() {
  static Database db;
  return db;
}

// One build through CALL into a fresh row of the model table.
void byCall(benchmark::State& state, const char* procedure, const char* task, const char* table) {
  Database& db = database();
  for (auto _ : state) {
    if (!db.run(std::string("CALL VEKMX.") + procedure + "('" + task + "', NULL, '" + table +
                "', 'MODEL', 'ID', 'm')"))
      state.SkipWithError("the CALL failed");
    state.PauseTiming();
    db.run(std::string("DELETE FROM ") + table);
    state.ResumeTiming();
  }
}

// The parameters of a build task, as the task makes them.
template <class P> std::unique_ptr<P> buildParameters(short& rc, const char* task, const VEKORXDatabaseDescrCS* db) {
  return std::make_unique<P>(rc, task, db);
}
template <>
std::unique_ptr<VEKTreeClassifParameters> buildParameters(short& rc, const char* task,
                                                          const VEKORXDatabaseDescrCS* db) {
  return std::make_unique<VEKTreeClassifParameters>(rc, task, db, nullptr, nullptr);
}
short treeKernel(VEKTreeClassifParameters* parameters, VEKHeadedModel** model, VEKCallType callType) {
  return vekTreeClassBuild(parameters, *model, callType);
}

// The same build in the process: messaging as a call starts it, parameters, checks, kernel.
template <class P, short (*Kernel)(P*, VEKHeadedModel**, VEKCallType)>
void direct(benchmark::State& state, const char* task) {
  database();
  short rc = 0;
  VEKORXDatabaseDescrCS descr(rc, 0, VEKString("BENCHDB"));
  descr.DbConnect();
  for (auto _ : state) {
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "bench", VEKCallId(), nullptr, "NONE", nullptr,
                 static_cast<VEKORXDatabaseDescr*>(&descr), nullptr, nullptr);
    VEKMsg::initStatus("B.PROGTAB", VEKCallId(), 1);
    std::unique_ptr<P> parameters = buildParameters<P>(rc, task, &descr);
    parameters->checkParameters();
    VEKHeadedModel* model = nullptr;
    if (Kernel(parameters.get(), &model, VEK_CALLTYPE_ROUTINE) < 0)
      state.SkipWithError("the kernel failed");
    delete model;
    VEKMsg::exit();
  }
  descr.DbTerminate();
}

void BM_ClusteringByCall(benchmark::State& state) {
  byCall(state, "DM_BUILDCLUSMODEL", kClusTask, "B.CLUSMODELS");
}
void BM_ClusteringKernel(benchmark::State& state) {
  direct<VEKDemoClusteringParameters, vekDemoClusteringKernel>(state, kClusTask);
}
void BM_RulesByCall(benchmark::State& state) { byCall(state, "DM_BUILDRULEMODEL", kRuleTask, "B.RULEMODELS"); }
void BM_RulesKernel(benchmark::State& state) {
  direct<VEKAssocSeqPatParameters, vekAssocSeqPatKernel>(state, kRuleTask);
}

void BM_TreeByCall(benchmark::State& state) { byCall(state, "DM_BUILDCLASMODEL", kBenchTreeTask, "B.TREEMODELS"); }
void BM_TreeKernel(benchmark::State& state) { direct<VEKTreeClassifParameters, treeKernel>(state, kBenchTreeTask); }

BENCHMARK(BM_ClusteringByCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClusteringKernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RulesByCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RulesKernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeByCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeKernel)->Unit(benchmark::kMillisecond);

} // namespace
