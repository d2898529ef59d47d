// Fixture of the tests that score through SQL: a fresh database of the embedded ORX with the engine's
// model types and the scoring functions installed by their scripts, the scoring libraries found on
// ORX_ROUTINE_PATH, and a test kernel put into a library's kernel table. The test kernel counts its
// calls and acts on words in the row document: FAIL fails the row, WARN warns, LONG makes a class id
// longer than any result, NOMEMORY runs out of memory, OPENFAIL and OPENWARN fail and warn at the open;
// the class id is the row's C value.
#pragma once

#include <dirent.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/test_support.h"
#include "engine/tests/procedure_fixture.h"
#include "platform/orx/lob_locators.h"
#include "platform/orx/tests/cli_fixture.h"
#include "results/model/headed_model.h"
#include "scoring/kernel_table.h"
#include "scoring/model_io.h"
#include "scoring/result_string.h"

namespace scoring_test {

//! Calls of the test kernel since the last reset.
struct KernelCalls {
  std::atomic<int> opens{0}, fetches{0}, frees{0}, resets{0}, pmmlBytes{0};  //!< opens: handles made
};

inline KernelCalls& calls() {
  static KernelCalls c;
  return c;
}

//! The raise function of each library with a test kernel: every library has its message facility.
enum TestLibrary { kClassLibrary = 0, kClusterLibrary = 1 };
inline VEKKernelRaise& raiseOf(int library) {
  static VEKKernelRaise r[2] = {nullptr, nullptr};
  return r[library];
}

//! The handle of the test kernel: the record of its last row.
struct TestHandle {
  VEKModelPredictedClass classRecord;
  VEKModelAssignedCluster clusterRecord;
  std::string classId;
};

template <int L> short testOpen(VEKDMemData pmml, const char* row, VEKLangContext*, void** handle) {
  calls().pmmlBytes = static_cast<int>(pmml.length);
  if (std::strstr(row, "OPENFAIL") != nullptr)
    return raiseOf(L)(-2, 3, 8651, nullptr, nullptr);
  ++calls().opens;
  *handle = new TestHandle();
  if (std::strstr(row, "OPENWARN") != nullptr)
    return raiseOf(L)(1, 1, 2503, nullptr, nullptr);
  return 0;
}

// The value of column name in a row document ("" when absent).
inline std::string columnValue(const char* row, const char* name) {
  std::string key = std::string("name=\"") + name + "\">";
  const char* at = std::strstr(row, key.c_str());
  if (at == nullptr)
    return "";
  at += key.size();
  const char* end = std::strstr(at, "</column>");
  return end ? std::string(at, end) : std::string(at);
}

template <int L> short testFetch(void* handle, const char* row, const void** record) {
  ++calls().fetches;
  auto* h = static_cast<TestHandle*>(handle);
  if (std::strncmp(row, "<row", 4) != 0 || std::strstr(row, "FAIL") != nullptr)
    return raiseOf(L)(-2, 3, 8651, nullptr, nullptr);
  if (std::strstr(row, "NOMEMORY") != nullptr)
    throw std::bad_alloc();  // what an allocation of a kernel throws on a full heap
  h->classId = std::strstr(row, "LONG") ? std::string(40000, 'x') : columnValue(row, "C");
  h->classRecord.classId = &h->classId[0];
  h->classRecord.classIdSet = 1;
  h->classRecord.confidence = 0.75;
  h->classRecord.confidenceSet = 1;
  h->clusterRecord.clusterId1 = std::atoi(columnValue(row, "C").c_str());
  h->clusterRecord.clusterId1Set = 1;
  h->clusterRecord.score1 = 0.8125;
  h->clusterRecord.score1Set = 1;
  h->clusterRecord.qualities = {{1, 0.5}, {3, 0.9}};
  *record = &h->classRecord;
  if (std::strstr(row, "WARN") != nullptr)
    return raiseOf(L)(1, 1, 2503, nullptr, nullptr);
  return 0;
}

inline short testClusterFetch(void* handle, const char* row, const void** record) {
  short rc = testFetch<kClusterLibrary>(handle, row, record);
  if (rc >= 0)
    *record = &static_cast<TestHandle*>(handle)->clusterRecord;
  return rc;
}

inline short testFree(void* handle) {
  ++calls().frees;
  delete static_cast<TestHandle*>(handle);
  return 0;
}

inline short testReset(void*) {
  ++calls().resets;
  return 0;
}

//! The test kernel for tree classification models and for demographic clustering models.
constexpr VEKScoringKernel kTestClassKernel = {VEK_RT_TREE_CLASSIFICATION, testOpen<kClassLibrary>,
                                               testFetch<kClassLibrary>, testFree, testReset,
                                               VEK_RECORD_PREDICTED_CLASS};
constexpr VEKScoringKernel kTestClusterKernel = {VEK_RT_DEMOGRAPHIC_CLUSTERING, testOpen<kClusterLibrary>,
                                                 testClusterFetch, testFree, testReset, VEK_RECORD_ASSIGNED_CLUSTER};

//! The text of a file.
inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

//! The stored model (header and compressed PMML) of a PMML text, as an import makes it but unchecked;
//! empty when the text is no model.
inline std::string storedModelOf(const std::string& pmml) {
  short rc = 0;
  VEKHeadedModel model(rc, VEK_CALLTYPE_ROUTINE, VEKString("test"), VEKString::getDefaultLocale(), VEKString(),
                       reinterpret_cast<const signed char*>(pmml.data()), static_cast<long>(pmml.size()), 1);
  VEKDMemData stored;
  if (rc < 0 || model.getHeadedModelInBuffer(stored) < 0)
    return "";
  return std::string(stored.data, static_cast<size_t>(stored.length));
}

//! A stored model of a PMML fixture whose model name is replaced by name.
inline std::string storedModel(const std::string& fixture, const std::string& oldName, const std::string& name) {
  std::string pmml = fileText(std::string(VEK_MODEL_FIXTURES) + "/" + fixture);
  size_t at = pmml.find(oldName);
  if (at != std::string::npos)
    pmml.replace(at, oldName.size(), name);
  return storedModelOf(pmml);
}

//! A stored tree model named name.
inline std::string treeModel(const std::string& name) {
  return storedModel("tree_2_0_confusion.xml", "Credit risk tree", name);
}
//! A stored demographic clustering model named name.
inline std::string clusterModel(const std::string& name) {
  return storedModel("clustering_2_0_demographic.xml", "Kunden Segmente", name);
}

class ScoringTest : public orx_test::CliTest {
protected:
  void SetUp() override {
    setenv("ORX_ROUTINE_PATH", VEK_SCORING_LIBRARY_DIR ":" VEK_APPDATA_LIBRARY_DIR, 1);
    CliTest::SetUp();
    if (HasFatalFailure())
      return;
    for (const char* script : {VEK_ENGINE_SQL_DIR "/procedures.sql", VEK_SCORING_SQL_DIR "/functions.sql"})
      for (const std::string& statement : engine_test::scriptStatements(script))
        ASSERT_EQ(exec(statement.c_str()), SQL_SUCCESS) << statement << ": " << last.text;
    run("CREATE TABLE MODELS (ID INTEGER, MODEL VEKMX.DM_CLASMODEL)");
    run("CREATE TABLE CMODELS (ID INTEGER, MODEL VEKMX.DM_CLUSTERINGMODEL)");
    run("CREATE TABLE ROWS (ID INTEGER, MODELID INTEGER, DATA VEKMX.DM_APPLICATIONDATA)");
    putKernel("vekscoreclass", kTestClassKernel, kClassLibrary);
    putKernel("vekscoreseg", kTestClusterKernel, kClusterLibrary);
    resetCalls();
  }

  void TearDown() override {
    CliTest::TearDown();
    for (void* library : libraries_) {
      if (auto put = reinterpret_cast<int (*)(const VEKScoringKernel*, VEKScoringKernel*, VEKKernelRaise*)>(
              dlsym(library, "vekRegisterScoringKernel")))
        put(nullptr, nullptr, nullptr);
      dlclose(library);
    }
    unsetenv("ORX_ROUTINE_PATH");
  }

  //! Puts kernel into the kernel table of library (loading it as the database does).
  void putKernel(const char* library, const VEKScoringKernel& kernel, int index) {
    std::string path = std::string(VEK_SCORING_LIBRARY_DIR) + "/" + library + ".so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);  // loaded for good, as the database keeps it
    ASSERT_NE(handle, nullptr) << dlerror();
    libraries_.push_back(handle);
    auto put = reinterpret_cast<int (*)(const VEKScoringKernel*, VEKScoringKernel*, VEKKernelRaise*)>(
        dlsym(handle, "vekRegisterScoringKernel"));
    ASSERT_NE(put, nullptr);
    ASSERT_EQ(put(&kernel, nullptr, &raiseOf(index)), 0);
  }

  //! Puts the library's own kernels back into its kernel table (in place of the test kernel).
  void useOwnKernels(const char* library = "vekscoreclass") {
    std::string path = std::string(VEK_SCORING_LIBRARY_DIR) + "/" + library + ".so";
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    auto put = reinterpret_cast<int (*)(const VEKScoringKernel*, VEKScoringKernel*, VEKKernelRaise*)>(
        dlsym(handle, "vekRegisterScoringKernel"));
    ASSERT_NE(put, nullptr);
    put(nullptr, nullptr, nullptr);
    dlclose(handle);
  }

  void resetCalls() {
    calls().opens = calls().fetches = calls().frees = calls().resets = 0;
  }

  //! Inserts a model value into table (MODELS or CMODELS).
  void insertModel(const char* table, int id, const std::string& bytes) {
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLINTEGER length = static_cast<SQLINTEGER>(bytes.size());
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, bytes.size(), 0,
                               const_cast<char*>(bytes.data()), length, &length),
              SQL_SUCCESS);
    std::string insert = std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(id) + ", ?)";
    ASSERT_EQ(SQLExecDirect(stmt, orx_test::sql(insert.c_str()), SQL_NTS), SQL_SUCCESS)
        << orx_test::firstDiag(nullptr, nullptr, stmt).text;
    SQLFreeStmt(stmt, SQL_DROP);
  }

  //! Inserts rows (id, model id, document); a null document for "-".
  void insertRows(const std::vector<std::pair<int, std::string>>& rows) {
    int id = 0;
    for (const auto& r : rows) {
      std::string data = r.second == "-" ? "NULL" : "'" + r.second + "'";
      std::string model = r.first < 0 ? "NULL" : std::to_string(r.first);
      std::string insert = "INSERT INTO ROWS VALUES (" + std::to_string(++id) + ", " + model + ", " + data + ")";
      run(insert.c_str());
    }
  }

  //! Column 1 of every row of a query as text ("-" for null); stops at the first failure, whose
  //! diagnostic is in last (and rc).
  std::vector<std::string> column(const std::string& text, SQLRETURN* rc = nullptr, int* warnings = nullptr) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    std::vector<std::string> values;
    last = orx_test::Diag{};
    if (warnings != nullptr)
      *warnings = 0;
    SQLRETURN r = SQLExecDirect(stmt, orx_test::sql(text.c_str()), SQL_NTS);
    bool executed = r != SQL_ERROR;  // the diagnostic of the execution is read before binding
    if (r != SQL_SUCCESS)
      last = orx_test::firstDiag(nullptr, nullptr, stmt);
    if (r == SQL_SUCCESS_WITH_INFO && warnings != nullptr)
      *warnings = 1;
    std::vector<char> value(40000);
    SQLINTEGER indicator = 0;
    SQLBindCol(stmt, 1, SQL_C_CHAR, value.data(), static_cast<SQLINTEGER>(value.size()), &indicator);
    while (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) {
      r = SQLFetch(stmt);
      if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO)
        values.push_back(indicator == SQL_NULL_DATA ? "-" : value.data());
      if (r == SQL_SUCCESS_WITH_INFO) {
        last = orx_test::firstDiag(nullptr, nullptr, stmt);
        if (warnings != nullptr)
          ++*warnings;
      }
    }
    if (r == SQL_ERROR && executed)
      last = orx_test::firstDiag(nullptr, nullptr, stmt);
    if (rc != nullptr)
      *rc = r;
    SQLFreeStmt(stmt, SQL_DROP);
    return values;
  }

private:
  std::vector<void*> libraries_;
};

//! The temporary files of converted old results ("VEK" and six characters) in a directory.
inline std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strncmp(e->d_name, "VEK", 3) == 0 && std::strlen(e->d_name) == 9)
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

//! A private import directory for the file imports and a private temporary directory, where the
//! converted old result files must not stay: the process's own while the object lives.
struct PrivateImportDirs {
  TempDir imports{"vekimport"}, temporary{"vektmp"};
  EnvGuard importVariable{kVEKImportDirVariable, imports.path.c_str()};
  EnvGuard temporaryVariable{"TMPDIR", temporary.path.c_str()};
};

//! ScoringTest with private import and temporary directories.
class OldFileImportTest : public ScoringTest {
protected:
  void SetUp() override {
    ScoringTest::SetUp();
    if (HasFatalFailure())
      return;
    dirs = std::make_unique<PrivateImportDirs>();
    importDir = dirs->imports.path;
    temporaryDir = dirs->temporary.path;
    ASSERT_FALSE(importDir.empty() || temporaryDir.empty());
  }
  void TearDown() override {
    dirs.reset();
    ScoringTest::TearDown();
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(importDir + "/" + name, std::ios::binary) << text;
  }
  //! The first column of a query's first row, or "ERROR" with last holding the diagnostic.
  std::string value(const std::string& query, int* warnings = nullptr) {
    SQLRETURN rc = SQL_SUCCESS;
    std::vector<std::string> values = column(query, &rc, warnings);
    return rc == SQL_ERROR || values.empty() ? "ERROR" : values[0];
  }
  std::unique_ptr<PrivateImportDirs> dirs;
  std::string importDir, temporaryDir;
};

//! OldFileImportTest with the library's own kernels scoring the models, not the fixture's test kernel.
class OwnKernelImportTest : public OldFileImportTest {
protected:
  void SetUp() override {
    OldFileImportTest::SetUp();
    if (HasFatalFailure())
      return;
    useOwnKernels();
  }
};

//! An engine fixture (procedures, tables, CALL) with the scoring functions installed beside the procedures
//! and their libraries on the routine path: models built by CALL are then read and applied in SQL.
template <class EngineFixture> class WithScoringFunctions : public EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    if (this->HasFatalFailure())
      return;
    setenv("ORX_ROUTINE_PATH",
           VEK_ENGINE_LIBRARY_DIR ":" VEK_ENGINE_TEST_ROUTINE_DIR ":" VEK_SCORING_LIBRARY_DIR ":" VEK_APPDATA_LIBRARY_DIR,
           1);
    for (const std::string& statement : engine_test::scriptStatements(VEK_SCORING_SQL_DIR "/functions.sql"))
      this->run(statement.c_str());
  }
};

//! A select over every row of ROWS with its model, in row order (evaluated row by row as fetched).
//! text with the first from replaced by to (the text unchanged when from does not occur).
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

inline std::string applyQuery(const char* select = "VEKMX.DM_applyClasModel(M.MODEL, R.DATA)") {
  return std::string("SELECT ") + select +
         " FROM ROWS R LEFT JOIN MODELS M ON M.ID = R.MODELID";
}

} // namespace scoring_test
