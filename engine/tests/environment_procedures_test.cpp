// The environment procedures through CALL on a real database: VEK_ variables set, removed and read
// back as NAME=value lines, the refusals (names outside VEK_, paths of the server process, names that
// would set another variable), secret values masked, and the result cut at 32,672 bytes.
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/tests/procedure_fixture.h"

namespace engine_test {
namespace {

using orx_test::firstDiag;
using orx_test::sql;

constexpr size_t kVariablesRoom = 32672;

class EnvironmentTest : public ProcedureTest {
protected:
  // Every test starts without VEK_ variables; the process gets its own back afterwards.
  void SetUp() override {
    for (char** entry = environ; entry && *entry; ++entry)
      if (std::strncmp(*entry, "VEK_", 4) == 0) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        saved.emplace_back(text.substr(0, equals), text.substr(equals + 1));
      }
    for (const auto& variable : saved)
      unsetenv(variable.first.c_str());
    ProcedureTest::SetUp();
  }

  void TearDown() override {
    ProcedureTest::TearDown();
    for (char** entry = environ; entry && *entry;) {
      const std::string text = *entry;
      if (text.compare(0, 4, "VEK_") == 0)
        unsetenv(text.substr(0, text.find('=')).c_str());  // the table shrinks: look at the same place again
      else
        ++entry;
    }
    for (const auto& variable : saved)
      setenv(variable.first.c_str(), variable.second.c_str(), 1);
  }

  //! CALL VEKMX.DM_SETENV(name, value); null pointers pass nulls. Diagnostic in last.
  SQLRETURN setVariable(const char* name, const char* value) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    std::string n = name ? name : "", v = value ? value : "";
    SQLINTEGER nameIndicator = name ? SQL_NTS : SQL_NULL_DATA, valueIndicator = value ? SQL_NTS : SQL_NULL_DATA;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 128, 0, n.data(), 0, &nameIndicator);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32672, 0, v.data(), 0, &valueIndicator);
    SQLRETURN rc = SQLExecDirect(stmt, sql("CALL VEKMX.DM_SETENV(?, ?)"), SQL_NTS);
    last = firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
  }

  //! CALL VEKMX.DM_GETENV with an empty text (or a null): the text it returns, "<failed>" on an error.
  std::string variables(bool passNull = false) {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    std::vector<char> buffer(kVariablesRoom + 100, 'Z');
    buffer[0] = 0;
    SQLINTEGER indicator = passNull ? SQL_NULL_DATA : SQL_NTS;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, kVariablesRoom, 0, buffer.data(),
                     static_cast<SQLINTEGER>(buffer.size()), &indicator);
    SQLRETURN rc = SQLExecDirect(stmt, sql("CALL VEKMX.DM_GETENV(?)"), SQL_NTS);
    last = firstDiag(nullptr, nullptr, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc == SQL_SUCCESS ? std::string(buffer.data()) : std::string("<failed>");
  }

  std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(EnvironmentTest, VariablesAreSetRemovedAndReadBack) {
  EXPECT_EQ(variables(), "");
  ASSERT_EQ(setVariable("VEK_DEBUG", "1"), SQL_SUCCESS) << last.state << " " << last.text;
  EXPECT_EQ(variables(), "VEK_DEBUG=1\n");
  // The process's environment changed: every later call, on any thread, sees it.
  ASSERT_NE(std::getenv("VEK_DEBUG"), nullptr);
  EXPECT_STREQ(std::getenv("VEK_DEBUG"), "1");
  ASSERT_EQ(setVariable("VEK_DB_COMMIT_COUNT", "500"), SQL_SUCCESS);
  ASSERT_EQ(setVariable("VEK_", "bare prefix"), SQL_SUCCESS);
  const std::string all = variables();
  for (const char* line : {"VEK_DEBUG=1\n", "VEK_DB_COMMIT_COUNT=500\n", "VEK_=bare prefix\n"})
    EXPECT_NE(all.find(line), std::string::npos) << line << " in " << all;
  EXPECT_EQ(all.size(), std::strlen("VEK_DEBUG=1\nVEK_DB_COMMIT_COUNT=500\nVEK_=bare prefix\n"));
  // A null value and an empty value remove the variable.
  ASSERT_EQ(setVariable("VEK_DEBUG", nullptr), SQL_SUCCESS);
  ASSERT_EQ(setVariable("VEK_DB_COMMIT_COUNT", ""), SQL_SUCCESS);
  EXPECT_EQ(variables(), "VEK_=bare prefix\n");
  EXPECT_EQ(std::getenv("VEK_DEBUG"), nullptr);
  // Only names that begin with VEK_ are listed.
  setenv("NOT_VEK_X", "1", 1);
  setenv("vek_lower", "1", 1);
  EXPECT_EQ(variables(), "VEK_=bare prefix\n");
  unsetenv("NOT_VEK_X");
  unsetenv("vek_lower");
}

TEST_F(EnvironmentTest, RefusedChangesLeaveTheEnvironmentAlone) {
  setenv("VEK_MX_TRACEFILE", "/srv/trace/vek.log", 1);
  setenv("VEK_IMPORT_DIR", "/srv/models", 1);
  struct Case {
    const char* name;
    const char* value;
    long message;
  } cases[] = {
      {nullptr, "1", 1074},
      {"vek_debug", "1", 1075},
      {"DEBUG", "1", 1075},
      {"VEK", "1", 1075},
      // Paths where the server process writes or looks for programs.
      {"VEK_TRACEFILE", "/tmp/elsewhere", 1077},
      {"VEK_MX_TRACEFILE", "/etc/cron.d/job", 1077},
      {"VEK_MX_TRACEFILE", nullptr, 1077},
      {"VEK_MX_ERRORFILE", "/home/other/.profile", 1077},
      {"VEK_BIN_DIR", "/tmp", 1077},
      {"VEK_BASE_DIR", "/", 1077},
      // The directory below which the import functions read files, and the bound on a model's size.
      {"VEK_IMPORT_DIR", "/", 1077},
      {"VEK_IMPORT_DIR", nullptr, 1077},
      {"VEK_MAX_PMML_MIB", "2047", 1077},
      // The key of the stored passwords, which the reader shows masked.
      {"VEK_PASSWORD_KEY", "12345", 1077},
      {"VEK_PASSWORD_KEY", nullptr, 1077},
      // With "=" in the name the variable set would be another one.
      {"VEK_X=Y", "1", 1078},
      {"VEK_A=VEK_TRACEFILE", "1", 1078},
  };
  for (const Case& c : cases) {
    const char* shown = c.name ? c.name : "null";
    EXPECT_EQ(setVariable(c.name, c.value), SQL_ERROR) << shown;
    EXPECT_EQ(last.state, "38M01") << shown;
    EXPECT_EQ(last.text, callMessage(fullMessage(c.message, c.message >= 1077 ? c.name : nullptr))) << shown;
  }
  const std::string kept = variables();
  for (const char* line : {"VEK_MX_TRACEFILE=/srv/trace/vek.log\n", "VEK_IMPORT_DIR=/srv/models\n"})
    EXPECT_NE(kept.find(line), std::string::npos) << line << " in " << kept;
  EXPECT_EQ(kept.size(), std::strlen("VEK_MX_TRACEFILE=/srv/trace/vek.log\nVEK_IMPORT_DIR=/srv/models\n"));
  unsetenv("VEK_IMPORT_DIR");
  // The reader refuses a null parameter although it never reads its value.
  EXPECT_EQ(variables(true), "<failed>");
  EXPECT_EQ(last.state, "38M01");
  EXPECT_EQ(last.text, callMessage(fullMessage(1074)));
}

TEST_F(EnvironmentTest, SecretValuesAreShownMasked) {
  setenv("VEK_PASSWORD_KEY", "314159", 1);
  ASSERT_EQ(setVariable("VEK_DEBUG", "1"), SQL_SUCCESS);
  const std::string all = variables();
  EXPECT_NE(all.find("VEK_PASSWORD_KEY=********\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("314159"), std::string::npos) << all;
  EXPECT_NE(all.find("VEK_DEBUG=1\n"), std::string::npos) << all;
}

TEST_F(EnvironmentTest, TheResultIsCutAfter32672Bytes) {
  struct Case {
    size_t valueLength;
    size_t returned;
  } cases[] = {
      {kVariablesRoom - std::strlen("VEK_BIG=\n"), kVariablesRoom},  // exactly the room: returned whole
      {kVariablesRoom - std::strlen("VEK_BIG=\n") + 1, kVariablesRoom},
      {40000, kVariablesRoom},
      {100, 109},
  };
  for (const Case& c : cases) {
    const std::string value(c.valueLength, 'v');
    setenv("VEK_BIG", value.c_str(), 1);
    const std::string all = variables();
    EXPECT_EQ(all.size(), c.returned) << c.valueLength;
    EXPECT_EQ(all, ("VEK_BIG=" + value + "\n").substr(0, c.returned)) << c.valueLength;
  }
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

// The number of rows of AFTERSET as a new process connected to the test database reads it (-1 when
// it cannot read it).
int rowsSeenByAnotherProcess() {
  const pid_t child = fork();
  if (child == 0) {
    SQLHENV env = nullptr;
    SQLHDBC c = nullptr;
    SQLHSTMT stmt = nullptr;
    SQLINTEGER value = -1, indicator = 0;
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &c);
    if (SQLConnect(c, sql("TESTDB"), SQL_NTS, nullptr, 0, nullptr, 0) != SQL_SUCCESS || SQLAllocStmt(c, &stmt) != SQL_SUCCESS ||
        SQLExecDirect(stmt, sql("SELECT COUNT(*) FROM AFTERSET"), SQL_NTS) != SQL_SUCCESS ||
        SQLBindCol(stmt, 1, SQL_C_LONG, &value, sizeof value, &indicator) != SQL_SUCCESS ||
        SQLFetch(stmt) != SQL_SUCCESS)
      _exit(255);
    _exit(static_cast<int>(value));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
    return -1;
  return WEXITSTATUS(status);
}

// Work done after a DM_SETENV call on the same connection is committed and seen at once by another
// connection that was open all along, and by another process.
TEST_F(EnvironmentTest, WorkAfterASetenvCallIsSeenByAnotherOpenConnection) {
  SQLHDBC other = connect();
  run("CREATE TABLE AFTERSET (X INTEGER)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM AFTERSET", other), 0);
  ASSERT_EQ(setVariable("VEK_DEBUG", "0"), SQL_SUCCESS) << last.state << " " << last.text;
  run("INSERT INTO AFTERSET VALUES (1)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM AFTERSET", other), 1);
  EXPECT_EQ(rowsSeenByAnotherProcess(), 1);
  ASSERT_EQ(setVariable("VEK_DEBUG", nullptr), SQL_SUCCESS) << last.state << " " << last.text;
  run("INSERT INTO AFTERSET VALUES (2)");
  run("CREATE TABLE LATER (X INTEGER)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM AFTERSET", other), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM LATER", other), 0);
  EXPECT_EQ(rowsSeenByAnotherProcess(), 2);
}

} // namespace
} // namespace engine_test
