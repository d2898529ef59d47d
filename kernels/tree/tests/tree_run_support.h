// Shared pieces of the tests that run the tree kernel on a real database file: a fresh ORX database
// with a table BUY (AGE DOUBLE, COLOUR VARCHAR, CLASS VARCHAR) filled by the test, the settings of a
// build on it, and a run set up from them as the kernel sets it up: the parameter object, its view,
// the tree global and kernel state, and the classifier whose features come from the settings. A
// test can watch its call through real error and progress tables and cancel it from another
// connection on another thread, as the cancel procedure does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "db/records/tests/orx_fixture.h"
#include "kernels/tree/tree_classifier.h"
#include "kernels/tree/tree_kernel_global.h"
#include "params/tree_classif_parameters.h"

namespace tree_run_test {

//! A row of BUY; an empty text is NULL.
struct BuyRow {
  std::string age, colour, cls;
};

//! The settings of a build on BUY (age numerical, colour and class categorical, class the target).
inline std::string buySettings(const std::string& powerOptions = std::string(), const std::string& table = "BUY") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DataMining type=\"DM_Task\" version=\"8.1\">\n"
         " <MiningTask name=\"build\" trainData=\"train\">\n"
         "  <MiningData name=\"train\" tableName=\"" + table + "\">\n"
         "   <Column name=\"AGE\" alias=\"age\" sqlType=\"DOUBLE\"/>\n"
         "   <Column name=\"COLOUR\" alias=\"colour\" sqlType=\"VARCHAR\"/>\n"
         "   <Column name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"/>\n"
         "  </MiningData>\n"
         "  <MiningSettings powerOptions=\"" + powerOptions + "\">\n"
         "   <LogicalDataSpec>\n"
         "    <MiningField name=\"age\" type=\"numerical\"/>\n"
         "    <MiningField name=\"colour\" type=\"categorical\"/>\n"
         "    <MiningField name=\"class\" type=\"categorical\"/>\n"
         "   </LogicalDataSpec>\n"
         "   <FieldUsageEntry field=\"class\" usageType=\"target\"/>\n"
         "   <ClasSettings><TreeClasSettings/></ClasSettings>\n"
         "  </MiningSettings>\n"
         " </MiningTask>\n"
         "</DataMining>\n";
}

//! BUY3 rows (BUY with an income column): class yes exactly for the young who do not like green;
//! income is noise.
inline std::vector<BuyRow> buyers(int n, int shift) {
  std::vector<BuyRow> rows;
  const char* colours[] = {"red", "blue", "green"};
  for (int i = 0; i < n; ++i) {
    const int age = 20 + (i * 37 + shift) % 60;
    const std::string colour = colours[(i * 7 + shift) % 3];
    rows.push_back({std::to_string(age), colour, age < 40 && colour != "green" ? "yes" : "no"});
  }
  return rows;
}

//! The statement that appends rows to a table shaped like BUY3, the income made up from the row's
//! place.
inline std::string buy3Insert(const std::string& table, const std::vector<BuyRow>& rows) {
  std::string text = "INSERT INTO " + table + " VALUES ";
  for (size_t i = 0; i < rows.size(); ++i)
    text += (i ? ", (" : "(") + rows[i].age + ", '" + rows[i].colour + "', " + std::to_string(1000 + (i * 13) % 97) +
            ", '" + rows[i].cls + "')";
  return text;
}

//! The settings of a build on BUY3, validation data in VALID when validation is set.
inline std::string buy3Settings(bool validation, const std::string& powerOptions = std::string()) {
  std::string text = buySettings(powerOptions, "BUY3");
  auto insertAfter = [&](const std::string& at, const std::string& what) {
    const size_t pos = text.find(at);
    text.insert(pos + at.size(), what);
  };
  insertAfter("<Column name=\"COLOUR\" alias=\"colour\" sqlType=\"VARCHAR\"/>\n",
              "   <Column name=\"INCOME\" alias=\"income\" sqlType=\"DOUBLE\"/>\n");
  insertAfter("<MiningField name=\"colour\" type=\"categorical\"/>\n",
              "    <MiningField name=\"income\" type=\"numerical\"/>\n");
  if (validation) {
    text.replace(text.find("trainData=\"train\""), 17, "trainData=\"train\" validData=\"valid\"");
    std::string valid = text.substr(text.find("  <MiningData"), text.find("</MiningData>") + 14 - text.find("  <MiningData"));
    valid.replace(valid.find("name=\"train\" tableName=\"BUY3\""), 29, "name=\"valid\" tableName=\"VALID\"");
    insertAfter("</MiningData>\n", valid);
  }
  return text;
}

inline constexpr const char* errorColumns =
    "CALLID CHAR(19) FOR BIT DATA, RC CHAR(1) NOT NULL, SQLSTATE CHAR(5) NOT NULL, EXCID INTEGER NOT NULL, "
    "PROCNAME VARCHAR(100) NOT NULL, COMPNAME VARCHAR(100) NOT NULL, TIMESTMP TIMESTAMP NOT NULL, "
    "MESSAGE VARCHAR(1000) NOT NULL";
inline constexpr const char* progressColumns =
    "CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL, KERNELPHASEID INTEGER, "
    "KERNELPHASE VARCHAR(500), KERNELINFO CLOB(32768), ITERATIONNO INTEGER, PROGRESS REAL, QUALITYID INTEGER, "
    "QUALITYMEASURE VARCHAR(500), QUALITYVALUE REAL, TIMESTMP TIMESTAMP NOT NULL, MESSAGEID INTEGER, "
    "MESSAGE VARCHAR(1000), CANCELREQUEST INTEGER";

//! The call id of the watched call.
inline VEKCallId watchedCallId() {
  unsigned char bytes[19];
  for (int i = 0; i < 19; ++i)
    bytes[i] = static_cast<unsigned char>('t' + i);
  return VEKCallId(bytes);
}

//! Starts the thread's messaging for the watched call on descr.
inline short startMessaging(VEKORXDatabaseDescrCS* descr, const char* errorTable) {
  VEKLocale english(new icu::Locale("en", "US"));
  UErrorCode status = U_ZERO_ERROR;
  UConverter* utf8 = ucnv_open("UTF-8", &status);
  const short rc = VEKMsg::init(VEK_CALLTYPE_ROUTINE, "tree", watchedCallId(), nullptr, "NONE", errorTable,
                                static_cast<VEKORXDatabaseDescr*>(descr), utf8, &english);
  ucnv_close(utf8);
  return rc;
}

class TreeRunTest : public records_test::OrxTest {
protected:
  void SetUp() override {
    OrxTest::SetUp();
    if (HasFatalFailure())
      return;
    run("CREATE TABLE BUY (AGE DOUBLE, COLOUR VARCHAR(20), CLASS VARCHAR(10))");
    VEKMsg::resetMessage();
  }
  void TearDown() override {
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    model.reset();
    tree.reset();
    view.reset();
    parameters.reset();
    OrxTest::TearDown();
  }

  //! Restarts the thread's messaging as a watched call on the database: errors go to ERRTAB,
  //! progress rows to PROGTAB (both made here), under a call id of its own.
  void watchCall() {
    run(std::string("CREATE TABLE ERRTAB (") + errorColumns + ")");
    run(std::string("CREATE TABLE PROGTAB (") + progressColumns + ")");
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    ASSERT_EQ(db->DbConnect(), 1);
    ASSERT_EQ(startMessaging(db.get(), "ERRTAB"), 0);
    ASSERT_EQ(VEKMsg::initStatus("PROGTAB", VEKCallId(), 1), 0);
  }

  //! What the cancel procedure does for the watched call: from another connection on another
  //! thread, a cancel row for the call id. Its status (0 when the call was found running).
  short cancelFromAnotherConnection() {
    short answer = -2;
    std::thread other([&] {
      short rc = 0;
      VEKORXDatabaseDescrCS descr(rc, 0, VEKString("TESTDB"));
      if (rc < 0 || descr.DbConnect() != 1)
        return;
      startMessaging(&descr, nullptr);
      if (VEKMsg::initStatus("PROGTAB", VEKCallId(), 0) == 0)
        answer = VEKMsg::writeCancelRequest();
      VEKMsg::exit();
      descr.DbTerminate();
    });
    other.join();
    return answer;
  }

  //! The number of rows of a table.
  long rowsOf(const std::string& table) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(raw, &stmt);
    const std::string text = "SELECT COUNT(*) FROM " + table;
    long n = -1;
    if (SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS) == SQL_SUCCESS &&
        SQLFetch(stmt) == SQL_SUCCESS) {
      SQLINTEGER value = 0;
      SQLGetData(stmt, 1, SQL_C_LONG, &value, 0, nullptr);
      n = value;
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return n;
  }

  //! Appends rows to BUY in one statement.
  void insert(const std::vector<BuyRow>& rows) {
    if (rows.empty())
      return;
    auto literal = [](const std::string& v, bool number) {
      return v.empty() ? std::string("NULL") : number ? v : "'" + v + "'";
    };
    std::string text = "INSERT INTO BUY VALUES ";
    for (size_t i = 0; i < rows.size(); ++i)
      text += (i ? ", (" : "(") + literal(rows[i].age, true) + ", " + literal(rows[i].colour, false) + ", " +
              literal(rows[i].cls, false) + ")";
    run(text);
  }

  //! Makes the parameter object and the classifier, reads the settings as a build does: the
  //! features and the field list are there, the data input open, the record count known.
  void setUpRun(const std::string& settings = buySettings()) {
    short rc = 0;
    parameters = std::make_unique<VEKTreeClassifParameters>(rc, settings.c_str(), db.get(), nullptr, nullptr);
    ASSERT_EQ(rc, 0);
    ASSERT_GE(parameters->checkParameters(), 0);
    view = std::make_unique<VEKDTreeParameterAdapter<VEKTreeClassifParameters>>(*parameters);
    tree = std::make_unique<VEKDTreeGlobal>();
    tree->parameters = view.get();
    model = std::make_unique<VEKDTreeClassifier>(tree.get());
    ASSERT_EQ(model->readSettings(), 0) << VEKMsg::getLastMessageNumber();
    tree->recordCount = static_cast<int32_t>(tree->dataInput->getInputSize());
  }

  std::unique_ptr<VEKTreeClassifParameters> parameters;
  std::unique_ptr<VEKDTreeParameterView> view;
  std::unique_ptr<VEKDTreeGlobal> tree;
  TreeKernelState kernel;
  std::unique_ptr<VEKDTreeClassifier> model;
};

} // namespace tree_run_test
