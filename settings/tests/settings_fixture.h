// Fixture of the tests that call the settings functions through SQL: a fresh database of the embedded
// ORX with the engine's script and the settings script installed the way the enable program reads
// them, and the settings and engine libraries found on ORX_ROUTINE_PATH. A value is evaluated with
// VALUES; its outcome is the result text ("-" for null), the SQLSTATE and the diagnostic text.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/procedure_fixture.h"
#include "platform/orx/tests/cli_fixture.h"

namespace settings_test {

//! What one evaluation gave.
struct Outcome {
  std::string value;  //!< the result as text, "-" for null, "" after an error
  std::string state;  //!< the SQLSTATE of an error or warning, "" when none
  std::string text;   //!< its diagnostic text
};

//! The full text of an error or warning message as a settings function reports it (cut to 69 bytes).
inline std::string reported(long number, const char* text1 = nullptr, const char* text2 = nullptr,
                            const char* text3 = nullptr) {
  return engine_test::fullMessage(number, text1, text2, text3).substr(0, 69);
}

//! One case of a table of cases: an expression over the value column ($) of a row of the values
//! table (row 0: a VALUES expression) and what it must give.
struct Case {
  int row;
  std::string expression;
  std::string value;    //!< the result text, "-" for null, "" after an error
  std::string state;    //!< "" for none
  std::string message;  //!< the reported text ("" for none), as reported() gives it
};

class SettingsTest : public orx_test::CliTest {
protected:
  void SetUp() override {
    setenv("ORX_ROUTINE_PATH",
           VEK_SETTINGS_LIBRARY_DIR ":" VEK_ENGINE_LIBRARY_DIR ":" VEK_ENGINE_TEST_ROUTINE_DIR, 1);
    CliTest::SetUp();
    if (HasFatalFailure())
      return;
    for (const char* script : {VEK_ENGINE_SQL_DIR "/procedures.sql", VEK_SETTINGS_SQL_DIR "/functions.sql"})
      for (const std::string& statement : engine_test::scriptStatements(script))
        ASSERT_EQ(exec(statement.c_str()), SQL_SUCCESS) << statement << ": " << last.text;
  }

  void TearDown() override {
    CliTest::TearDown();
    unsetenv("ORX_ROUTINE_PATH");
  }

  //! Evaluates one SQL expression.
  Outcome eval(const std::string& expression) { return query("VALUES " + expression); }

  //! Checks every case, $ standing for column of table.
  void check(const std::vector<Case>& cases, const std::string& table, const std::string& column) {
    for (const Case& c : cases) {
      std::string text = c.expression;
      for (size_t at; (at = text.find('$')) != std::string::npos;)
        text.replace(at, 1, column);
      Outcome o = c.row == 0 ? eval(text)
                             : query("SELECT " + text + " FROM " + table + " WHERE ID = " + std::to_string(c.row));
      EXPECT_EQ(o.value, c.value) << c.row << ": " << c.expression;
      EXPECT_EQ(o.state, c.state) << c.row << ": " << c.expression << ": " << o.text;
      EXPECT_EQ(o.text, c.message.empty() ? "" : "[ORX] " + c.message) << c.row << ": " << c.expression;
    }
  }

  //! The trace lines that calls() writes at level 4, in a trace file of this process. The trace takes
  //! its settings from the environment when a call's status object is first made, and a call at level
  //! 0 (probe, a query) ends the trace of the calls before it.
  template <class Calls> std::string traceOf(const std::string& probe, Calls&& calls) {
    const std::string file = testing::TempDir() + "settings_trace_" + std::to_string(getpid()) + ".log";
    std::remove(file.c_str());
    setenv("VEK_MX_TRACEFILE", file.c_str(), 1);
    setenv("VEK_MX_TRACELEVEL", "4", 1);
    query(probe);
    calls();
    setenv("VEK_MX_TRACELEVEL", "0", 1);
    query(probe);
    unsetenv("VEK_MX_TRACELEVEL");
    unsetenv("VEK_MX_TRACEFILE");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(file.c_str());
    return text.str();
  }

  //! Runs the CALL statement call whose one parameter marker takes task as a large object: "" when it
  //! succeeded, else its SQLSTATE and text.
  std::string callWithTask(const std::string& call, const std::string& task) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLINTEGER length = static_cast<SQLINTEGER>(task.size());
    EXPECT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, task.size(), 0,
                               const_cast<char*>(task.data()), length, &length),
              SQL_SUCCESS);
    SQLRETURN rc = SQLExecDirect(stmt, orx_test::sql(call.c_str()), SQL_NTS);
    orx_test::Diag d = orx_test::firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc == SQL_SUCCESS ? "" : d.state + " " + d.text;
  }

  //! The first column of the first row of a query.
  Outcome query(const std::string& text) {
    Outcome out;
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    SQLRETURN r = SQLExecDirect(stmt, orx_test::sql(text.c_str()), SQL_NTS);
    auto note = [&] {
      orx_test::Diag d = orx_test::firstDiag(nullptr, nullptr, stmt);
      out.state = d.state;
      out.text = d.text;
    };
    if (r != SQL_SUCCESS)
      note();
    if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) {
      r = SQLFetch(stmt);
      if (r != SQL_SUCCESS)
        note();
      if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) {
        std::vector<char> value(1 << 20);
        SQLINTEGER length = 0;
        SQLGetData(stmt, 1, SQL_C_CHAR, value.data(), static_cast<SQLINTEGER>(value.size()), &length);
        out.value = length == SQL_NULL_DATA ? "-" : std::string(value.data());
      }
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }

  //! MINING.CUSTOMERS with 120 rows in three groups (categorical A and B, numeric X) and the clustering
  //! model table MINING.CLUSMODELS.
  void createCustomers() {
    run("CREATE TABLE MINING.CUSTOMERS (A VARCHAR(10), B VARCHAR(10), X DOUBLE)");
    std::string values;
    for (int i = 0; i < 120; ++i) {
      const int g = i % 3;
      values += std::string(values.empty() ? "" : ", ") + "('a" + std::to_string(g) + "', 'b" + std::to_string(g) +
                "', " + std::to_string(100.0 * g + 0.1 * (i % 37)) + ")";
    }
    run(("INSERT INTO MINING.CUSTOMERS VALUES " + values).c_str());
    run("CREATE TABLE MINING.CLUSMODELS (ID VARCHAR(40) NOT NULL, MODEL VEKMX.DM_CLUSTERINGMODEL)");
  }
};

//! A text literal of SQL: the text in single quotes, quotes doubled.
inline std::string literal(const std::string& text) {
  std::string out = "'";
  for (char ch : text)
    out += ch == '\'' ? std::string("''") : std::string(1, ch);
  return out + "'";
}

} // namespace settings_test
