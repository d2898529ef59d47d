// What the benchmarks that build through CALL share: the tree task over B.BUYERS (AGE, COLOUR, CLASS)
// with its progress in B.PROGTAB, the progress table itself, a fresh database for the engine, and the
// engine's installation script, read by the benchmarks' script reader.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/orx/orx_admin.h"
#include "platform/orx/sqlcli.h"

#include "bench/installed_script.h"

inline const char kBenchTreeTask[] =
    "<DataMining type=\"DM_Task\"><MiningTask name=\"tree\" trainData=\"d\">"
    "<MiningData name=\"d\" tableName=\"B.BUYERS\"><Column name=\"AGE\" alias=\"age\" sqlType=\"DOUBLE\"/>"
    "<Column name=\"COLOUR\" alias=\"colour\" sqlType=\"VARCHAR\"/>"
    "<Column name=\"CLASS\" alias=\"class\" sqlType=\"VARCHAR\"/></MiningData><MiningSettings><LogicalDataSpec>"
    "<MiningField name=\"age\" type=\"numerical\"/><MiningField name=\"colour\" type=\"categorical\"/>"
    "<MiningField name=\"class\" type=\"categorical\"/></LogicalDataSpec>"
    "<FieldUsageEntry field=\"class\" usageType=\"target\"/><ClasSettings><TreeClasSettings/></ClasSettings>"
    "</MiningSettings><TaskControl progressTable=\"B.PROGTAB\"/></MiningTask></DataMining>";

//! The statement that creates the benchmarks' progress table B.PROGTAB.
inline const char kBenchProgressTable[] =
    "CREATE TABLE B.PROGTAB (CALLID CHAR(19) FOR BIT DATA, PROCNAME VARCHAR(100) NOT NULL, "
    "KERNELPHASEID INTEGER, KERNELPHASE VARCHAR(500), KERNELINFO CLOB(32768), ITERATIONNO INTEGER, "
    "PROGRESS REAL, QUALITYID INTEGER, QUALITYMEASURE VARCHAR(500), QUALITYVALUE REAL, "
    "TIMESTMP TIMESTAMP NOT NULL, MESSAGEID INTEGER, MESSAGE VARCHAR(1000), CANCELREQUEST INTEGER)";

//! Creates the database name in a new directory /tmp/<prefix>XXXXXX, where database names resolve
//! from now on and the database finds the engine library (engineDir): the directory, which the
//! benchmark removes when done.
inline std::string benchEngineDatabase(const std::string& prefix, const char* name, const char* engineDir) {
  std::string pattern = "/tmp/" + prefix + "XXXXXX";
  const std::string dir = mkdtemp(&pattern[0]);
  setenv("ORX_DB_DIR", dir.c_str(), 1);
  setenv("ORX_ROUTINE_PATH", engineDir, 1);
  char message[256];
  orxCreateDatabase(name, message, sizeof message);
  return dir;
}

//! A statement's text as the call-level interface takes it.
inline SQLCHAR* benchText(const std::string& s) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

//! A new connection of env to the database name.
inline SQLHDBC benchConnect(SQLHENV env, const char* name) {
  SQLHDBC dbc = nullptr;
  SQLAllocConnect(env, &dbc);
  SQLConnect(dbc, benchText(name), SQL_NTS, nullptr, 0, nullptr, 0);
  return dbc;
}

//! Runs one statement on dbc; true when it succeeded (a statement that changed no row included).
inline bool benchRun(SQLHDBC dbc, const std::string& statement) {
  SQLHSTMT stmt = nullptr;
  SQLAllocStmt(dbc, &stmt);
  const SQLRETURN rc = SQLExecDirect(stmt, benchText(statement), SQL_NTS);
  SQLFreeStmt(stmt, SQL_DROP);
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA_FOUND;
}

//! The 32-bit integer in column 1 of the first row of query on dbc, -1 when there is none.
inline long benchCount(SQLHDBC dbc, const std::string& query) {
  SQLHSTMT stmt = nullptr;
  SQLAllocStmt(dbc, &stmt);
  SQLINTEGER value = -1, indicator = 0;
  SQLExecDirect(stmt, benchText(query), SQL_NTS);
  SQLBindCol(stmt, 1, SQL_C_LONG, &value, sizeof value, &indicator);
  SQLFetch(stmt);
  SQLFreeStmt(stmt, SQL_DROP);
  return value;
}

//! A fresh engine database of a benchmark that builds through CALL while a second connection acts
//! beside it: the database name in its own directory (removed with the object), the engine's
//! procedures from sqlDir, the progress table B.PROGTAB and the empty table B.BUYERS of kBenchTreeTask.
struct BenchEngineConnections {
  SQLHENV env = nullptr;
  SQLHDBC build = nullptr; //!< the connection that CALLs the build
  SQLHDBC other = nullptr; //!< the connection that acts while the build runs
  std::string dir;

  BenchEngineConnections(const std::string& prefix, const char* name, const char* engineDir, const char* sqlDir) {
    dir = benchEngineDatabase(prefix, name, engineDir);
    SQLAllocEnv(&env);
    build = benchConnect(env, name);
    other = benchConnect(env, name);
    forEachScriptStatement((std::string(sqlDir) + "/procedures.sql").c_str(),
                           [&](const std::string& statement) { benchRun(build, statement); });
    benchRun(build, kBenchProgressTable);
    benchRun(build, "CREATE TABLE B.BUYERS (AGE DOUBLE, COLOUR VARCHAR(10), CLASS VARCHAR(10))");
  }
  BenchEngineConnections(const BenchEngineConnections&) = delete;
  BenchEngineConnections& operator=(const BenchEngineConnections&) = delete;
  ~BenchEngineConnections() {
    for (SQLHDBC c : {build, other}) {
      SQLDisconnect(c);
      SQLFreeConnect(c);
    }
    SQLFreeEnv(env);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
};
