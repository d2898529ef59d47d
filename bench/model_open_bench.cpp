// Opening large models: for a tree, a logistic regression, a neural network, a centre-based and a
// demographic clustering model of about 1, 10 and 50 MB of PMML text (generated here, as other tools write them:
// one element per line), the import (the stored form made from the text), and the open of the stored
// form the way a statement's first apply does it (the headed model read from the stored bytes, its
// UTF-16BE text, the kernel's open and the first row scored). Each measurement runs in a new process
// of this program, so that its peak resident size is its own. The time is the open's processor
// time (its wall time is a counter: a loaded machine stretches it); the counters give the import's
// processor time, the peak of each above the child's starting size, and that peak as a multiple of
// the PMML text's size. Size 0 is the smallest model of a kind: its open's peak is the constant part
// of every open of that kind (libraries, converters, tables set up at first use), and the larger
// sizes also give their peak above that constant as a multiple of the text. The same models are then
// imported and applied through SQL, each statement in a fresh orxsql process (see BM_ModelThroughSql).
// MODEL_OPEN_MB (e.g. "0,1,10") limits the sizes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/orxsql_models.h"
#include "common/message.h"
#include "results/model/headed_model.h"
#include "scoring/demclus/demclus_kernel.h"
#include "scoring/neural/neural_kernel.h"
#include "scoring/neuralclus/neuralclus_kernel.h"
#include "scoring/regression/regression_kernel.h"
#include "scoring/tree/tree_kernel.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "model_open_bench: %s\n", what.c_str());
  std::abort();
}

using orxsql_bench::number;
using orxsql_bench::numericFields;
using orxsql_bench::numericRow;
using orxsql_bench::treeModel;

// ---- the models -------------------------------------------------------------------------------------

// A logistic regression of two tables over as many numeric fields as the size asks, each field a
// DataField, a MiningField and a predictor of both tables.
std::string regressionModel(size_t bytes, std::string& row) {
  const size_t fields = bytes / 260 + 1;
  std::string dictionary = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PMML version=\"2.0\">\n<DataDictionary>\n";
  std::string schema = "<MiningSchema>\n";
  std::string tables[2];
  row = "<row>";
  for (size_t f = 0; f < fields; ++f) {
    const std::string name = "FIELD" + std::to_string(f);
    dictionary += "<DataField name=\"" + name + "\" optype=\"continuous\"/>\n";
    schema += "<MiningField name=\"" + name + "\"/>\n";
    for (int t = 0; t < 2; ++t)
      tables[t] += "<NumericPredictor name=\"" + name + "\" exponent=\"1\" coefficient=\"" +
                   number((t == 0 ? 1e-4 : -1e-4) * static_cast<double>(1 + f % 13)) + "\" mean=\"0.5\"/>\n";
    if (f < 50)
      row += "<column name=\"" + name + "\">0.75</column>";
  }
  row += "</row>";
  return dictionary + "<DataField name=\"CLASS\" optype=\"categorical\"/>\n</DataDictionary>\n" +
         "<RegressionModel modelName=\"large regression\" modelType=\"logisticRegression\" "
         "targetFieldName=\"CLASS\">\n" +
         schema + "<MiningField name=\"CLASS\" usageType=\"predicted\"/>\n</MiningSchema>\n" +
         "<RegressionTable intercept=\"0.1\" targetCategory=\"yes\">\n" + tables[0] + "</RegressionTable>\n" +
         "<RegressionTable intercept=\"-0.1\" targetCategory=\"no\">\n" + tables[1] + "</RegressionTable>\n" +
         "</RegressionModel>\n</PMML>\n";
}

// A network of numeric inputs and one hidden layer, both growing with the size (at least 100 inputs),
// fully connected, and two output neurons for the two classes.
std::string neuralModel(size_t bytes, std::string& row) {
  const int inputs = std::max(100, static_cast<int>(std::sqrt(static_cast<double>(bytes) / 40.0)));
  const size_t hidden = bytes / (inputs * 34 + 120) + 1;
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PMML version=\"2.0\">\n<DataDictionary>\n";
  text += numericFields("DataField", inputs);
  text += "<DataField name=\"CLASS\" optype=\"categorical\"><Value value=\"no\"/><Value value=\"yes\"/></DataField>\n"
          "</DataDictionary>\n<NeuralNetwork modelName=\"large network\" functionName=\"classification\" "
          "activationFunction=\"logistic\">\n<MiningSchema>\n";
  text += numericFields("MiningField", inputs);
  text += "<MiningField name=\"CLASS\" usageType=\"predicted\"/>\n</MiningSchema>\n<NeuralInputs numberOfInputs=\"" +
          std::to_string(inputs) + "\">\n";
  for (int i = 0; i < inputs; ++i)
    text += "<NeuralInput id=\"i" + std::to_string(i) + "\"><DerivedField><NormContinuous field=\"X" +
            std::to_string(i) + "\"><LinearNorm orig=\"0\" norm=\"0\"/><LinearNorm orig=\"1\" norm=\"1\"/>"
            "</NormContinuous></DerivedField></NeuralInput>\n";
  text += "</NeuralInputs>\n<NeuralLayer numberOfNeurons=\"" + std::to_string(hidden) + "\">\n";
  text.reserve(bytes + bytes / 4);
  for (size_t h = 0; h < hidden; ++h) {
    text += "<Neuron id=\"h" + std::to_string(h) + "\" bias=\"" + number(0.01 * static_cast<double>(h % 7)) + "\">";
    for (int i = 0; i < inputs; ++i)
      text += "<Con from=\"i" + std::to_string(i) + "\" weight=\"" +
              number(0.001 * static_cast<double>((h * 31 + static_cast<size_t>(i) * 17) % 200) - 0.1) + "\"/>";
    text += "</Neuron>\n";
  }
  text += "</NeuralLayer>\n<NeuralLayer numberOfNeurons=\"2\">\n";
  for (int o = 0; o < 2; ++o) {
    text += "<Neuron id=\"o" + std::to_string(o) + "\" bias=\"0\">";
    for (size_t h = 0; h < hidden; ++h)
      text += "<Con from=\"h" + std::to_string(h) + "\" weight=\"" + (((h + static_cast<size_t>(o)) % 2) ? "0.01" : "-0.01") +
              "\"/>";
    text += "</Neuron>\n";
  }
  text += "</NeuralLayer>\n<NeuralOutputs numberOfOutputs=\"2\">\n"
          "<NeuralOutput outputNeuron=\"o0\"><DerivedField><NormDiscrete field=\"CLASS\" value=\"no\"/></DerivedField>"
          "</NeuralOutput>\n<NeuralOutput outputNeuron=\"o1\"><DerivedField><NormDiscrete field=\"CLASS\" "
          "value=\"yes\"/></DerivedField></NeuralOutput>\n</NeuralOutputs>\n</NeuralNetwork>\n</PMML>\n";
  row = numericRow(100);
  return text;
}

// Centre-based clustering over 100 numeric fields with as many clusters as the size asks.
std::string clusteringModel(size_t bytes, std::string& row) {
  const int fields = 100;
  const size_t clusters = bytes / (fields * 6 + 60) + 1;
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PMML version=\"2.0\">\n<DataDictionary>\n";
  text += numericFields("DataField", fields);
  text += "</DataDictionary>\n<ClusteringModel modelName=\"large clustering\" modelClass=\"centerBased\" "
          "numberOfClusters=\"" + std::to_string(clusters) + "\">\n<MiningSchema>\n";
  text += numericFields("MiningField", fields);
  text += "</MiningSchema>\n<ComparisonMeasure kind=\"distance\"><squaredEuclidean/></ComparisonMeasure>\n"
          "<CenterFields>\n";
  for (int f = 0; f < fields; ++f)
    text += "<DerivedField><NormContinuous field=\"X" + std::to_string(f) +
            "\"><LinearNorm orig=\"0\" norm=\"0\"/><LinearNorm orig=\"1\" norm=\"1\"/></NormContinuous></DerivedField>\n";
  text += "</CenterFields>\n";
  for (int f = 0; f < fields; ++f)
    text += "<ClusteringField field=\"X" + std::to_string(f) + "\"/>\n";
  text.reserve(bytes + bytes / 4);
  for (size_t c = 0; c < clusters; ++c) {
    text += "<Cluster name=\"cluster " + std::to_string(c + 1) + "\"><Array n=\"" + std::to_string(fields) +
            "\" type=\"real\">";
    for (int f = 0; f < fields; ++f)
      text += (f ? " 0." : "0.") + std::to_string(1000 + (c * 37 + static_cast<size_t>(f) * 11) % 9000);
    text += "</Array></Cluster>\n";
  }
  text += "</ClusteringModel>\n</PMML>\n";
  row = numericRow(fields);
  return text;
}

// A demographic clustering model as the system's own build writes it (the clustering golden model
// of the results' tests: categorical and numeric fields, a similarity table, statistics), with its
// clusters repeated under new names until the text reaches the size.
std::string demographicModel(size_t bytes, std::string& row) {
  std::ifstream in(VEK_DEMOGRAPHIC_MODEL, std::ios::binary);
  const std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t first = model.find("  <Cluster name=\"");
  const size_t end = model.find(" </ClusteringModel>");
  if (first == std::string::npos || end == std::string::npos)
    fail("no demographic model in " + std::string(VEK_DEMOGRAPHIC_MODEL));
  std::string head = model.substr(0, first);
  const std::string count = "numberOfClusters=\"3\"";
  const std::string clusters = model.substr(first, end - first);
  std::string text;
  text.reserve(bytes + bytes / 4);
  size_t made = 0;
  while (text.size() + head.size() < bytes || made == 0) {
    for (size_t at = 0; at < clusters.size();) {
      const size_t next = clusters.find("  <Cluster name=\"", at + 1);
      std::string cluster = clusters.substr(at, next == std::string::npos ? std::string::npos : next - at);
      const size_t name = cluster.find('"') + 1;
      cluster.replace(name, cluster.find('"', name) - name, "cluster " + std::to_string(++made));
      text += cluster;
      at = next == std::string::npos ? clusters.size() : next;
    }
  }
  head.replace(head.find(count), count.size(), "numberOfClusters=\"" + std::to_string(made) + "\"");
  row = "<row><column name=\"COLOR\">green</column><column name=\"SIZE\">2</column>"
        "<column name=\"AGE\">25</column></row>";
  return head + text + model.substr(end);
}

using OpenFunction = short (*)(VEKDMemData, const char*, VEKLangContext*, void**);
using FetchFunction = short (*)(void*, const char*, const void**);
using FreeFunction = short (*)(void*);

struct Kind {
  std::string (*generate)(size_t, std::string&);
  OpenFunction open;
  FetchFunction fetch;
  FreeFunction free;
};

const Kind kKinds[] = {
    {treeModel, vekTreeClasOpen, vekTreeClasFetch, vekTreeClasFree},
    {regressionModel, vekRegClasOpen, vekRegClasFetch, vekRegClasFree},
    {neuralModel, vekNeuralClasOpenAny, vekNeuralClasFetchAny, vekNeuralModelFreeAny},
    {clusteringModel, vekNeuralClusOpenAny, vekNeuralClusFetchAny, vekNeuralClusFreeAny},
    {demographicModel, vekDemoClusOpen, vekDemoClusFetch, vekDemoClusFree},
};

// ---- measuring in a child ---------------------------------------------------------------------------

// A value of /proc/self/status in KiB (VmRSS, VmHWM).
long statusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::atol(line.c_str() + n + 1);
  return -1;
}

// Starts the peak resident size afresh (the kernel keeps it per process): the size now.
long resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return statusKiB("VmRSS");
}

struct Measured {
  double cpuSeconds = 0;
  double wallSeconds = 0;
  double peakMiB = 0;
};

// The processor time of the process: on a loaded machine the fair measure of work done.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::unique_ptr<VEKHeadedModel> headedModel(const std::string& bytes) {
  short rc = 0;
  auto model = std::make_unique<VEKHeadedModel>(rc, VEK_CALLTYPE_ROUTINE, "bench", VEKString::getDefaultLocale(),
                                                "", reinterpret_cast<const signed char*>(bytes.data()),
                                                static_cast<long>(bytes.size()), 0);
  return rc < 0 ? nullptr : std::move(model);
}

// The stored form of the text, as an import writes it.
bool import(const std::string& text, std::string* stored) {
  std::unique_ptr<VEKHeadedModel> model = headedModel(text);
  VEKDMemData headed;
  if (!model || model->getHeadedModelInBuffer(headed) < 0 || headed.data == nullptr)
    return false;
  if (stored != nullptr)
    stored->assign(headed.data, static_cast<size_t>(headed.length));
  return true;
}

// What a statement's first apply does with the stored model: its UTF-16BE text, the kernel's open and
// the first row.
bool openAndScore(const Kind& kind, const std::string& stored, const std::string& row) {
  std::unique_ptr<VEKHeadedModel> model = headedModel(stored);
  VEKDMemData pmml;
  if (!model || model->getPMMLUTF16BEForOneParse(pmml) < 0)
    return false;
  VEKLangContext language;
  language.converter = VEKString::createConverter(VEKString("UTF-8"));
  language.isUTF16BE = 1;
  void* handle = nullptr;
  bool ok = kind.open(pmml, row.c_str(), &language, &handle) >= 0;
  model.reset();  // the framework keeps only the header once the kernel has its model
  const void* record = nullptr;
  ok = ok && kind.fetch(handle, row.c_str(), &record) >= 0 && record != nullptr;
  if (handle != nullptr)
    kind.free(handle);
  VEKString::deleteConverter(language.converter);
  return ok;
}

// ---- measuring in a process of its own ---------------------------------------------------------------

// What a measured process does: 'i' imports the text, 'o' opens the stored form and scores the row.
bool step(char what, const Kind& kind, const std::string& input, const std::string& row) {
  return what == 'i' ? import(input, nullptr) : openAndScore(kind, input, row);
}

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The measured process, started afresh from this program (a forked copy would share the parent's heap,
// whose free pages hide the step's own): it reads its input (the value a statement hands over), then
// measures the step and writes the figures to the channel. Arguments: step, kind, input file, row file,
// channel descriptor.
int measuredProcess(char** argv) {
  const char what = argv[0][0];
  const Kind& kind = kKinds[std::atoi(argv[1])];
  const std::string input = readFile(argv[2]), row = readFile(argv[3]);
  const int channel = std::atoi(argv[4]);
  VEKMsg::init(VEK_CALLTYPE_ROUTINE, "bench", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr, nullptr);
  const long start = resetPeak();
  const auto began = std::chrono::steady_clock::now();
  const double cpuBegan = cpuSeconds();
  const bool ok = step(what, kind, input, row);
  Measured m;
  m.cpuSeconds = cpuSeconds() - cpuBegan;
  m.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  m.peakMiB = static_cast<double>(statusKiB("VmHWM") - start) / 1024.0;
  if (ok && write(channel, &m, sizeof m) != static_cast<ssize_t>(sizeof m))
    return 2;
  return ok ? 0 : 1;
}

// A file in the temporary folder holding bytes; removed when the holder goes.
struct TemporaryFile {
  std::string path;
  explicit TemporaryFile(const std::string& bytes) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder != nullptr && *folder ? folder : "/tmp") + "/model_open_XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0)
      fail("no temporary file");
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0)
        fail("cannot write " + name);
      done += static_cast<size_t>(n);
    }
    close(fd);
    path = name;
  }
  ~TemporaryFile() { unlink(path.c_str()); }
};

// Runs a step in a new process of this program: its processor and wall time and its peak resident size
// above its size once its input is read.
Measured inChild(char what, int kind, const std::string& input, const std::string& row) {
  const TemporaryFile inputFile(input), rowFile(row);
  int channel[2];
  if (pipe(channel) != 0)
    fail("no pipe");
  const pid_t child = fork();
  if (child < 0)
    fail("no child process");
  if (child == 0) {
    close(channel[0]);
    const std::string whatText(1, what), kindText = std::to_string(kind), fd = std::to_string(channel[1]);
    const char* args[] = {"model_open_bench", "--measured-step", whatText.c_str(), kindText.c_str(),
                          inputFile.path.c_str(), rowFile.path.c_str(), fd.c_str(), nullptr};
    execv("/proc/self/exe", const_cast<char* const*>(args));
    _exit(3);
  }
  close(channel[1]);
  Measured m;
  const bool read_all = read(channel[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!read_all || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("the measured step failed");
  return m;
}

bool sizeWanted(long mib) {
  const char* sizes = std::getenv("MODEL_OPEN_MB");
  if (sizes == nullptr || *sizes == 0)
    return true;
  const std::string list = std::string(",") + sizes + ",";
  return list.find("," + std::to_string(mib) + ",") != std::string::npos;
}

// Skips the run of a size MODEL_OPEN_MB does not ask for: true when skipped.
bool skippedSize(benchmark::State& state, long mib) {
  if (sizeWanted(mib))
    return false;
  state.SkipWithError("size not asked for (MODEL_OPEN_MB)");
  for (auto _ : state) {
  }
  return true;
}

void BM_ModelOpen(benchmark::State& state) {
  const Kind& kind = kKinds[state.range(0)];
  const long mib = static_cast<long>(state.range(1));
  if (skippedSize(state, mib))
    return;
  VEKMsg::init(VEK_CALLTYPE_ROUTINE, "bench", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr, nullptr);
  std::string row;
  const std::string text = kind.generate(static_cast<size_t>(mib) << 20, row);
  std::string stored;
  if (!import(text, &stored))
    fail("the model cannot be imported");
  Measured imported, opened;
  for (auto _ : state) {
    imported = inChild('i', static_cast<int>(state.range(0)), text, row);
    opened = inChild('o', static_cast<int>(state.range(0)), stored, row);
    state.SetIterationTime(opened.cpuSeconds);
  }
  const double textMiB = static_cast<double>(text.size()) / (1 << 20);
  state.counters["pmml_MiB"] = textMiB;
  state.counters["import_cpu_s"] = imported.cpuSeconds;
  state.counters["open_wall_s"] = opened.wallSeconds;
  state.counters["import_peak_MiB"] = imported.peakMiB;
  state.counters["open_peak_MiB"] = opened.peakMiB;
  state.counters["open_peak_x"] = opened.peakMiB / textMiB;
  state.counters["import_peak_x"] = imported.peakMiB / textMiB;
  // The kinds run their sizes in rising order, the smallest first.
  static double smallestPeakMiB[5] = {-1, -1, -1, -1, -1};
  if (mib == 0)
    smallestPeakMiB[state.range(0)] = opened.peakMiB;
  else if (smallestPeakMiB[state.range(0)] >= 0)
    state.counters["open_above_smallest_x"] = (opened.peakMiB - smallestPeakMiB[state.range(0)]) / textMiB;
  VEKMsg::exit();
}

// ---- through SQL in a fresh orxsql process -------------------------------------------------------------
#ifdef ORXSQL_PATH

// What a user meets: a database of the embedded ORX made through orxsql, with the engine's procedures
// and the scoring functions installed, the scoring libraries on its routine path and the model files
// in its import directory; each model imported by its file import function and applied to the rows
// of a table in a SELECT, each statement in an orxsql process of its own.
struct SqlDatabase {
  std::string dir;

  SqlDatabase() {
    char pattern[] = "/tmp/model_open_sql_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      fail("no database directory");
    dir = pattern;
    setenv("ORX_DB_DIR", dir.c_str(), 1);
    setenv("ORX_ROUTINE_PATH", VEK_CLASS_LIBRARY_DIR ":" VEK_SEGMENT_LIBRARY_DIR ":" VEK_APPDATA_LIBRARY_DIR, 1);
    setenv("VEK_IMPORT_DIR", dir.c_str(), 1);
    if (orxsql({"create", "OPENDB"}).exitStatus != 0 ||
        orxsql({"OPENDB", "-f", VEK_ENGINE_SQL_DIR "/procedures.sql"}).exitStatus != 0 ||
        orxsql({"OPENDB", "-f", VEK_SCORING_SQL_DIR "/functions.sql"}).exitStatus != 0 ||
        orxsql({"OPENDB", "CREATE TABLE B.MODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLASMODEL)",
                "CREATE TABLE B.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)",
                "CREATE TABLE B.ROWS (ID INTEGER, DATA VEKMX.DM_APPLICATIONDATA)"})
                .exitStatus != 0)
      fail("the database cannot be made through orxsql");
  }
  ~SqlDatabase() { std::system(("rm -rf '" + dir + "'").c_str()); }

  using Run = orxsql_bench::Run;
  static Run orxsql(std::initializer_list<std::string> arguments) { return orxsql_bench::orxsql(ORXSQL_PATH, arguments); }
};

SqlDatabase& sqlDatabase() {
  static SqlDatabase db;
  return db;
}

// The rows scored through SQL.
constexpr long kSqlRows = 10000;

// The row document with every numeric column value moved by an amount of its own for row r.
std::string variedRow(const std::string& row, long r) {
  std::string out;
  size_t at = 0;
  for (long k = 0;; ++k) {
    const size_t open = row.find("\">", at), close = row.find("</column>", at);
    if (open == std::string::npos || close == std::string::npos || open > close)
      break;
    const std::string value = row.substr(open + 2, close - open - 2);
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    out += row.substr(at, open + 2 - at);
    out += end != value.c_str() && *end == 0 ? number(v + 0.001 * static_cast<double>((r * 31 + k * 17) % 1000))
                                              : value;
    at = close;
  }
  return out + row.substr(at);
}

// Kind 3 and 4 are clustering models, the others classification models.
bool clusteringKind(long kind) { return kind >= 3; }

// The statement that applies the model to the first rows rows: the largest result, so that every
// row's result is computed and only one row goes to the output.
std::string applyStatement(long kind, long rows) {
  const std::string result = clusteringKind(kind)
                                 ? "VEKMX.DM_getClusterID(VEKMX.DM_applyClusModel(M.MODEL, R.DATA))"
                                 : "VEKMX.DM_getConfidence(VEKMX.DM_applyClasModel(M.MODEL, R.DATA))";
  return "SELECT MAX(" + result + ") FROM B.ROWS R, " + (clusteringKind(kind) ? "B.CLUSMODELS" : "B.MODELS") +
         " M WHERE M.ID = 'm' AND R.ID <= " + std::to_string(rows);
}

// Through SQL: the model file imported by its import function, then opened and applied to one row and
// to 10,000 rows, each statement in a new orxsql process. The counters give each process's peak
// resident size, the peak of the applies above the smallest model's (the constant: the process, its
// libraries, the database) as a multiple of the PMML text's size, and the growth from one row to
// 10,000 rows; the time is the 10,000-row apply's processor time.
void BM_ModelThroughSql(benchmark::State& state) {
  const long kindIndex = static_cast<long>(state.range(0));
  const Kind& kind = kKinds[kindIndex];
  const long mib = static_cast<long>(state.range(1));
  if (skippedSize(state, mib))
    return;
  SqlDatabase& db = sqlDatabase();
  std::string row;
  const std::string text = kind.generate(static_cast<size_t>(mib) << 20, row);
  std::ofstream(db.dir + "/model.xml", std::ios::binary) << text;
  // kSqlRows rows of the kind's row document, each numeric value made different for every row (a
  // model must not grow with the values it meets).
  const std::string models = clusteringKind(kindIndex) ? "B.CLUSMODELS" : "B.MODELS";
  {
    std::ofstream script(db.dir + "/rows.sql", std::ios::binary);
    script << "DELETE FROM B.ROWS;\nDELETE FROM " << models << ";\n";
    for (long r = 1; r <= kSqlRows; ++r)
      script << (r % 100 == 1 ? "INSERT INTO B.ROWS VALUES " : ", ") << "(" << r << ", '" << variedRow(row, r) << "')"
             << (r % 100 == 0 || r == kSqlRows ? ";\n" : "");
  }
  if (SqlDatabase::orxsql({"OPENDB", "-f", db.dir + "/rows.sql"}).exitStatus != 0)
    fail("the rows cannot be written");
  const std::string import = clusteringKind(kindIndex) ? "VEKMX.DM_impClusFile('model.xml')"
                                                       : "VEKMX.DM_impClasFile('model.xml')";
  SqlDatabase::Run imported, one, many;
  for (auto _ : state) {
    SqlDatabase::orxsql({"OPENDB", "DELETE FROM " + models});
    imported = SqlDatabase::orxsql({"OPENDB", "INSERT INTO " + models + " VALUES ('m', " + import + ")"});
    one = SqlDatabase::orxsql({"OPENDB", applyStatement(kindIndex, 1)});
    many = SqlDatabase::orxsql({"OPENDB", applyStatement(kindIndex, kSqlRows)});
    if (imported.exitStatus != 0 || one.exitStatus != 0 || many.exitStatus != 0)
      fail("a statement failed through orxsql (kind " + std::to_string(kindIndex) + ", " + std::to_string(mib) +
           " MiB)");
    state.SetIterationTime(many.cpuSeconds);
  }
  const double textMiB = static_cast<double>(text.size()) / (1 << 20);
  state.counters["pmml_MiB"] = textMiB;
  state.counters["import_cpu_s"] = imported.cpuSeconds;
  state.counters["import_peak_MiB"] = imported.peakMiB;
  state.counters["one_row_cpu_s"] = one.cpuSeconds;
  state.counters["one_row_peak_MiB"] = one.peakMiB;
  state.counters["rows_wall_s"] = many.wallSeconds;
  state.counters["rows_peak_MiB"] = many.peakMiB;
  state.counters["rows_growth_MiB"] = many.peakMiB - one.peakMiB;
  // The kinds run their sizes in rising order, the smallest first.
  static double smallest[5][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
  if (mib == 0) {
    smallest[kindIndex][0] = one.peakMiB;
    smallest[kindIndex][1] = many.peakMiB;
  } else if (smallest[kindIndex][0] >= 0) {
    state.counters["one_row_above_smallest_x"] = (one.peakMiB - smallest[kindIndex][0]) / textMiB;
    state.counters["rows_above_smallest_x"] = (many.peakMiB - smallest[kindIndex][1]) / textMiB;
  }
}
#endif

// Kinds: 0 tree, 1 regression, 2 neural, 3 centre-based clustering, 4 demographic clustering; sizes
// in MiB of PMML text.
void kindsAndSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "MiB"});
  for (int kind = 0; kind < 5; ++kind)
    for (int mib : {0, 1, 10, 50})
      b->Args({kind, mib});
}
BENCHMARK(BM_ModelOpen)->Apply(kindsAndSizes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
#ifdef ORXSQL_PATH
BENCHMARK(BM_ModelThroughSql)->Apply(kindsAndSizes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "--measured-step") == 0)
    return measuredProcess(argv + 2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
