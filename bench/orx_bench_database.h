// A fresh database file of the embedded ORX in a scratch directory, with a connection of the call-level
// interface, for the benchmarks that time queries through it. ORX_BENCH_ROWS overrides a benchmark's
// number of rows.
#pragma once

#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orx_bench {

inline size_t rowCount(size_t fallback) {
  const char* text = std::getenv("ORX_BENCH_ROWS");
  long n = text ? std::atol(text) : 0;
  return n > 0 ? static_cast<size_t>(n) : fallback;
}

inline SQLCHAR* sqlText(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

class BenchDatabase {
 public:
  //! A database BENCH.db in a new directory named after program, connected.
  explicit BenchDatabase(const char* program) : program_(program) {
    std::string pattern = "/tmp/" + program_ + "_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    path_ = dir_ + "/BENCH.db";
    char message[256];
    if (orxCreateDatabase(path_.c_str(), message, sizeof message) != 0) fail(message);
    SQLAllocEnv(&env_);
    SQLAllocConnect(env_, &dbc_);
    if (SQLConnect(dbc_, sqlText(path_), SQL_NTS, nullptr, 0, nullptr, 0) != SQL_SUCCESS) fail("cannot connect");
  }
  ~BenchDatabase() {
    SQLDisconnect(dbc_);
    SQLFreeConnect(dbc_);
    SQLFreeEnv(env_);
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path_ + suffix).c_str());
    std::remove(dir_.c_str());
  }
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;

  //! Runs a statement through the CLI; the benchmark ends when it fails.
  void exec(const std::string& text) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(dbc_, &stmt);
    SQLRETURN rc = SQLExecDirect(stmt, sqlText(text), SQL_NTS);
    SQLFreeStmt(stmt, SQL_DROP);
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA_FOUND) fail(text.c_str());
  }

  //! The text of the one value query gives through the CLI; the benchmark ends when it fails.
  std::string valueOf(const std::string& query) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(dbc_, &stmt);
    char text[64] = "";
    SQLINTEGER indicator = 0;
    if (SQLExecDirect(stmt, sqlText(query), SQL_NTS) != SQL_SUCCESS) fail(query.c_str());
    SQLBindCol(stmt, 1, SQL_C_CHAR, text, sizeof text, &indicator);
    if (SQLFetch(stmt) != SQL_SUCCESS) fail(query.c_str());
    SQLFreeStmt(stmt, SQL_DROP);
    return text;
  }

  //! The file, for a plain SQLite connection that fills a table quickly.
  const std::string& path() const { return path_; }
  SQLHDBC connection() const { return dbc_; }

  [[noreturn]] void fail(const char* what) const {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), what);
    std::abort();
  }

 private:
  std::string program_, dir_, path_;
  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
};

}  // namespace orx_bench
