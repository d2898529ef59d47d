// The association kernel end to end on synthetic market baskets of the classic shape: 100,000
// transactions of 10 items on average over 1,000 items, built from 2,000 potentially frequent
// patterns of 4 items on average (patterns share items with their predecessor, are drawn by
// exponential weights and lose items by a per-pattern corruption level). The baskets go into a
// BASKET table of an embedded ORX database; each iteration reads a task document into association
// parameters and runs the kernel at a minimum support of 0.1 percent. Before timing, the frequent
// itemsets of one run are checked against an independent vertical tid-list count (every itemset
// and every support must agree), and a fingerprint of the model text is printed so that two builds
// can be compared. Counters: itemsets, rules, and the peak memory the run added.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unicode/locid.h>
#include <vector>

#include "bench/basket_data.h"
#include "common/mem_data.h"
#include "common/message.h"
#include "db/database_descr_cs.h"
#include "kernels/assoc/kernel.h"
#include "params/assoc_parameters.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"
#include "results/model/headed_model.h"

namespace {

constexpr long kTransactions = 100000;
constexpr long kItems = 1000;
constexpr long kPatterns = 2000;
constexpr double kAverageTransaction = 10.0;
constexpr double kAveragePattern = 4.0;
constexpr double kMinSupportPercent = 0.1;

using bench_baskets::Basket;
using bench_baskets::Itemset;
using bench_baskets::generateBaskets;
using bench_baskets::referenceCount;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "assoc_rules_bench: %s\n", what.c_str());
  std::abort();
}

using bench_baskets::resetPeak;
using bench_baskets::statusKilobytes;

const char* const kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"rules\" trainData=\"basket\">"
    "<MiningData name=\"basket\" tableName=\"BENCH.BASKET\">"
    "<Column name=\"TID\" alias=\"TID\" sqlType=\"INTEGER\"/><Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"INTEGER\"/>"
    "</MiningData><MiningSettings><LogicalDataSpec>"
    "<MiningField name=\"TID\" type=\"categorical\"/><MiningField name=\"ITEM\" type=\"categorical\"/>"
    "</LogicalDataSpec><FieldUsageEntry field=\"TID\" usageType=\"group\"/>"
    "<FieldUsageEntry field=\"ITEM\" usageType=\"item\"/>"
    "<RuleSettings minSupport=\"0.1\" minConfidence=\"50\"/></MiningSettings></MiningTask></DataMining>";

// The database with the baskets, the message instance of the thread and the engine's connection.
class BasketDatabase {
public:
  BasketDatabase() {
    char pattern[] = "/tmp/assoc_rules_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      fail("no temporary directory");
    dir = pattern;
    setenv("ORX_DB_DIR", dir.c_str(), 1);
    char message[256];
    if (orxCreateDatabase("BENCHDB", message, sizeof message) != 0)
      fail(message);
    baskets = generateBaskets(20261213, kTransactions, kItems, kPatterns, kAverageTransaction, kAveragePattern);
    load();
    VEKLocale english(new icu::Locale("en", "US"));
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "bench", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr, &english);
    short rc = 0;
    db = std::make_unique<VEKORXDatabaseDescrCS>(rc, 0, VEKString("BENCHDB"));
    if (rc != 0 || db->DbConnect() != 1)
      fail("cannot connect");
    minCount = static_cast<long>(std::ceil(kMinSupportPercent / 100.0 * kTransactions - 1e-9));
  }
  ~BasketDatabase() {
    db->DbTerminate();
    db.reset();
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    (void)std::system(("rm -rf '" + dir + "'").c_str());
  }

  // One kernel run; the parameters hold the filled result. fingerprint, when given, receives the
  // length and an FNV-1a hash of the model's PMML text.
  std::unique_ptr<VEKAssocSeqPatParameters> run(std::string* fingerprint = nullptr) {
    short rc = 0;
    auto parameters = std::make_unique<VEKAssocSeqPatParameters>(rc, kDocument, db.get());
    if (rc < 0 || parameters->checkParameters() < 0)
      fail("the task document was rejected");
    VEKHeadedModel* model = nullptr;
    const short status = vekAssocSeqPatKernel(parameters.get(), &model, VEK_CALLTYPE_ROUTINE);
    VEKDMemData text;
    if (fingerprint != nullptr && model != nullptr && model->getPMMLUTF16BEInBuffer(text) >= 0) {
      unsigned long long hash = 14695981039346656037ull;
      for (long i = 0; i < text.length; ++i)
        hash = (hash ^ static_cast<unsigned char>(text.data[i])) * 1099511628211ull;
      char line[64];
      std::snprintf(line, sizeof line, "%ld bytes, %016llx", text.length, hash);
      *fingerprint = line;
    }
    delete model;
    if (status < 0)
      fail("the kernel failed: message " + std::to_string(VEKMsg::getLastMessageNumber()));
    return parameters;
  }

  // The frequent itemsets of a result by item number with their supports.
  static std::map<Itemset, long> itemsetsOf(const VEKDAssociationResult& result) {
    std::map<Itemset, long> out;
    const VEKArray<VEKDAssocItemset*>* sets = result.getItemsets();
    for (long i = 0; sets != nullptr && i < sets->count; ++i) {
      Itemset items;
      for (long j = 0; j < sets->get(i)->items->count; ++j)
        items.push_back(std::atol(result.getItemNames()->get(sets->get(i)->items->get(j)).c_str()));
      std::sort(items.begin(), items.end());
      out[items] = sets->get(i)->supportCount;
    }
    return out;
  }

  std::vector<Basket> baskets;
  long minCount = 0;

private:
  void load() {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    if (SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>("BENCHDB")), SQL_NTS, nullptr, 0, nullptr, 0) !=
        SQL_SUCCESS)
      fail("cannot connect to load");
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(dbc, &stmt);
    if (SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(
                                "CREATE TABLE BENCH.BASKET (TID INTEGER, ITEM INTEGER)")),
                      SQL_NTS) != SQL_SUCCESS)
      fail("cannot create the table");
    SQLFreeStmt(stmt, SQL_DROP);
    SQLDisconnect(dbc);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);

    sqlite3* file = nullptr;
    if (sqlite3_open_v2((dir + "/BENCHDB").c_str(), &file, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK &&
        sqlite3_open_v2((dir + "/BENCHDB.db").c_str(), &file, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      fail("cannot open the database file");
    sqlite3_exec(file, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(file, "INSERT INTO \"BENCH.BASKET\" VALUES (?, ?)", -1, &insert, nullptr) != SQLITE_OK)
      fail(sqlite3_errmsg(file));
    for (size_t t = 0; t < baskets.size(); ++t)
      for (long item : baskets[t]) {
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(t + 1));
        sqlite3_bind_int64(insert, 2, item);
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
    sqlite3_finalize(insert);
    if (sqlite3_exec(file, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      fail("cannot load the baskets");
    sqlite3_wal_checkpoint_v2(file, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(file);
  }

  std::string dir;
  std::unique_ptr<VEKORXDatabaseDescrCS> db;
};

void BM_AssocRulesSyntheticBaskets(benchmark::State& state) {
  static BasketDatabase database;
  static const bool checked = [] {
    const std::map<Itemset, long> expected = referenceCount(database.baskets, database.minCount);
    std::string fingerprint;
    std::unique_ptr<VEKAssocSeqPatParameters> parameters = database.run(&fingerprint);
    const std::map<Itemset, long> got = BasketDatabase::itemsetsOf(*parameters->getResult());
    if (got != expected) {
      long missing = 0, extra = 0, wrong = 0;
      for (const auto& e : expected) {
        auto it = got.find(e.first);
        missing += it == got.end() ? 1 : 0;
        wrong += it != got.end() && it->second != e.second ? 1 : 0;
      }
      for (const auto& g : got)
        extra += expected.count(g.first) == 0 ? 1 : 0;
      fail("itemsets differ from the reference: " + std::to_string(missing) + " missing, " + std::to_string(extra) +
           " extra, " + std::to_string(wrong) + " with another support");
    }
    std::fprintf(stderr, "assoc_rules_bench: %zu frequent itemsets agree with the reference count\n", got.size());
    std::fprintf(stderr, "assoc_rules_bench: model text %s\n", fingerprint.c_str());
    return true;
  }();
  (void)checked;
  long itemsets = 0, rules = 0, addedKilobytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Memory the allocator kept from earlier runs goes back first, so the peak shows what this
    // run needed rather than what it found already resident.
    malloc_trim(0);
    const long before = statusKilobytes("VmRSS:");
    resetPeak();
    state.ResumeTiming();
    std::unique_ptr<VEKAssocSeqPatParameters> parameters = database.run();
    state.PauseTiming();
    addedKilobytes = std::max(addedKilobytes, statusKilobytes("VmHWM:") - before);
    itemsets = parameters->getResult()->getItemsets()->count;
    rules = parameters->getResult()->getRules()->count;
    parameters.reset();
    state.ResumeTiming();
  }
  state.counters["itemsets"] = static_cast<double>(itemsets);
  state.counters["rules"] = static_cast<double>(rules);
  state.counters["peak_MB"] = static_cast<double>(addedKilobytes) / 1024.0;
}
BENCHMARK(BM_AssocRulesSyntheticBaskets)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
