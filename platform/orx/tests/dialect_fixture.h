// A fresh embedded database file per test, with a runner that translates ORX statements and executes
// them the way the call-level interface does (all statements of a translation in one savepoint).
#pragma once

#include "platform/orx/dialect.h"
#include "platform/orx/routine_stored_lob.h"
#include "platform/orx/tests/scratch_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace orx::testing {

using Rows = std::vector<std::vector<std::string>>;

class DialectDatabase : public orx_test::ScratchDirTest {
 protected:
  DialectDatabase() : ScratchDirTest("orx_dialect_", false) {}

  void SetUp() override {
    ScratchDirTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(sqlite3_open((dir + "/test.db").c_str(), &db_), SQLITE_OK);
    std::string error;
    ASSERT_EQ(prepareConnection(db_, error), SQLITE_OK) << error;
    // As on every connection of the database: the dialect reads large values by row id through these.
    ASSERT_EQ(registerStoredLobFunction(db_), SQLITE_OK);
    session_.currentSchema = "TESTER";
  }
  void TearDown() override {
    sqlite3_close(db_);
    ScratchDirTest::TearDown();
  }

  // Translates and runs sql; text parameters are bound in order (blobs when prefixed "x:").
  Rows run(const std::string& sql, const std::vector<std::string>& params = {}) {
    Translation t = translate(db_, session_, sql.c_str(), -1);
    EXPECT_TRUE(t.ok) << sql << " -> " << t.sqlstate << " " << t.message;
    Rows rows;
    if (!t.ok) return rows;
    EXPECT_EQ(t.parameterCount, static_cast<int>(params.size()));
    exec("SAVEPOINT s");
    for (size_t i = 0; i < t.statements.size(); ++i) {
      sqlite3_stmt* stmt = nullptr;
      int rc = sqlite3_prepare_v2(db_, t.statements[i].c_str(), -1, &stmt, nullptr);
      EXPECT_EQ(rc, SQLITE_OK) << t.statements[i] << ": " << sqlite3_errmsg(db_);
      if (rc != SQLITE_OK) break;
      if (i == t.mainIndex) bind(stmt, params, t.markerPadding);
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (i == t.mainIndex && t.isQuery) rows.push_back(row(stmt));
      }
      EXPECT_EQ(rc, SQLITE_DONE) << t.statements[i] << ": " << sqlite3_errmsg(db_);
      sqlite3_finalize(stmt);
    }
    exec("RELEASE s");
    return rows;
  }

  // The first value of the first row of sql's main statement ("<none>" without rows, "<null>" for NULL),
  // its statements run in one savepoint as the call-level interface runs them (rolled back when one
  // fails); bind binds the markers of each. A failed translation gives translationPrefix and its
  // SQLSTATE, a failed statement failedPrefix and the SQLSTATE its message starts with.
  std::string firstValue(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind,
                         const std::string& translationPrefix, const std::string& failedPrefix) {
    Translation t = translate(db_, session_, sql.c_str(), -1);
    if (!t.ok) return translationPrefix + t.sqlstate;
    std::string result = "<none>";
    bool failed = false;
    exec("SAVEPOINT o");
    for (size_t i = 0; i < t.statements.size() && !failed; ++i) {
      sqlite3_stmt* stmt = nullptr;
      int rc = sqlite3_prepare_v2(db_, t.statements[i].c_str(), -1, &stmt, nullptr);
      if (rc != SQLITE_OK) {
        result = "prepare: " + std::string(sqlite3_errmsg(db_));
        failed = true;
      } else {
        bind(stmt);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
          if (i == t.mainIndex && t.isQuery && result == "<none>") result = row(stmt)[0];
        }
        failed = rc != SQLITE_DONE;
        if (failed) result = failedPrefix + std::string(sqlite3_errmsg(db_)).substr(0, 5);
      }
      sqlite3_finalize(stmt);
    }
    if (failed) exec("ROLLBACK TO o");
    exec("RELEASE o");
    return result;
  }

  // The failing translation of sql.
  Translation rejected(const std::string& sql) {
    Translation t = translate(db_, session_, sql.c_str(), -1);
    EXPECT_FALSE(t.ok) << sql;
    EXPECT_TRUE(t.statements.empty());
    return t;
  }

  void exec(const std::string& sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
  }

  // Texts for markers of CHAR columns are padded as the call-level interface pads them.
  static void bind(sqlite3_stmt* stmt, const std::vector<std::string>& params, const std::vector<long long>& padding) {
    for (size_t p = 0; p < params.size(); ++p) {
      std::string v = params[p];
      if (v.compare(0, 2, "x:") == 0) {
        sqlite3_bind_blob(stmt, static_cast<int>(p + 1), v.data() + 2, static_cast<int>(v.size() - 2), SQLITE_TRANSIENT);
      } else {
        if (p < padding.size() && static_cast<long long>(v.size()) < padding[p]) v.resize(padding[p], ' ');
        sqlite3_bind_text(stmt, static_cast<int>(p + 1), v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      }
    }
  }

  static std::vector<std::string> row(sqlite3_stmt* stmt) {
    std::vector<std::string> r;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      const unsigned char* text = sqlite3_column_text(stmt, c);
      r.push_back(text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, c)) : "<null>");
    }
    return r;
  }

  sqlite3* db_ = nullptr;
  SessionInfo session_;
};

}  // namespace orx::testing
