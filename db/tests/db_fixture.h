// Fixture of the database-layer tests: a fresh ORX database file TESTDB in a private temporary
// directory (ORX_DB_DIR points there and is restored afterwards), a message instance for the test's
// thread so raised messages can be inspected, and a separate raw connection for setting up tables
// and for looking at what other connections see.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unicode/locid.h>

#include "common/message.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"

namespace db_test {

inline SQLCHAR* sql(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

class DbTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("ORX_DB_DIR");
    hadDir = old != nullptr;
    oldDir = hadDir ? old : "";
    char pattern[] = "/tmp/vek_db_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("ORX_DB_DIR", dir.c_str(), 1);
    char message[256];
    ASSERT_EQ(orxCreateDatabase("TESTDB", message, sizeof message), 0) << message;
    VEKLocale english(new icu::Locale("en", "US"));
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "proc", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr,
                 &english);
    VEKMsg::resetMessage();
    ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocConnect(env, &raw), SQL_SUCCESS);
    ASSERT_EQ(SQLConnect(raw, sql("TESTDB"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS);
  }

  void TearDown() override {
    orxClearServerConnection();
    SQLDisconnect(raw);
    SQLFreeConnect(raw);
    SQLFreeEnv(env);
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    if (hadDir)
      setenv("ORX_DB_DIR", oldDir.c_str(), 1);
    else
      unsetenv("ORX_DB_DIR");
    std::string command = "rm -rf '" + dir + "'";
    (void)std::system(command.c_str());
  }

  //! Runs text on the raw connection (autocommit); the result code.
  SQLRETURN exec(const char* text, SQLHDBC on = nullptr) {
    SQLHSTMT stmt = nullptr;
    if (SQLAllocStmt(on != nullptr ? on : raw, &stmt) != SQL_SUCCESS)
      return SQL_ERROR;
    SQLRETURN rc = SQLExecDirect(stmt, sql(text), SQL_NTS);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
  }

  //! The single integer a query answers on the raw connection or on `on` (-1 on failure).
  long count(const char* text, SQLHDBC on = nullptr) {
    SQLHSTMT stmt = nullptr;
    SQLINTEGER value = -1;
    SQLINTEGER indicator = 0;
    if (SQLAllocStmt(on != nullptr ? on : raw, &stmt) != SQL_SUCCESS)
      return -1;
    if (SQLExecDirect(stmt, sql(text), SQL_NTS) != SQL_SUCCESS ||
        SQLBindCol(stmt, 1, SQL_C_LONG, &value, sizeof value, &indicator) != SQL_SUCCESS ||
        SQLFetch(stmt) != SQL_SUCCESS)
      value = -1;
    SQLFreeStmt(stmt, SQL_DROP);
    return value;
  }

  //! The last message of the thread as (number, severity).
  static std::pair<long, short> lastMessage() {
    return {VEKMsg::getLastMessageNumber(), VEKMsg::getLastErrorType()};
  }

  std::string dir;
  SQLHENV env = nullptr;
  SQLHDBC raw = nullptr; // a connection of its own, autocommit on

private:
  bool hadDir = false;
  std::string oldDir;
};

} // namespace db_test
