// Test fixture of the call-level interface: a fresh database file in a private temporary directory
// (ORX_DB_DIR points there), an environment and one open connection, and small helpers that run a
// statement and read the first pending diagnostic.
#pragma once

#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"
#include "platform/orx/tests/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace orx_test {

//! The first pending diagnostic of a handle: SQLSTATE and text ("" when none).
struct Diag {
  std::string state;
  std::string text;
};

inline Diag firstDiag(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
  SQLCHAR state[6] = {0};
  SQLCHAR text[1024] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (SQLError(env, dbc, stmt, state, &native, text, sizeof text, &length) != SQL_SUCCESS)
    return Diag{};
  return Diag{reinterpret_cast<char*>(state), reinterpret_cast<char*>(text)};
}

inline SQLCHAR* sql(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

class CliTest : public ScratchDirTest {
protected:
  CliTest() : ScratchDirTest("orx_cli_", true) {}

  void SetUp() override {
    ScratchDirTest::SetUp();
    if (HasFatalFailure())
      return;
    char message[256];
    ASSERT_EQ(orxCreateDatabase("TESTDB", message, sizeof message), 0) << message;
    ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
    dbc = connect();
  }

  void TearDown() override {
    for (SQLHDBC c : extra) {
      SQLDisconnect(c);
      SQLFreeConnect(c);
    }
    if (dbc) {
      SQLDisconnect(dbc);
      SQLFreeConnect(dbc);
    }
    SQLFreeEnv(env);
    orxClearServerConnection();
    ScratchDirTest::TearDown();
  }

  //! A new connection to the test database (freed by the fixture).
  SQLHDBC connect(const char* user = nullptr) {
    SQLHDBC c = nullptr;
    EXPECT_EQ(SQLAllocConnect(env, &c), SQL_SUCCESS);
    SQLRETURN rc = SQLConnect(c, sql("TESTDB"), SQL_NTS, user ? sql(user) : nullptr, SQL_NTS,
                              user ? sql("secret") : nullptr, SQL_NTS);
    EXPECT_EQ(rc, SQL_SUCCESS) << firstDiag(nullptr, c, nullptr).text;
    if (dbc)
      extra.push_back(c);
    return c;
  }

  //! Runs text on a fresh statement of connection c; returns the result code, diagnostic in last.
  SQLRETURN exec(const char* text, SQLHDBC c = nullptr) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(c ? c : dbc, &stmt), SQL_SUCCESS);
    SQLRETURN rc = SQLExecDirect(stmt, sql(text), SQL_NTS);
    last = firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
  }

  //! Runs text and expects success.
  void run(const char* text, SQLHDBC c = nullptr) {
    SQLRETURN rc = exec(text, c);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA_FOUND) << text << ": " << last.state << " " << last.text;
  }

  //! The 32-bit integer in column 1 of the first row of a query, -999 when there is none.
  SQLINTEGER count(const char* text, SQLHDBC c = nullptr) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(c ? c : dbc, &stmt), SQL_SUCCESS);
    SQLINTEGER value = -999, indicator = 0;
    SQLRETURN rc = SQLExecDirect(stmt, sql(text), SQL_NTS);
    EXPECT_EQ(rc, SQL_SUCCESS) << text << ": " << firstDiag(nullptr, nullptr, stmt).text;
    SQLBindCol(stmt, 1, SQL_C_LONG, &value, sizeof value, &indicator);
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLFreeStmt(stmt, SQL_DROP);
    return value;
  }

  //! The bytes of column 1 of the only row of a query on connection c (null: the fixture's), "<none>"
  //! without a row, "<null>" for a null.
  std::string blob(const std::string& query, SQLHDBC c = nullptr) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(c ? c : dbc, &stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(stmt, sql(query.c_str()), SQL_NTS), SQL_SUCCESS) << firstDiag(nullptr, nullptr, stmt).text;
    std::string out = "<none>";
    if (SQLFetch(stmt) == SQL_SUCCESS) {
      out.clear();
      char piece[512];
      SQLINTEGER got = 0;
      SQLRETURN rc;
      while ((rc = SQLGetData(stmt, 1, SQL_C_BINARY, piece, sizeof piece, &got)) == SQL_SUCCESS ||
             rc == SQL_SUCCESS_WITH_INFO) {
        if (got == SQL_NULL_DATA) {
          out = "<null>";
          break;
        }
        out.append(piece, std::min<size_t>(sizeof piece, static_cast<size_t>(got)));
        if (rc == SQL_SUCCESS)
          break;
      }
      EXPECT_NE(SQLFetch(stmt), SQL_SUCCESS) << query << " has more than one row";
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return out;
  }

  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  std::vector<SQLHDBC> extra;
  Diag last;
};

} // namespace orx_test
