// Demographic clustering scoring. A 10-cluster model built by CALL VEKMX.DM_BUILDCLUSMODEL on 20,000
// rows of 10 known groups over 20 mixed fields (10 categorical of 10 values, 10 numeric; every value
// replaced by a random one with 10 % probability) is applied to another 100,000 rows of the same kind
// (DEMCLUS_SCORE_ROWS sets the count):
// - BM_DemoClusSelect: end to end in a SELECT that builds each row's document with DM_APPLDATA, applies
//   the stored model and asks for the cluster id; every result row is fetched as a client reads it
//   (goal: 150,000 rows/s);
// - BM_DemoClusFetch: the kernel's fetch in process on the same row documents (parsing and scoring);
// - BM_ProcessOneRecord: the model's processOneRecord and the result record alone, on values set once;
// - BM_PurityOfSelect: the groups of 5,000 rows of 5 groups over 20 categorical fields of 5 values
//   (10 % noise) as the SELECT assigns them to the clusters of a model built on the same rows: the share
//   of rows in the majority group of their cluster (goal: at least 0.95).
// - BM_PurityByRowOrder: the same purity for 20,000 rows of 4 groups over two categorical and two
//   numeric fields (10 % noise), loaded in random order, sorted by one field, or in runs of one group;
//   the passes of a build assign the rows in the order they are read, so the order shows here
//   (at most 4 or 9 clusters), and the same for 4 groups that no field alone tells apart.
// - BM_BuildWithFarValues: a build by CALL over 990 values with and without a few values near the
//   ends of the double range (their time should be alike).
// - BM_BuildWithFarChain: a build by CALL over N rows of three groups in 0..1000 (200,000 by default,
//   DEMCLUS_CHAIN_ROWS sets the count), and over the same rows with 600 of them far values
//   1000 * 10^(k / 10), k = 1..600 (0.3 % of the rows over 60 decades): the far values should cost
//   about nothing (goal: at most 1.5 times the time without them).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/scoring_bench_database.h"
#include "fields/categorical_field.h"
#include "common/message.h"
#include "fields/numeric_field.h"
#include "db/records/single_record_feeder.h"
#include "kernels/demclus/segmentation_model.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"
#include "results/clustering_result.h"
#include "results/model/headed_model.h"
#include "scoring/demclus/demclus_kernel.h"
#include "scoring/result_string.h"

namespace {

constexpr int kCategorical = 10, kNumeric = 10;

long rowCount() { return scoring_bench::rowsFrom("DEMCLUS_SCORE_ROWS", 100000); }

using scoring_bench::diagnostic;

[[noreturn]] void fail(const std::string& what) { scoring_bench::fail("demclus_scoring_bench", what); }

//! The rows of a generated table: per row its group and its values as SQL literals.
struct Table {
  std::vector<std::string> columns;  // name and SQL type
  std::vector<std::string> names;
  std::vector<int> groups;
  std::vector<std::vector<std::string>> values;
};

//! groups groups over categorical fields of values values and numeric fields; each value is the group's
//! own one, or with probability noise a random one.
Table generate(long rows, int groups, int categorical, int values, int numeric, double noise, unsigned seed) {
  Table t;
  for (int f = 0; f < categorical; ++f) {
    t.names.push_back("C" + std::to_string(f));
    t.columns.push_back(t.names.back() + " VARCHAR(8)");
  }
  for (int f = 0; f < numeric; ++f) {
    t.names.push_back("N" + std::to_string(f));
    t.columns.push_back(t.names.back() + " DOUBLE");
  }
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> anyValue(0, values - 1), anyGroup(0, groups - 1);
  std::normal_distribution<double> spread(0.0, 1.0);
  for (long r = 0; r < rows; ++r) {
    const int g = anyGroup(random);
    std::vector<std::string> row;
    for (int f = 0; f < categorical; ++f)
      row.push_back("'v" + std::to_string(unit(random) < noise ? anyValue(random) : (g + f) % values) + "'");
    for (int f = 0; f < numeric; ++f) {
      const int centre = unit(random) < noise ? anyGroup(random) : (g * 3 + f) % groups;
      row.push_back(std::to_string(10.0 * centre + spread(random)));
    }
    t.groups.push_back(g);
    t.values.push_back(row);
  }
  return t;
}

class ScoringDatabase : public scoring_bench::Database {
public:
  ScoringDatabase()
      : Database("demclus_scoring_bench", "DEMSCORE",
                 VEK_ENGINE_LIBRARY_DIR ":" VEK_SCORING_LIBRARY_DIR ":" VEK_APPDATA_LIBRARY_DIR) {
    exec("CREATE TABLE BENCH.MODELS (ID VARCHAR(20) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)");
  }

  //! Creates table with a column G (the group) and the table's columns, and fills it.
  void write(const std::string& table, const Table& t) {
    std::string create = "CREATE TABLE " + table + " (ID INTEGER, G INTEGER";
    for (const std::string& c : t.columns)
      create += ", " + c;
    exec(create + ")");
    for (size_t r = 0; r < t.values.size();) {
      std::string insert = "INSERT INTO " + table + " VALUES ";
      for (size_t n = 0; n < 500 && r < t.values.size(); ++n, ++r) {
        insert += (n ? ", (" : "(") + std::to_string(r) + ", " + std::to_string(t.groups[r]);
        for (const std::string& v : t.values[r])
          insert += ", " + v;
        insert += ")";
      }
      exec(insert);
    }
  }

  //! Builds a model of at most clusters clusters on table by CALL into BENCH.MODELS row id.
  void build(const std::string& table, const Table& t, int clusters, const std::string& id) {
    std::string columns, fields;
    for (size_t c = 0; c < t.names.size(); ++c) {
      const bool numeric = t.names[c][0] == 'N';
      columns += "<Column name=\"" + t.names[c] + "\" alias=\"" + t.names[c] + "\" sqlType=\"" + (numeric ? "DOUBLE" : "VARCHAR") + "\"/>";
      fields += "<MiningField name=\"" + t.names[c] + "\" type=\"" + (numeric ? "numerical" : "categorical") + "\"/>";
    }
    const std::string task = "<DataMining type=\"DM_Task\" version=\"8.1\"><MiningTask name=\"b\" trainData=\"t\">"
                             "<MiningData name=\"t\" tableName=\"" + table + "\">" + columns +
                             "</MiningData><MiningSettings><LogicalDataSpec>" + fields +
                             "</LogicalDataSpec><ClusSettings maxNumberOfClusters=\"" + std::to_string(clusters) +
                             "\"/></MiningSettings></MiningTask></DataMining>";
    exec("CALL VEKMX.DM_BUILDCLUSMODEL('" + task + "', NULL, 'BENCH.MODELS', 'MODEL', 'ID', '" + id + "')");
  }

  //! The stored model of row id.
  std::string model(const std::string& id) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(dbc, &stmt);
    const std::string query = "SELECT MODEL FROM BENCH.MODELS WHERE ID = '" + id + "'";
    SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query.c_str())), SQL_NTS);
    std::string bytes(64 << 20, '\0');
    SQLINTEGER length = 0;
    if (SQLFetch(stmt) != SQL_SUCCESS ||
        SQLGetData(stmt, 1, SQL_C_BINARY, &bytes[0], static_cast<SQLINTEGER>(bytes.size()), &length) != SQL_SUCCESS)
      fail("cannot read the model");
    SQLFreeStmt(stmt, SQL_DROP);
    bytes.resize(static_cast<size_t>(length));
    return bytes;
  }

};

// The one database of the process (the database layer has one database directory per process): the
// order and far-value builds use it without the scoring tables.
ScoringDatabase& buildDatabase() {
  static ScoringDatabase instance;
  return instance;
}

//! Writes table once per process (a benchmark function runs again for every repetition).
void writeOnce(ScoringDatabase& db, const std::string& table, const Table& t) {
  static std::set<std::string> written;
  if (written.insert(table).second)
    db.write(table, t);
}

// The scoring tables: training rows and the rows to score, and the model built on the first.
struct ScoringData {
  ScoringDatabase& db;
  Table scored;
  ScoringData() : db(buildDatabase()) {
    const Table train = generate(20000, 10, kCategorical, 10, kNumeric, 0.1, 1);
    scored = generate(rowCount(), 10, kCategorical, 10, kNumeric, 0.1, 2);
    db.write("BENCH.TRAIN", train);
    db.write("BENCH.SCORE", scored);
    db.build("BENCH.TRAIN", train, 10, "ten");
  }
};

ScoringData& data() {
  static ScoringData instance;
  return instance;
}

// The row document is built as a user builds it, with the row-building function DM_APPLDATA, in
// steps of at most seven columns: the statement parser takes no deeper nesting of function calls.
constexpr size_t kColumnsPerStep = 7;

//! document with DM_APPLDATA of the columns first..last - 1 of the generated table, read from alias.
std::string addColumns(std::string document, const Table& t, size_t first, size_t last, const std::string& alias) {
  for (size_t c = first; c < last; ++c)
    document = "VEKMX.DM_APPLDATA(" + document + ", '" + t.names[c] + "', " + alias + "." + t.names[c] + ")";
  return document;
}

//! The cluster id (with the group G) of every row of table under the model of id: the inner SELECTs
//! put the first columns into the document D, and the outermost applies the model to the whole.
std::string scoringSelect(const Table& t, const std::string& table, const std::string& id) {
  auto passed = [&](size_t from, const std::string& alias) {
    std::string list;
    for (size_t c = from; c < t.names.size(); ++c)
      list += ", " + alias + "." + t.names[c];
    return list;
  };
  size_t done = std::min(kColumnsPerStep, t.names.size());
  std::string from = "SELECT R.G, " + addColumns("VEKMX.DM_APPLDATA('" + t.names[0] + "', R." + t.names[0] + ")", t, 1, done, "R") +
                     " AS D" + passed(done, "R") + " FROM " + table + " R";
  for (int step = 1; t.names.size() - done > kColumnsPerStep; ++step) {
    const std::string alias = "D" + std::to_string(step);
    const size_t next = done + kColumnsPerStep;
    from = "SELECT " + alias + ".G, " + addColumns(alias + ".D", t, done, next, alias) + " AS D" + passed(next, alias) +
           " FROM (" + from + ") " + alias;
    done = next;
  }
  return "SELECT S.G, VEKMX.DM_getClusterID(VEKMX.DM_applyClusModel(M.MODEL, " +
         addColumns("S.D", t, done, t.names.size(), "S") + ")) FROM (" + from + ") S, BENCH.MODELS M WHERE M.ID = '" +
         id + "'";
}

//! The row documents the SELECT builds, made here as text.
std::vector<std::string> rowTexts(const Table& t, long limit) {
  std::vector<std::string> out;
  for (long r = 0; r < limit && r < static_cast<long>(t.values.size()); ++r) {
    std::string row = "<row>";
    for (size_t c = 0; c < t.names.size(); ++c) {
      std::string v = t.values[r][c];
      if (!v.empty() && v.front() == '\'')
        v = v.substr(1, v.size() - 2);
      row += "<column name=\"" + t.names[c] + "\">" + v + "</column>";
    }
    out.push_back(row + "</row>");
  }
  return out;
}

using scoring_bench::peakResidentKiB;

//! The cluster id of every row of a SELECT over table (apply of model id), with the row's group.
std::vector<std::pair<int, int>> assigned(ScoringDatabase& db, const std::string& table, const Table& t,
                                          const std::string& id) {
  const std::string query = scoringSelect(t, table, id);
  SQLHSTMT stmt = nullptr;
  SQLAllocStmt(db.dbc, &stmt);
  SQLINTEGER group = 0, cluster = 0, groupInd = 0, clusterInd = 0;
  SQLBindCol(stmt, 1, SQL_C_LONG, &group, sizeof group, &groupInd);
  SQLBindCol(stmt, 2, SQL_C_LONG, &cluster, sizeof cluster, &clusterInd);
  const SQLRETURN executed = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query.c_str())), SQL_NTS);
  if (executed != SQL_SUCCESS && executed != SQL_SUCCESS_WITH_INFO)
    fail("the scoring query failed: " + diagnostic(stmt));
  std::vector<std::pair<int, int>> out;
  SQLRETURN rc;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
    out.emplace_back(group, clusterInd < 0 ? -1 : cluster);
  SQLFreeStmt(stmt, SQL_DROP);
  return out;
}

void BM_DemoClusSelect(benchmark::State& state) {
  ScoringData& d = data();
  long clusters = 0;
  for (auto _ : state) {
    const std::vector<std::pair<int, int>> rows = assigned(d.db, "BENCH.SCORE", d.scored, "ten");
    if (static_cast<long>(rows.size()) != rowCount())
      fail("not every row was scored");
    std::map<int, long> sizes;
    for (const auto& r : rows)
      ++sizes[r.second];
    clusters = static_cast<long>(sizes.size());
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rowCount()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["clusters"] = static_cast<double>(clusters);
  state.counters["peak_rss_MiB"] = static_cast<double>(peakResidentKiB()) / 1024.0;
}
BENCHMARK(BM_DemoClusSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

//! The stored model opened in process as the kernel opens it.
struct OpenedModel {
  VEKLangContext language;
  VEKDMemData pmml;
  std::unique_ptr<VEKHeadedModel> headed;
  OpenedModel(const std::string& stored) {
    short rc = 0;
    headed = std::make_unique<VEKHeadedModel>(rc, VEK_CALLTYPE_ROUTINE, VEKString("bench"),
                                              VEKString::getDefaultLocale(), VEKString(),
                                              reinterpret_cast<const signed char*>(stored.data()),
                                              static_cast<long>(stored.size()), 1);
    if (rc < 0 || headed->getPMMLUTF16BEInBuffer(pmml) < 0)
      fail("cannot read the stored model");
    language.converter = VEKString::createConverter("UTF-8");
    language.isUTF16BE = 1;
  }
};

void BM_DemoClusFetch(benchmark::State& state) {
  ScoringData& d = data();
  OpenedModel opened(d.db.model("ten"));
  void* handle = nullptr;
  if (vekDemoClusOpen(opened.pmml, "", &opened.language, &handle) < 0)
    fail("the kernel cannot open the model");
  const std::vector<std::string> rows = rowTexts(d.scored, 20000);
  for (auto _ : state) {
    for (const std::string& row : rows) {
      const void* record = nullptr;
      benchmark::DoNotOptimize(vekDemoClusFetch(handle, row.c_str(), &record));
    }
  }
  vekDemoClusFree(handle);
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DemoClusFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessOneRecord(benchmark::State& state) {
  ScoringData& d = data();
  OpenedModel opened(d.db.model("ten"));
  short status = 0;
  VEKSSegmentationModel model(status, 2);
  VEKDClusteringResult* read = nullptr;
  status = model.loadForApply(opened.pmml, &opened.language, read);
  std::unique_ptr<VEKDClusteringResult> result(read);
  if (status < 0)
    fail("the model cannot be loaded");
  VEKDSingleRecordFeeder feeder;
  vekDemoClusFeedFields(model, feeder);
  feeder.setRecordValues(rowTexts(d.scored, 1).at(0).c_str());
  VEKModelAssignedCluster record;
  for (auto _ : state)
    benchmark::DoNotOptimize(vekDemoClusScoreRecord(model, &record));
  state.counters["rows/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProcessOneRecord);

void BM_PurityOfSelect(benchmark::State& state) {
  ScoringData& d = data();
  static bool written = false;
  const Table groups = generate(5000, 5, 20, 5, 0, 0.1, 3);
  if (!written) {
    d.db.write("BENCH.GROUPS", groups);
    d.db.build("BENCH.GROUPS", groups, 9, "groups");
    written = true;
  }
  double purity = 0.0;
  long clusters = 0;
  for (auto _ : state) {
    std::map<int, std::map<int, long>> members;  // cluster -> group -> rows
    for (const auto& r : assigned(d.db, "BENCH.GROUPS", groups, "groups"))
      ++members[r.second][r.first];
    long majority = 0, total = 0;
    for (const auto& [cluster, byGroup] : members) {
      long most = 0;
      for (const auto& [group, n] : byGroup) {
        most = std::max(most, n);
        total += n;
      }
      majority += most;
    }
    purity = total ? static_cast<double>(majority) / static_cast<double>(total) : 0.0;
    clusters = static_cast<long>(members.size());
  }
  state.counters["purity"] = purity;
  state.counters["clusters"] = static_cast<double>(clusters);
}
BENCHMARK(BM_PurityOfSelect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

//! The rows of t in another order: 0 as generated (random), 1 and 2 sorted by the first or second
//! numeric field, 3 sorted by the first categorical field, 4 in runs of one group.
Table reordered(const Table& t, int order) {
  std::vector<size_t> rows(t.values.size());
  for (size_t r = 0; r < rows.size(); ++r)
    rows[r] = r;
  auto column = [&](const std::string& name) {
    return static_cast<size_t>(std::find(t.names.begin(), t.names.end(), name) - t.names.begin());
  };
  auto byNumber = [&](size_t c) {
    std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
      return std::strtod(t.values[a][c].c_str(), nullptr) < std::strtod(t.values[b][c].c_str(), nullptr);
    });
  };
  if (order == 1)
    byNumber(column("N0"));
  else if (order == 2)
    byNumber(column("N1"));
  else if (order == 3)
    std::stable_sort(rows.begin(), rows.end(),
                     [&](size_t a, size_t b) { return t.values[a][column("C0")] < t.values[b][column("C0")]; });
  else if (order == 4)
    std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) { return t.groups[a] < t.groups[b]; });
  Table out = t;
  for (size_t r = 0; r < rows.size(); ++r) {
    out.values[r] = t.values[rows[r]];
    out.groups[r] = t.groups[rows[r]];
  }
  return out;
}

//! 4 groups where no field alone tells the group: N0 splits groups 0 and 1 from 2 and 3, N1 groups 0
//! and 2 from 1 and 3 (each with a spread of a third of the distance), C0 holds the group's own value
//! in 70 % of the rows, C1 is noise.
Table crossedGroups(long rows, unsigned seed) {
  Table t;
  t.names = {"C0", "C1", "N0", "N1"};
  t.columns = {"C0 VARCHAR(8)", "C1 VARCHAR(8)", "N0 DOUBLE", "N1 DOUBLE"};
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> anyGroup(0, 3);
  std::normal_distribution<double> spread(0.0, 3.3);
  for (long r = 0; r < rows; ++r) {
    const int g = anyGroup(random);
    t.values.push_back({"'v" + std::to_string(unit(random) < 0.3 ? anyGroup(random) : g) + "'",
                        "'v" + std::to_string(anyGroup(random)) + "'", std::to_string(10.0 * (g / 2) + spread(random)),
                        std::to_string(10.0 * (g % 2) + spread(random))});
    t.groups.push_back(g);
  }
  return t;
}

void BM_PurityByRowOrder(benchmark::State& state) {
  static const char* const orders[] = {"random", "sorted by N0", "sorted by N1", "sorted by C0", "runs of a group"};
  const int order = static_cast<int>(state.range(0));
  const unsigned seed = static_cast<unsigned>(state.range(1));
  const int maxClusters = static_cast<int>(state.range(2));
  const int shape = static_cast<int>(state.range(3));
  ScoringDatabase& db = buildDatabase();
  const Table rows =
      reordered(shape == 0 ? generate(20000, 4, 2, 4, 2, 0.1, seed) : crossedGroups(20000, seed), order);
  const std::string name = std::to_string(order) + "S" + std::to_string(seed) + "F" + std::to_string(shape);
  const std::string table = "BENCH.ORDER" + name;
  const std::string id = "o" + name + "C" + std::to_string(maxClusters);
  writeOnce(db, table, rows);
  double purity = 0.0;
  long clusters = 0;
  for (auto _ : state) {
    db.build(table, rows, maxClusters, id);
    std::map<int, std::map<int, long>> members;  // cluster -> group -> rows
    for (const auto& r : assigned(db, table, rows, id))
      ++members[r.second][r.first];
    long majority = 0, total = 0;
    for (const auto& [cluster, byGroup] : members) {
      long most = 0;
      for (const auto& [group, n] : byGroup) {
        most = std::max(most, n);
        total += n;
      }
      majority += most;
    }
    purity = total ? static_cast<double>(majority) / static_cast<double>(total) : 0.0;
    clusters = static_cast<long>(members.size());
  }
  state.SetLabel(std::string(shape == 0 ? "separate groups, " : "crossed groups, ") + orders[order]);
  state.counters["purity"] = purity;
  state.counters["clusters"] = static_cast<double>(clusters);
}
// Arguments: the order (above), the seed of the rows, the maximum number of clusters and the shape
// (0: every field tells the group, 1: crossed groups).
BENCHMARK(BM_PurityByRowOrder)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}, {4, 9}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_BuildWithFarValues(benchmark::State& state) {
  static const char* const labels[] = {"990 values and 3 more", "990 values, +-1.797e308 and 1e300",
                                       "990 values and ten at +-1.797e308 and 1e300"};
  const int kind = static_cast<int>(state.range(0));
  Table t;
  t.names = {"C0", "N0"};
  t.columns = {"C0 VARCHAR(8)", "N0 DOUBLE"};
  std::vector<double> values;
  for (int i = 0; i < 990; ++i)
    values.push_back(i);
  const double top = 1.7976931348623157e308;
  if (kind == 0)
    values.insert(values.end(), {990, 991, 992});
  else if (kind == 1)
    values.insert(values.end(), {top, -top, 1e300});
  else
    values.insert(values.end(), {top, top, top, -top, -top, -top, 1e300, 1e300, 1e300, 1e300});
  for (size_t i = 0; i < values.size(); ++i) {
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", values[i]);
    t.values.push_back({"'c" + std::to_string(i % 3) + "'", number});
    t.groups.push_back(0);
  }
  ScoringDatabase& db = buildDatabase();
  const std::string table = "BENCH.FAR" + std::to_string(kind);
  writeOnce(db, table, t);
  static long built = 0;
  for (auto _ : state)
    db.build(table, t, 5, "far" + std::to_string(kind) + "_" + std::to_string(++built));
  state.SetLabel(labels[kind]);
}
BENCHMARK(BM_BuildWithFarValues)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildWithFarChain(benchmark::State& state) {
  const char* given = std::getenv("DEMCLUS_CHAIN_ROWS");
  const long rows = given != nullptr && std::atol(given) > 1000 ? std::atol(given) : 200000;
  const int far = static_cast<int>(state.range(0));
  Table t;
  t.names = {"C0", "N0"};
  t.columns = {"C0 VARCHAR(8)", "N0 DOUBLE"};
  std::mt19937 random(11);
  std::uniform_real_distribution<double> within(0.0, 200.0);
  for (long i = 0; i < rows; ++i) {
    const long k = i - (rows - far) + 1; // the last far rows hold the chain
    const double v = k >= 1 ? 1000.0 * std::pow(10.0, static_cast<double>(k) / 10.0)
                            : 400.0 * static_cast<double>(i % 3) + within(random);
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", v);
    t.values.push_back({"'c" + std::to_string(i % 3) + "'", number});
    t.groups.push_back(static_cast<int>(i % 3));
  }
  // Far values spread among the rows, as a table gathered over time holds them.
  std::vector<size_t> order(t.values.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  Table shuffled = t;
  for (size_t i = 0; i < order.size(); ++i) {
    shuffled.values[i] = t.values[order[i]];
    shuffled.groups[i] = t.groups[order[i]];
  }
  ScoringDatabase& db = buildDatabase();
  const std::string table = "BENCH.CHAIN" + std::to_string(far);
  writeOnce(db, table, shuffled);
  static long built = 0;
  for (auto _ : state)
    db.build(table, shuffled, 5, "chain" + std::to_string(far) + "_" + std::to_string(++built));
  state.SetLabel(std::to_string(rows) + " rows, " + std::to_string(far) + " far values");
}
BENCHMARK(BM_BuildWithFarChain)->Arg(0)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
