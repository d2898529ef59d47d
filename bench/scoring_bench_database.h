// What the scoring benchmarks share: a database of the embedded ORX in a temporary directory with the
// engine's procedures and the scoring functions installed and the scoring and row-building libraries
// on its routine path, statements run through the call-level interface (a failing one ends the
// benchmark with its diagnostic), the row count from an environment variable and the peak resident
// size of the process.
#pragma once

#include <sys/resource.h>
#include <unicode/locid.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <sqlite3.h>

#include "bench/installed_script.h"
#include "common/message.h"
#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"

namespace scoring_bench {

//! Ends the benchmark named bench with what went wrong.
[[noreturn]] inline void fail(const char* bench, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", bench, what.c_str());
  std::abort();
}

//! The positive number in the environment variable, or fallback.
inline long rowsFrom(const char* variable, long fallback = 1000000) {
  const char* text = std::getenv(variable);
  const long n = text ? std::atol(text) : 0;
  return n > 0 ? n : fallback;
}

//! The first diagnostic of a statement.
inline std::string diagnostic(SQLHSTMT stmt) {
  SQLCHAR state[6] = {0}, text[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLError(nullptr, nullptr, stmt, state, &native, text, sizeof text, &length);
  return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
}

//! The peak resident size of the process in KiB.
inline long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

//! A fresh database NAME in a temporary directory (or in keep, which then keeps the file), the
//! routine libraries of routinePath, the engine's procedures and the scoring functions installed, and
//! one connection.
class Database {
public:
  Database(const char* bench, const char* name, const char* routinePath, const char* keep = nullptr)
      : bench(bench), kept(keep != nullptr) {
    char pattern[] = "/tmp/scoring_bench_XXXXXX";
    dir = keep ? keep : (mkdtemp(pattern) ? pattern : "");
    setenv("ORX_DB_DIR", dir.c_str(), 1);
    setenv("ORX_ROUTINE_PATH", routinePath, 1);
    path = dir + "/" + name + ".db";
    for (const char* suffix : {"", "-wal", "-shm"})
      std::remove((path + suffix).c_str());
    char message[256];
    if (dir.empty() || orxCreateDatabase(name, message, sizeof message) != 0)
      fail(bench, "cannot create the database");
    VEKLocale english(new icu::Locale("en", "US"));
    VEKMsg::init(VEK_CALLTYPE_ROUTINE, "bench", VEKCallId(), nullptr, "NONE", nullptr, nullptr, nullptr, &english);
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    if (SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(name)), SQL_NTS, nullptr, 0, nullptr, 0) !=
        SQL_SUCCESS)
      fail(bench, "cannot connect");
    for (const char* script : {VEK_ENGINE_SQL_DIR "/procedures.sql", VEK_SCORING_SQL_DIR "/functions.sql"})
      forEachScriptStatement(script, [this](const std::string& statement) { exec(statement); });
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() {
    orxClearServerConnection();
    SQLDisconnect(dbc);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    if (!kept) {
      for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((path + suffix).c_str());
      std::remove(dir.c_str());
    }
  }

  //! Runs sql; blob, when given, is bound to its one parameter marker.
  void exec(const std::string& sql, const char* blob = nullptr, SQLINTEGER blobLength = 0) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(dbc, &stmt);
    SQLINTEGER length = blobLength;
    if (blob != nullptr)
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, static_cast<SQLUINTEGER>(blobLength), 0,
                       const_cast<char*>(blob), blobLength, &length);
    const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    const std::string why = rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO ? diagnostic(stmt) : "";
    SQLFreeStmt(stmt, SQL_DROP);
    if (!why.empty())
      fail(bench, "statement failed: " + why + ": " + sql.substr(0, 200));
  }

  //! Runs a query whose rows are (class, confidence), fetching every row as a client does: the rows
  //! read, and in classed those whose class starts with letter. A failing query ends the benchmark.
  long fetchClasses(const std::string& query, char letter, long& classed) {
    SQLHSTMT stmt = nullptr;
    SQLAllocStmt(dbc, &stmt);
    char cls[64];
    double confidence = 0;
    SQLINTEGER clsInd = 0, confInd = 0;
    SQLBindCol(stmt, 1, SQL_C_CHAR, cls, sizeof cls, &clsInd);
    SQLBindCol(stmt, 2, SQL_C_DOUBLE, &confidence, sizeof confidence, &confInd);
    const SQLRETURN executed = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query.c_str())), SQL_NTS);
    if (executed != SQL_SUCCESS && executed != SQL_SUCCESS_WITH_INFO)
      fail(bench, "the scoring query failed: " + diagnostic(stmt));
    long rows = 0;
    classed = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
      ++rows;
      classed += clsInd > 0 && cls[0] == letter;
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return rows;
  }

  //! Writes rows rows straight into the database file's table (its stored name) in one transaction,
  //! through an insert of columns parameters that bind fills for each row.
  void insertRows(const std::string& table, int columns, long rows,
                  const std::function<void(sqlite3_stmt*, long)>& bind) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      fail(bench, "cannot open the database file");
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::string text = "INSERT INTO \"" + table + "\" VALUES (?";
    for (int c = 1; c < columns; ++c)
      text += ", ?";
    sqlite3_stmt* insert = nullptr;
    bool ok = sqlite3_prepare_v2(db, (text + ")").c_str(), -1, &insert, nullptr) == SQLITE_OK;
    for (long r = 0; ok && r < rows; ++r) {
      bind(insert, r);
      ok = sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!ok)
      fail(bench, "cannot write the rows");
  }

  const char* bench;
  bool kept;
  std::string dir, path;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
};

} // namespace scoring_bench
