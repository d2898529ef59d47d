// Association rules end to end through CALL: the baskets in a table of an embedded ORX database, the
// rule build run by CALL VEKMX.DM_BUILDRULEMODELCMD, and the frequent itemsets written into the stored
// model (whose compressed text is written too). Five data sets: dense categorical rows in the shape
// of the classic dense benchmarks (3,000 rows, one value of four for each of 30 correlated
// attributes) at a support that finds more than 500,000 frequent itemsets, and the sparse synthetic
// baskets (100,000 transactions over 1,000 items, 10 items and patterns of 4 on average) at 0.01
// percent; the two classic shapes of attribute = value data whose attributes each have one
// dominant value (3,196 rows of 37 attributes at 60 percent, 8,124 rows of 23 attributes at 10
// percent); and the 8,124 x 23 shape again with attributes that follow from hidden factors, as in
// the classic data, which gives millions of rules at full confidence. A rule model whose text takes more than 1 GB is stored and read back with the default
// settings, its text compressed as it is made. The sparse baskets, the 37-attribute rows and the
// dependent 23-attribute rows run with the task's default options (the pass loop's default buffer
// of 128 MiB among them), as a user's task has them; the other two with a buffer of 1 GB.
// Before timing, the itemsets of the stored model are checked against an independent count over vertical tid lists: the number of
// itemsets and the sum of their supports for each length must agree. Counters: itemsets, rules,
// itemsets per second of wall time, and the peak resident memory of the run. ASSOC_CALL_BENCH_PMML_DIR
// keeps the checked model's text and its stored form there; a routine path given to the run points
// the database at that engine library instead of this build's.
// ASSOC_CALL_BENCH_BASKETS_DIR writes the baskets there (bench/weka_fpgrowth.py reads them).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/basket_data.h"
#include "bench/installed_script.h"
#include "common/call_id.h"
#include "common/call_type.h"
#include "common/message.h"
#include "common/string.h"
#include "db/database_descr_cs.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"
#include "results/model/headed_model.h"
#include "results/model/model_container.h"
#include "xmldoc/model_locator.h"

namespace {

using bench_baskets::Basket;
using bench_baskets::Itemset;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "assoc_call_bench: %s\n", what.c_str());
  std::abort();
}

SQLCHAR* text(const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }

using bench_baskets::resetPeak;
using bench_baskets::statusKilobytes;

// Per itemset length: the number of itemsets and the sum of their supports.
using Profile = std::map<size_t, std::pair<long, long>>;

Profile profileOf(const std::map<Itemset, long>& itemsets) {
  Profile out;
  for (const auto& [items, support] : itemsets) {
    out[items.size()].first += 1;
    out[items.size()].second += support;
  }
  return out;
}

// The same figures read from the model's PMML text: every Itemset element's numberOfItems and
// support (a share of the transactions, written with every digit a double has).
Profile profileOfPmml(const std::string& pmml, long transactions, long& rules) {
  Profile out;
  const std::string open = "<Itemset ";
  for (size_t at = pmml.find(open); at != std::string::npos; at = pmml.find(open, at + 1)) {
    const size_t end = pmml.find('>', at);
    const std::string tag = pmml.substr(at, end - at);
    const size_t s = tag.find("support=\"");
    const size_t n = tag.find("numberOfItems=\"");
    if (s == std::string::npos || n == std::string::npos)
      fail("an itemset without support or length: " + tag);
    const double share = std::strtod(tag.c_str() + s + 9, nullptr);
    const long length = std::atol(tag.c_str() + n + 15);
    out[static_cast<size_t>(length)].first += 1;
    out[static_cast<size_t>(length)].second += std::lround(share * static_cast<double>(transactions));
  }
  rules = 0;
  for (size_t at = pmml.find("<AssociationRule "); at != std::string::npos;
       at = pmml.find("<AssociationRule ", at + 1))
    ++rules;
  return out;
}

// A database with the engine's procedures, the baskets of one data set and a task over them.
class RuleDatabase {
public:
  RuleDatabase(const std::string& name, std::vector<Basket> given, double minSupportPercent, const std::string& options,
               const char* minConfidencePercent = "99", const std::string& ruleModelLength = "")
      : name(name), baskets(std::move(given)) {
    char pattern[] = "/tmp/assoc_call_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      fail("no temporary directory");
    dir = pattern;
    setenv("ORX_DB_DIR", dir.c_str(), 1);
    // A routine path given to the run stays: it can point at another build's engine library, so that
    // two builds are compared by the same bench.
    setenv("ORX_ROUTINE_PATH", VEK_ENGINE_LIBRARY_DIR, 0);
    char message[256];
    if (orxCreateDatabase(name.c_str(), message, sizeof message) != 0)
      fail(message);
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    if (SQLConnect(dbc, text(name), SQL_NTS, nullptr, 0, nullptr, 0) != SQL_SUCCESS)
      fail("cannot connect");
    // A model larger than the rule model type's default length is stored in a type made longer, as
    // the database setup's option for the rule model size makes it.
    forEachScriptStatement(VEK_ENGINE_SQL_DIR "/procedures.sql", [&](std::string s) {
      const std::string type = "VEKMX.DM_RULEMODEL AS BLOB(";
      const size_t at = s.find(type);
      if (!ruleModelLength.empty() && at != std::string::npos)
        s.replace(at + type.size(), s.find(')', at) - at - type.size(), ruleModelLength);
      run(s, true);
    });
    run("CREATE TABLE B.BASKETS (TID INTEGER, ITEM VARCHAR(16))");
    run("CREATE TABLE B.TASKS (ID VARCHAR(40) NOT NULL, TASK VEKMX.DM_RULEBLDTASK)");
    run("CREATE TABLE B.RULES (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_RULEMODEL)");
    std::string insert;
    long rows = 0;
    for (size_t t = 0; t < baskets.size(); ++t)
      for (long item : baskets[t]) {
        insert += (insert.empty() ? "INSERT INTO B.BASKETS VALUES " : ", ") + std::string("(") + std::to_string(t) +
                  ", 'I" + std::to_string(item) + "')";
        if (++rows % 2000 == 0) {
          run(insert);
          insert.clear();
        }
      }
    if (!insert.empty())
      run(insert);
    // ASSOC_CALL_BENCH_BASKETS_DIR: the baskets as text (one line each, its item numbers), for running
    // another tool on the same data.
    if (const char* out = std::getenv("ASSOC_CALL_BENCH_BASKETS_DIR")) {
      std::ofstream file(std::string(out) + "/" + name + ".baskets");
      for (const Basket& basket : baskets) {
        for (size_t k = 0; k < basket.size(); ++k)
          file << (k > 0 ? " " : "") << basket[k];
        file << '\n';
      }
    }
    char support[32];
    std::snprintf(support, sizeof support, "%g", minSupportPercent);
    run("INSERT INTO B.TASKS VALUES ('rules', '<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"rules\" "
        "trainData=\"baskets\"><MiningData name=\"baskets\" tableName=\"B.BASKETS\">"
        "<Column name=\"TID\" alias=\"TID\" sqlType=\"INTEGER\"/><Column name=\"ITEM\" alias=\"ITEM\" sqlType=\"VARCHAR\"/>"
        "</MiningData><MiningSettings powerOptions=\"" + options + "\"><LogicalDataSpec>"
        "<MiningField name=\"TID\" type=\"categorical\"/><MiningField name=\"ITEM\" type=\"categorical\"/>"
        "</LogicalDataSpec><FieldUsageEntry field=\"TID\" usageType=\"group\"/>"
        "<FieldUsageEntry field=\"ITEM\" usageType=\"item\"/><RuleSettings minSupport=\"" + std::string(support) +
        "\" minConfidence=\"" + minConfidencePercent + "\"/></MiningSettings></MiningTask></DataMining>')");
    minCount = static_cast<long>(std::ceil(minSupportPercent / 100.0 * static_cast<double>(baskets.size()) - 1e-9));
  }
  ~RuleDatabase() {
    SQLDisconnect(dbc);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  void run(const std::string& statement, bool mayFail = false) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(dbc, &stmt);
    const SQLRETURN rc = SQLExecDirect(stmt, text(statement), SQL_NTS);
    if (!mayFail && rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA_FOUND) {
      SQLCHAR state[6] = {0};
      SQLCHAR message[4096] = {0};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      SQLError(env, dbc, stmt, state, &native, message, sizeof message, &length);
      SQLFreeStmt(stmt, SQL_DROP);
      fail("statement failed: " + statement.substr(0, 120) + ": " + reinterpret_cast<const char*>(message));
    }
    SQLFreeStmt(stmt, SQL_DROP);
  }

  // One build through CALL into the row "r".
  void build() {
    run("DELETE FROM B.RULES");
    run("CALL VEKMX.DM_BUILDRULEMODELCMD('B.TASKS', 'TASK', 'ID', 'rules', 'B.RULES', 'MODEL', 'ID', 'r')");
  }

  // The stored model's PMML text.
  std::string pmml() {
    VEKMsg::init(VEK_CALLTYPE_CONSOLE, "assoc_call_bench", VEKCallId(), nullptr, "NONE", nullptr, nullptr,
                 &VEKString::getDefaultConverter(), nullptr);
    short rc = 0;
    VEKORXDatabaseDescrCS db(rc, 0, VEKString(name.c_str()));
    VEKXMLModelLocator locator;
    locator.setTableName("B.RULES");
    locator.setModelCol("MODEL");
    locator.setIdCol("ID");
    locator.setId("r");
    std::string file = dir + "/model.pmml";
    {
      VEKHeadedModel model(rc, VEK_CALLTYPE_CONSOLE, "assoc_call_bench", VEKString::getDefaultLocale(), "", &db,
                           &locator);
      if (rc < 0 || model.copyPMMLIntoFile(VEKString(file.c_str())) < 0)
        fail("cannot read the stored model");
      // The stored model as it stands (header and compressed text) kept beside its text.
      if (const char* keep = std::getenv("ASSOC_CALL_BENCH_PMML_DIR"))
        if (model.copyHeadedModelIntoFile(VEKString((std::string(keep) + "/" + name + ".model").c_str())) < 0)
          fail("cannot copy the stored model");
    }
    VEKMsg::exit();
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  // Builds once and compares the stored itemsets with the independent count.
  void check() {
    build();
    const Profile expected = profileOf(bench_baskets::referenceCount(baskets, minCount));
    long rules = 0;
    const std::string text = pmml();
    // The checked model's text kept for comparing the stored model before and after a change.
    if (const char* keep = std::getenv("ASSOC_CALL_BENCH_PMML_DIR"))
      std::ofstream(std::string(keep) + "/" + name + ".pmml", std::ios::binary) << text;
    const Profile got = profileOfPmml(text, static_cast<long>(baskets.size()), rules);
    if (got != expected) {
      for (const auto& [length, figures] : expected) {
        const auto it = got.find(length);
        std::fprintf(stderr, "length %zu: expected %ld itemsets (support sum %ld), the model has %ld (%ld)\n", length,
                     figures.first, figures.second, it == got.end() ? 0 : it->second.first,
                     it == got.end() ? 0 : it->second.second);
      }
      fail(name + ": the stored itemsets differ from the reference count");
    }
    itemsets = 0;
    for (const auto& entry : got)
      itemsets += entry.second.first;
    ruleCount = rules;
    std::fprintf(stderr, "assoc_call_bench: %s: %ld frequent itemsets agree with the reference count, %ld rules\n",
                 name.c_str(), itemsets, ruleCount);
  }

  std::string name;
  std::vector<Basket> baskets;
  long minCount = 0;
  long itemsets = 0;
  long ruleCount = 0;

private:
  std::string dir;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
};

// The resident size before a measured run, the peak reset to it. The heap is given back first: pages
// an earlier run freed but the allocator kept would otherwise be reused unseen, and the peak would
// hide what this run takes.
long startPeak() {
  malloc_trim(0);
  const long before = statusKilobytes("VmRSS:");
  resetPeak();
  return before;
}

// The builds of one data set, the first of them checked once before.
void runBuilds(benchmark::State& state, RuleDatabase& database) {
  if (database.itemsets == 0)
    database.check();
  long addedKilobytes = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    const long before = startPeak();
    const auto start = std::chrono::steady_clock::now();
    database.build();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    addedKilobytes = std::max(addedKilobytes, statusKilobytes("VmHWM:") - before);
  }
  state.counters["itemsets"] = static_cast<double>(database.itemsets);
  state.counters["rules"] = static_cast<double>(database.ruleCount);
  state.counters["itemsets_per_s"] =
      seconds > 0 ? static_cast<double>(database.itemsets) * static_cast<double>(state.iterations()) / seconds : 0.0;
  state.counters["peak_MB"] = static_cast<double>(addedKilobytes) / 1024.0;
}

void BM_DenseRowsThroughCall(benchmark::State& state) {
  static RuleDatabase database("DENSEDB", bench_baskets::generateDenseRows(20261213, 3000, 30, 4), 36.0, "-buf 1024");
  runBuilds(state, database);
}
BENCHMARK(BM_DenseRowsThroughCall)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SparseBasketsThroughCall(benchmark::State& state) {
  static RuleDatabase database("SPARSEDB", bench_baskets::generateBaskets(20261213), 0.01, "");
  runBuilds(state, database);
}
BENCHMARK(BM_SparseBasketsThroughCall)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The two classic dense shapes, at minimum confidence 100 percent: 3,196 rows of 37 attributes (75
// items: 36 of two values, one of three) at 60 percent, and 8,124 rows of 23 attributes (119 items:
// one of nine values, 22 of five) at 10 percent, whose model text takes more than 1 GB.
void BM_Dense37AttributesThroughCall(benchmark::State& state) {
  std::vector<long> counts(37, 2);
  counts.back() = 3;
  static RuleDatabase database("DENSE37DB", bench_baskets::generateDominantRows(20261214, 3196, counts, 0.44, 1.5),
                               60.0, "", "100");
  runBuilds(state, database);
}
BENCHMARK(BM_Dense37AttributesThroughCall)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Dense23AttributesThroughCall(benchmark::State& state) {
  std::vector<long> counts(23, 5);
  counts.front() = 9;
  static RuleDatabase database("DENSE23DB", bench_baskets::generateDominantRows(20261214, 8124, counts, 0.9, 1.95),
                               10.0, "-buf 1024", "100");
  runBuilds(state, database);
}
BENCHMARK(BM_Dense23AttributesThroughCall)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The 8,124 x 23 shape at 10 percent as the classic data has it: most attributes (of 2 to 12 values)
// follow from a hidden kind of eight, or from the kind and a side of two, two are nearly constant
// and eight are noisy. Most itemsets keep their support without one of their items: about 667,000
// frequent itemsets give about 3 million rules at 100 percent confidence, whose stored model is
// longer than the rule model type's default length.
void BM_Dense23DependentThroughCall(benchmark::State& state) {
  using A = bench_baskets::DependentAttribute;
  static RuleDatabase database(
      "DENSE23DEPDB",
      bench_baskets::generateDependentRows(
          20261215, 8124, {30, 20, 15, 12, 8, 6, 5, 4}, 2,
          {{2, A::Kind, 0},         {6, A::Kind, 0},         {4, A::Kind, 0},          {10, A::Kind, 0.4},
           {2, A::Kind, 0},         {9, A::Kind, 0},         {2, A::Constant, 0.01},   {2, A::Kind, 0.2},
           {2, A::KindAndSide, 0},  {12, A::KindAndSide, 0.3}, {2, A::Kind, 0},        {5, A::Kind, 0.3},
           {4, A::Kind, 0.3},       {4, A::Kind, 0},         {9, A::KindAndSide, 0},   {9, A::Kind, 0.3},
           {2, A::Constant, 0},     {4, A::Constant, 0.02},  {3, A::Kind, 0.3},        {5, A::Kind, 0},
           {9, A::KindAndSide, 0.2}, {6, A::Kind, 0.3},      {7, A::KindAndSide, 0.3}}),
      10.0, "", "100", "1G");
  runBuilds(state, database);
}
BENCHMARK(BM_Dense23DependentThroughCall)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A rule model text of 1.1 GB as UTF-16 (itemsets with three item references, then rules), made
// and compressed in pieces as the rule build writes it, stored, and read back with the default
// settings: the text's length, Adler-32 and first bytes must come back. Counters: the text and
// stored bytes, and the peak resident memory of the round trip (the text read back is held whole).
void BM_RuleModelTextOverOneGigabyte(benchmark::State& state) {
  constexpr int64_t kTextBytes = int64_t(1100) << 20;
  int64_t storedBytes = 0;
  long addedKilobytes = 0;
  for (auto _ : state) {
    const long before = startPeak();
    std::vector<uint8_t> stored;
    uint8_t adler[4];
    {
      VEKPMMLDeflater deflater(128);
      std::string piece;
      std::vector<uint8_t> units;
      int64_t written = 0;
      auto feed = [&](const std::string& text) {
        units.resize(2 * text.size());
        for (size_t k = 0; k < text.size(); ++k) {
          units[2 * k] = 0;
          units[2 * k + 1] = static_cast<uint8_t>(text[k]);
        }
        deflater.feed(units.data(), units.size());
        written += static_cast<int64_t>(units.size());
      };
      feed("<?xml version=\"1.0\" encoding=\"UTF-16\"?><PMML version=\"2.0\"><AssociationModel>");
      for (long id = 0; written < kTextBytes - 200; ++id) {
        piece.clear();
        const bool rule = id % 3 == 2;
        for (int k = 0; k < 64; ++k, ++id)
          piece += rule ? "<AssociationRule support=\"0." + std::to_string(600000 + id % 399989) +
                              "\" confidence=\"1\" antecedent=\"" + std::to_string(id) + "\" consequent=\"" +
                              std::to_string(id % 119) + "\"/>"
                        : "<Itemset id=\"" + std::to_string(id) + "\" numberOfItems=\"3\" support=\"0." +
                              std::to_string(100000 + id % 899981) + "\"><ItemRef itemRef=\"" +
                              std::to_string(id % 119) + "\"/><ItemRef itemRef=\"" + std::to_string(id % 61) +
                              "\"/><ItemRef itemRef=\"" + std::to_string(id % 37) + "\"/></Itemset>";
        feed(piece);
      }
      feed("</AssociationModel></PMML>");
      if (deflater.finish() != 0)
        fail("the text could not be compressed");
      std::memcpy(adler, deflater.adler32(), 4);
      VEKModelContainer container(nullptr);
      container.setName("big", VEKString::getDefaultConverter());
      if (container.createHeadedModel(deflater) != 0)
        fail("a model of " + std::to_string(written) + " text bytes could not be stored");
      stored.assign(container.getHeader(), container.getHeader() + container.getHeaderLength() +
                                               container.getStoredLength());
    }
    VEKModelContainer read(nullptr);
    if (read.readHeader(stored.data(), stored.size(), &VEKString::getDefaultConverter(), 0) != 0 ||
        read.uncompressPMML() != 0)
      fail("the stored model of more than 1 GB of text could not be read back: message " +
           std::to_string(VEKMsg::getLastMessageNumber()));
    if (read.getPMMLLength() <= int64_t(1) << 30 ||
        std::memcmp(read.getAdler32(), adler, 4) != 0 || std::memcmp(read.getPMMLText(), "\0<\0?\0x", 6) != 0)
      fail("the text read back is not the text stored");
    state.counters["text_MB"] = static_cast<double>(read.getPMMLLength()) / 1e6;
    storedBytes = static_cast<int64_t>(stored.size());
    addedKilobytes = std::max(addedKilobytes, statusKilobytes("VmHWM:") - before);
  }
  state.counters["stored_MB"] = static_cast<double>(storedBytes) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(addedKilobytes) / 1024.0;
}
BENCHMARK(BM_RuleModelTextOverOneGigabyte)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
