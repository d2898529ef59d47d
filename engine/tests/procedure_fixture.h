// Fixture of the tests that call the engine's stored procedures through SQL: a fresh database of the
// embedded ORX, the engine library found on ORX_ROUTINE_PATH and registered by the installed script,
// read the way the enable program reads it, and the full text of a message as a call reports it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/mining_data.h"
#include "platform/orx/tests/cli_fixture.h"

namespace engine_test {

//! The statements of an installed script as the enable program reads them: whole-line comments
//! ("--", "#") and empty lines left out, lines joined by one blank, a statement closed by ";" at the
//! end of a line.
inline std::vector<std::string> scriptStatements(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::string> statements;
  std::string current, line;
  while (std::getline(in, line)) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
      continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    if (line.compare(0, 2, "--") == 0 || line[0] == '#')
      continue;
    current += " " + line;
    if (line.back() == ';') {
      current.pop_back();
      statements.push_back(current);
      current.clear();
    }
  }
  EXPECT_EQ(current, "") << "a statement of " << path << " lacks its closing ';'";
  return statements;
}

//! The full text of an error message ("E nnnn: ...") as the status object of a routine call keeps it.
inline std::string fullMessage(long number, const char* text1 = nullptr, const char* text2 = nullptr,
                               const char* text3 = nullptr, const char* text4 = nullptr) {
  short rc = 0;
  VEKDMMiningData raiser(rc, VEK_CALLTYPE_ROUTINE, VEKString("DM_test"), VEKString::getDefaultLocale(), VEKString(),
                         VEKString());
  raiser.exception(-2, VEK_COMP_MODELING, number, text1, text2, text3, text4);
  return raiser.getErrorMsg().c_str();
}

//! The diagnostic text of a CALL whose procedure reported message (the host marks it, the buffer
//! holds 70 characters).
inline std::string callMessage(const std::string& message) { return "[ORX] " + message.substr(0, 70); }

class ProcedureTest : public orx_test::CliTest {
protected:
  void SetUp() override {
    setenv("ORX_ROUTINE_PATH", VEK_ENGINE_LIBRARY_DIR ":" VEK_ENGINE_TEST_ROUTINE_DIR, 1);
    CliTest::SetUp();
    if (HasFatalFailure())
      return;
    for (const std::string& statement : scriptStatements(VEK_ENGINE_SQL_DIR "/procedures.sql"))
      run(statement.c_str());
  }

  void TearDown() override {
    CliTest::TearDown();
    unsetenv("ORX_ROUTINE_PATH");
  }

  //! Rows of a query, every column as text ("-" for null), columns separated by "|".
  std::vector<std::string> rows(const std::string& query, SQLHDBC c = nullptr) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(c ? c : dbc, &stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(stmt, orx_test::sql(query.c_str()), SQL_NTS), SQL_SUCCESS)
        << query << ": " << orx_test::firstDiag(nullptr, nullptr, stmt).text;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    std::vector<std::string> out;
    std::vector<char> value(1 << 16);
    while (SQLFetch(stmt) == SQL_SUCCESS) {
      std::string row;
      for (SQLUSMALLINT i = 1; i <= columns; ++i) {
        SQLINTEGER length = 0;
        SQLGetData(stmt, i, SQL_C_CHAR, value.data(), static_cast<SQLINTEGER>(value.size()), &length);
        row += (i > 1 ? "|" : "") + (length == SQL_NULL_DATA ? std::string("-") : std::string(value.data()));
      }
      out.push_back(row);
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }
};

} // namespace engine_test
